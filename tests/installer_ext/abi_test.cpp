// Calls GetShortPath the way Velmora's installation program does: the
// library loaded by file name, the export found by name and called through
// a stdcall pointer, and a variable table laid out byte by byte, which must
// come back changed in exactly the bytes that the library may write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
// The table's memory: the record, then the name slots, then the value slots.
constexpr size_t kMemory = 8192, kNamesAt = 64, kValuesAt = 1024;
// Every byte that no one has written; the library must leave them so.
constexpr unsigned char kUnwritten = 0xCC;

void Put32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
uint32_t Get32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

using Image = std::vector<unsigned char>;

void PutString(Image& image, size_t at, const std::string& text) {
  memcpy(&image[at], text.c_str(), text.size() + 1);
}

#if defined(_WIN32) && defined(__i386__)
// Calls function(argument) as a 32-bit caller does and gives how far the
// stack pointer moved across the call: 0 when the function removed its
// argument, as stdcall requires. The call is written out in assembly so that
// no code of the compiler can set the stack right before it is read.
int32_t StackMoveAcrossCall(GetShortPathFunction function, void* argument) {
  uint32_t before, after;
  asm volatile(
      "movl %%esp, %[before]\n\t"
      "pushl %[argument]\n\t"
      "call *%[function]\n\t"
      "movl %%esp, %[after]\n\t"
      "movl %[before], %%esp\n\t"
      : [before] "=&S"(before), [after] "=&D"(after), [function] "+a"(function),
        [argument] "+c"(argument)
      :
      : "edx", "memory", "cc");
  return static_cast<int32_t>(after - before);
}
#endif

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
    memory_ = reinterpret_cast<unsigned char*>(LowMemory(kMemory));
    ASSERT_NE(memory_, nullptr);
    memset(memory_, kUnwritten, kMemory);
    record_ = memory_;
    names_ = memory_ + kNamesAt;
    values_ = memory_ + kValuesAt;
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

  // Calls GetShortPath with the table; on 32-bit Windows it also checks the
  // calling convention on the stack pointer itself.
  void Call() {
#if defined(_WIN32) && defined(__i386__)
    EXPECT_EQ(StackMoveAcrossCall(call_, record_), 0)
        << "GetShortPath did not remove its argument from the stack";
#else
    call_(record_);
#endif
  }

  Image Snapshot() const { return Image(memory_, memory_ + kMemory); }
  // The table after GetShortPath stored value as ShortDir in slot: the value
  // and its terminator, and for a new slot its name and the count grown by 1.
  static Image WithShortDir(Image image, uint32_t slot, bool added, const std::string& value) {
    PutString(image, kValuesAt + slot * kValueWidth, value);
    if (added) {
      PutString(image, kNamesAt + slot * kNameWidth, "%ShortDir%");
      Put32(&image[20], Get32(&image[20]) + 1);
    }
    return image;
  }
  // Compares every byte of the table's memory and names the ones that differ.
  void ExpectMemoryIs(const Image& expected) const {
    int shown = 0;
    for (size_t i = 0; i < kMemory && shown < 10; ++i) {
      if (memory_[i] == expected[i]) continue;
      ADD_FAILURE() << "byte " << i << " is " << int{memory_[i]} << ", expected "
                    << int{expected[i]};
      ++shown;
    }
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
  const Image before = Snapshot();
  Call();
  ExpectMemoryIs(WithShortDir(before, 1, true, ""));
}

TEST_F(InstallerCall, EmptyMainDirMakesNothingAndStoresAnEmptyShortDir) {
  Add("%SrcDir%", "x");
  Add("%MAINDIR%", "");
  const Image before = Snapshot();
  Call();
  EXPECT_EQ(CurrentDirectory(), start_dir_);
  ASSERT_EQ(Count(), 3u);
  EXPECT_EQ(Name(2), "%ShortDir%");
  EXPECT_EQ(Value(2), "");
  ExpectMemoryIs(WithShortDir(before, 2, true, ""));
}

// A new empty folder of the test's own, named by an absolute path.
std::string ScratchFolder() {
#ifdef _WIN32
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length >= sizeof temp) return "";
  for (unsigned i = 0; i < 1000; ++i) {
    const std::string folder = std::string(temp) + "tamsel-test-" +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
  }
  return "";
#else
  const char* temp = getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/tamsel-test-XXXXXX";
  return mkdtemp(&pattern[0]) ? pattern : "";
