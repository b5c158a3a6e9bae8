/* A stand-in for JAWS's keyboard hook loader, for the Windows end-to-end tests under
   Wine (never shipped): built as jhookldr.exe, the name the game looks for, it runs
   until it is ended. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    printf("running\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
