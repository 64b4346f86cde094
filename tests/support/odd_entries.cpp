#include "odd_entries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_folder.h"

namespace fardel_test {

#ifdef _WIN32
namespace {

std::string UnixName(const std::string& path) {
  using Convert = char* (*)(const WCHAR*);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  std::wstring wide(path.begin(), path.end());
  char* name = convert(wide.c_str());
  if (!name) return "";
  const std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// The folder where the Linux commands leave their claims and signs, made
// once for the program and removed with everything in it when it ends.
const TestFolder& CommandFolder() {
  static const TestFolder folder;
  return folder;
}

// Runs the Linux command line `command` (words without blanks in them)
// and waits for it to end: the shell Wine starts is not waited for, so the
// command leaves a plain file behind as a sign, which Windows can see. With
// several Wine processes at work, a start of the Linux shell has now and
// then brought no sign within ten seconds; it is started again then. A
// start that only came late must not run the command a second time beside
// the test (a pipe made anew, a link removed while the run looks at it):
// the first shell to make the command's claim, a folder, runs it, and every
// other start of it finds the claim and does nothing.
void RunUnixTool(const std::string& command) {
  static int commands = 0;
  const std::string name = CommandFolder().Path(std::to_string(++commands));
  const std::string sign = name + ".done";
  const std::string script = "\"mkdir " + UnixName(name + ".claim") + " && " + command +
                             " && touch " + UnixName(sign) + "\"";
  std::string tries;
  bool signed_off = false;
  for (int attempt = 0; attempt < 6 && !signed_off; ++attempt) {
    if (attempt > 0)
      fprintf(stderr, "no sign of \"%s\" after 10 s: started again (try %d)\n", command.c_str(),
              attempt + 1);
    const intptr_t started =
        _spawnl(_P_WAIT, "Z:\\usr\\bin\\sh", "sh", "-c", script.c_str(), nullptr);
    tries += " " + std::to_string(started);
    for (int i = 0; i < 500 && !signed_off; ++i) {
      signed_off = GetFileAttributesA(sign.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (!signed_off) Sleep(20);
    }
  }
  ASSERT_TRUE(signed_off) << command << "\n_spawnl gave, try by try:" << tries;
}

// True when Windows opens path as something other than a file on a disk.
bool OpensAsNoDiskFile(const std::string& path) {
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool no_disk = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return no_disk;
}

}  // namespace
#endif

OddEntries::~OddEntries() {
  for (const std::string& path : made_) {
#ifdef _WIN32
    RunUnixTool("rm -f " + UnixName(path));
#else
    unlink(path.c_str());
#endif
  }
}

bool OddEntries::Available() {
#ifdef _WIN32
  return UnixName("C:\\") != "";
#else
  return true;
#endif
}

std::string OddEntries::HostPath(const std::string& path) {
#ifdef _WIN32
  return UnixName(path);
#else
  return path;
#endif
}

void OddEntries::Fifo(const std::string& path) {
  made_.push_back(path);
#ifdef _WIN32
  RunUnixTool("rm -f " + UnixName(path) + " && mkfifo " + UnixName(path));
  EXPECT_TRUE(OpensAsNoDiskFile(path)) << path << " is not seen as a pipe";
#else
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
#endif
}

void OddEntries::Link(const std::string& target, const std::string& path) {
  made_.push_back(path);
#ifdef _WIN32
  RunUnixTool("ln -sfn " + target + " " + UnixName(path));
#else
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
#endif
}

// On the program's own threads, whose joining is the system's: a thread
// the C++ library started and joined beside them was, under 32-bit Wine,
// now and then not found to be joined.
Watchdog::Watchdog() {
  const bool started = thread_.Start([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!woken_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
      fprintf(stderr, "a call blocked\n");
      std::_Exit(3);
    }
  });
  if (!started) {
    fprintf(stderr, "the watchdog's thread could not start\n");
    std::_Exit(3);
  }
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  woken_.notify_all();
  thread_.Join();
}

}  // namespace fardel_test