#endif
}

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// MainDir naming a file, not a folder: there is no folder whose short form
// could be stored, so ShortDir is emptied and the file stays as it was.
TEST_F(InstallerCall, MainDirNamingAFileGivesAnEmptyShortDir) {
  const std::string folder = ScratchFolder();
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + kSeparator + "Velmora";
  FILE* made = fopen(file.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  fputs("not a folder", made);
  fclose(made);
  for (const std::string& main_dir : {file, file + kSeparator, file + kSeparator + "Sub"}) {
    SCOPED_TRACE(main_dir);
    Put32(record_ + 20, 0);
    Add("%MainDir%", main_dir);
    Add("%ShortDir%", "old");
    Call();
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(Value(1), "");
    EXPECT_EQ(CurrentDirectory(), start_dir_);
    EXPECT_FALSE(IsFolder(file));
  }
  remove(file.c_str());
#ifdef _WIN32
  RemoveDirectoryA(folder.c_str());
#else
  rmdir(folder.c_str());
#endif
}

#ifdef _WIN32
std::string ShortFormOf(const std::string& path) {
  char buffer[MAX_PATH] = "";
  GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  return buffer;
}

// Whether each part of path after the drive is a short (8.3) name.
bool IsShortForm(const std::string& path) {
  size_t start = path.find('\\');
  while (start != std::string::npos) {
    const size_t end = path.find('\\', start + 1);
    const std::string part = path.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    const size_t dot = part.find('.');
    const size_t stem = dot == std::string::npos ? part.size() : dot;
    if (part.empty() || stem > 8 || part.size() - stem > 4 || part.find(' ') != std::string::npos)
      return false;
    start = end;
  }
  return true;
}

TEST_F(InstallerCall, ExistingFolderBecomesTheCurrentDirectory) {
  const std::string main_dir = "C:\\Program Files\\Velmora";
  CreateDirectoryA(main_dir.c_str(), nullptr);
  ASSERT_TRUE(IsFolder(main_dir));
  Add("%MainDir%", main_dir);
  Add("%ShortDir%", "old");
  const Image before = Snapshot();
  Call();
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), ShortFormOf(main_dir));
  // Program Files shows as its 8.3 alias.
  EXPECT_EQ(Value(1).rfind("C:\\", 0), 0u) << Value(1);
  EXPECT_NE(Value(1).find('~'), std::string::npos) << Value(1);
  EXPECT_TRUE(IsShortForm(Value(1))) << Value(1);
  ExpectMemoryIs(WithShortDir(before, 1, false, ShortFormOf(main_dir)));
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  EXPECT_STREQ(cwd, main_dir.c_str());
}

// Folders that do not exist yet: each is made, from the top down, and the
// short form of the last is stored.
class InstallerCallMakes : public InstallerCall,
                           public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(InstallerCallMakes, MissingFoldersFromTheTopDown) {
  const std::vector<std::string>& made = GetParam();
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
    RemoveDirectoryA(folder->c_str());
  ASSERT_FALSE(IsFolder(made.front()));
  const std::string main_dir = made.back();
  Add("%MainDir%", main_dir);
  const Image before = Snapshot();
  Call();
  for (const std::string& folder : made) EXPECT_TRUE(IsFolder(folder)) << folder;
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), ShortFormOf(main_dir));
  EXPECT_FALSE(Value(1).empty());
  EXPECT_TRUE(IsShortForm(Value(1))) << Value(1);
  ExpectMemoryIs(WithShortDir(before, 1, true, ShortFormOf(main_dir)));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallerCallMakes,
    ::testing::Values(std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"},
                      std::vector<std::string>{"C:\\Program Files\\Velmora Setup",
                                               "C:\\Program Files\\Velmora Setup\\Shared Files"}));
#else
TEST_F(InstallerCall, ExistingFolderBecomesTheCurrentDirectory) {
  // The short form is kept in 269 characters with its terminator.
  const struct {
    const char* what;
    size_t length;  // of MainDir; 0: the scratch folder's own
    bool stored;
  } cases[] = {
      {"a short path", 0, true},
      {"268 characters", 268, true},
      {"269 characters", 269, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put32(record_ + 20, 0);  // an empty table again
    const std::string scratch = ScratchFolder();
    const std::string main_dir =
        c.length ? scratch + "/" + std::string(c.length - scratch.size() - 1, 'v') : scratch;
    if (c.length) {
      ASSERT_EQ(mkdir(main_dir.c_str(), 0700), 0);
    }
    Add("%MainDir%", main_dir);
    Add("%ShortDir%", "old");
    Call();
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Value(1), c.stored ? main_dir : "");  // no short names here
    EXPECT_EQ(CurrentDirectory(), main_dir);
    ASSERT_EQ(chdir(start_dir_.c_str()), 0);
    rmdir(main_dir.c_str());
    rmdir(scratch.c_str());
  }
}

TEST_F(InstallerCall, MissingFoldersAreMadeFromTheTopDown) {
  const std::string root = ScratchFolder();
  Add("%MainDir%", root + "//A/B/C");
  Call();
  EXPECT_TRUE(IsFolder(root + "/A/B/C"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), root + "//A/B/C");
  EXPECT_EQ(CurrentDirectory(), start_dir_);
  for (const char* sub : {"/A/B/C", "/A/B", "/A", ""}) rmdir((root + sub).c_str());
}

TEST_F(InstallerCall, FolderThatCannotBeMadeGivesAnEmptyShortDir) {
  Add("%MainDir%", "/proc/no-such-folder/x");
  Call();
  EXPECT_FALSE(IsFolder("/proc/no-such-folder"));
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Value(1), "");
}
#endif

}  // namespace
}  // namespace tamsel_test
