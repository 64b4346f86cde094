// Stands in for Velmora's mail program: writes the arguments it was started
// with, one per line, to QorMail.args in its current directory.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  FILE* out = fopen("QorMail.args.part", "wb");
  if (!out) return 1;
  for (int i = 1; i < __argc; ++i) fprintf(out, "%s\n", __argv[i]);
  fclose(out);
  MoveFileA("QorMail.args.part", "QorMail.args");
  return 0;
}
