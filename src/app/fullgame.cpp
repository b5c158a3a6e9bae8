// Darkwell: the whole story (intro, first scene, the dark stage, the chase).
#include "game/program.h"

int main(int argc, char** argv) { return darkwell::run_program(darkwell::Programa::fullgame, argc, argv); }
