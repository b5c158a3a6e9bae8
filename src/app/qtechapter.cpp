// Darkwell's chase chapter: a short intro, the second scene, then the chase.
#include "game/program.h"

int main(int argc, char** argv) {
    return darkwell::run_program(darkwell::Programa::qtechapter, argc, argv);
}
