// The library's exports: GetShortPath, called by name by Velmora's
// installation program, and on Windows the entry point.
#include "installer_variables.h"

#ifdef _WIN32
#include <windows.h>
#define TAMSEL_EXPORT extern "C" __declspec(dllexport)
#define TAMSEL_CALL __stdcall
#else
#define TAMSEL_EXPORT extern "C" __attribute__((visibility("default")))
#define TAMSEL_CALL
#endif

TAMSEL_EXPORT void TAMSEL_CALL GetShortPath(tamsel::InstallerVariables* table) {
  tamsel::GetShortPathOf(table);
}

#ifdef _WIN32
// Nothing to set up or tear down, for any reason.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
