// The resources of fardel.exe, as Windows reads them: the language the
// version information is filed under, and that there is no manifest.
// tools/check-fardel-exe.sh looks for the bytes inside the version
// information of the released file, which say neither.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "fardel_driver.h"

namespace fardel_test {
namespace {

TEST(ProgramFile, VersionInEnglishUkAndNoManifest) {
  HMODULE exe = LoadLibraryExA((Here() + "\\fardel.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  std::vector<WORD> languages;
  EnumResourceLanguagesA(
      exe, reinterpret_cast<LPCSTR>(RT_VERSION), MAKEINTRESOURCEA(VS_VERSION_INFO),
      [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) CALLBACK -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK)});
  // Without a manifest Windows treats the program as one of Velmora's age.
  int manifests = 0;
  EnumResourceNamesA(
      exe, reinterpret_cast<LPCSTR>(RT_MANIFEST),
      [](HMODULE, LPCSTR, LPSTR, LONG_PTR count) CALLBACK -> BOOL {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&manifests));
  EXPECT_EQ(manifests, 0);
  FreeLibrary(exe);
}

}  // namespace
}  // namespace fardel_test
