// Calls GetShortPath the way Velmora's installation program does: the
// library loaded by file name, the export found by name, and a variable
// table laid out byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "low_memory.h"

#ifdef _WIN32
#include <windows.h>
#define CALLBACK_CONVENTION __stdcall
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#define CALLBACK_CONVENTION
#endif

namespace tamsel_test {
namespace {

using GetShortPathFunction = void(CALLBACK_CONVENTION*)(void*);

constexpr uint32_t kSlots = 8, kNameWidth = 32, kValueWidth = 300;

void Put32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
uint32_t Get32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

class InstallerCall : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    library_ = LoadLibraryA("tamsel.dll");
    ASSERT_NE(library_, nullptr);
    call_ = reinterpret_cast<GetShortPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, "GetShortPath")));
#else
    library_ = dlopen(TAMSEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    call_ = reinterpret_cast<GetShortPathFunction>(dlsym(library_, "GetShortPath"));
#endif
    ASSERT_NE(call_, nullptr);
    memory_ = reinterpret_cast<unsigned char*>(LowMemory(8192));
    ASSERT_NE(memory_, nullptr);
    memset(memory_, 0, 8192);
    record_ = memory_;
    names_ = memory_ + 64;
    values_ = memory_ + 1024;
    Put32(record_ + 8, kSlots);
    Put32(record_ + 12, kNameWidth);
    Put32(record_ + 16, kValueWidth);
    Put32(record_ + 20, 0);
    Put32(record_ + 24, Address(names_));
    Put32(record_ + 28, Address(values_));
    char cwd[1024];
#ifdef _WIN32
    GetCurrentDirectoryA(sizeof cwd, cwd);
#else
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
#endif
    start_dir_ = cwd;
  }
  void TearDown() override {
#ifdef _WIN32
    SetCurrentDirectoryA(start_dir_.c_str());
    if (library_) FreeLibrary(library_);
#else
    ASSERT_EQ(chdir(start_dir_.c_str()), 0);
    if (library_) dlclose(library_);
#endif
  }

  void Add(const char* name, const std::string& value) {
    const uint32_t i = Get32(record_ + 20);
    strcpy(reinterpret_cast<char*>(names_ + i * kNameWidth), name);
    strcpy(reinterpret_cast<char*>(values_ + i * kValueWidth), value.c_str());
    Put32(record_ + 20, i + 1);
  }
  uint32_t Count() const { return Get32(record_ + 20); }
  std::string Name(uint32_t i) const { return reinterpret_cast<char*>(names_ + i * kNameWidth); }
  std::string Value(uint32_t i) const {
    return reinterpret_cast<char*>(values_ + i * kValueWidth);
  }
  static std::string CurrentDirectory() {
    char cwd[1024] = "";
#ifdef _WIN32
    GetCurrentDirectoryA(sizeof cwd, cwd);
#else
    if (!getcwd(cwd, sizeof cwd)) return "";
#endif
    return cwd;
  }
  static bool IsFolder(const std::string& path) {
#ifdef _WIN32
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
  }

#ifdef _WIN32
  HMODULE library_ = nullptr;
#else
  void* library_ = nullptr;
#endif
  GetShortPathFunction call_ = nullptr;
  unsigned char* memory_ = nullptr;
  unsigned char* record_ = nullptr;
  unsigned char* names_ = nullptr;
  unsigned char* values_ = nullptr;
  std::string start_dir_;
};

TEST_F(InstallerCall, LeavesTheInstallationProgramsBytesAlone) {
  memset(record_, 0xA5, 8);
  Add("%MAINDIR%", "");
  call_(record_);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(record_[i], 0xA5);
  EXPECT_EQ(Get32(record_ + 8), kSlots);
  EXPECT_EQ(Get32(record_ + 24), Address(names_));
}

TEST_F(InstallerCall, EmptyMainDirMakesNothingAndStoresAnEmptyShortDir) {
  Add("%SrcDir%", "x");
  Add("%MAINDIR%", "");
  call_(record_);
  EXPECT_EQ(CurrentDirectory(), start_dir_);
  ASSERT_EQ(Count(), 3u);
  EXPECT_EQ(Name(2), "%ShortDir%");
  EXPECT_EQ(Value(2), "");
}

#ifdef _WIN32
std::string ShortFormOf(const std::string& path) {
  char buffer[MAX_PATH] = "";
  GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  return buffer;
}

TEST_F(InstallerCall, ExistingFolderBecomesTheCurrentDirectory) {
  const std::string main_dir = "C:\\Program Files\\Velmora";
  CreateDirectoryA(main_dir.c_str(), nullptr);
  ASSERT_TRUE(IsFolder(main_dir));
  Add("%MainDir%", main_dir);
  Add("%ShortDir%", "old");
  call_(record_);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), ShortFormOf(main_dir));
  EXPECT_NE(Value(1), main_dir);
  // Program Files shows as its 8.3 alias.
  EXPECT_EQ(Value(1).rfind("C:\\", 0), 0u) << Value(1);
  EXPECT_NE(Value(1).find('~'), std::string::npos) << Value(1);
  EXPECT_EQ(Value(1).find("Program Files"), std::string::npos) << Value(1);
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  EXPECT_STREQ(cwd, main_dir.c_str());
}

TEST_F(InstallerCall, MissingFoldersAreMadeFromTheTopDown) {
  RemoveDirectoryA("C:\\A\\B\\C");
  RemoveDirectoryA("C:\\A\\B");
  RemoveDirectoryA("C:\\A");
  ASSERT_FALSE(IsFolder("C:\\A"));
  Add("%MainDir%", "C:\\A\\B\\C");
  call_(record_);
  EXPECT_TRUE(IsFolder("C:\\A"));
  EXPECT_TRUE(IsFolder("C:\\A\\B"));
  EXPECT_TRUE(IsFolder("C:\\A\\B\\C"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), ShortFormOf("C:\\A\\B\\C"));
  EXPECT_FALSE(Value(1).empty());
}
#else
std::string ScratchFolder() {
  char pattern[] = "/tmp/tamsel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

TEST_F(InstallerCall, ExistingFolderBecomesTheCurrentDirectory) {
  const std::string main_dir = ScratchFolder();
  Add("%MainDir%", main_dir);
  Add("%ShortDir%", "old");
  call_(record_);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), main_dir);  // no short names here
  EXPECT_EQ(CurrentDirectory(), main_dir);
  rmdir(main_dir.c_str());
}

TEST_F(InstallerCall, MissingFoldersAreMadeFromTheTopDown) {
  const std::string root = ScratchFolder();
  Add("%MainDir%", root + "//A/B/C");
  call_(record_);
  EXPECT_TRUE(IsFolder(root + "/A/B/C"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), root + "//A/B/C");
  EXPECT_EQ(CurrentDirectory(), start_dir_);
  for (const char* sub : {"/A/B/C", "/A/B", "/A", ""}) rmdir((root + sub).c_str());
}

TEST_F(InstallerCall, FolderThatCannotBeMadeGivesAnEmptyShortDir) {
  Add("%MainDir%", "/proc/no-such-folder/x");
  call_(record_);
  EXPECT_FALSE(IsFolder("/proc/no-such-folder"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), "");
}
#endif

}  // namespace
}  // namespace tamsel_test
