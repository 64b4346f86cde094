// The program entry of the support file packer.
#include <windows.h>

#include <stdexcept>

#include "SupportFile.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Velmora Support File Compression");
    vcl::Application->CreateForm(&Form1);
    vcl::Application->Run();
  } catch (const std::exception& e) {
    vcl::Application->ShowException(e);
  }
  return 0;
}
