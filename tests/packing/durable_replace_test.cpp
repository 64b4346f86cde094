// The native platform's making and durable replacement of SupportFile.dat,
// seen at the system calls themselves: fsync, renameat and write are wrapped
// at link time (-Wl,--wrap), so the order in which the run makes them is
// recorded, and unlinkat, so that a test can put a file at a name the moment
// it has been removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "event_log.h"
#include "held_for_good.h"
#include "made_files.h"
#include "support_run.h"
#include "test_folder.h"

extern "C" {
int __real_fsync(int fd);
int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_unlinkat(int folder, const char* name, int flags);
}

namespace fardel_test {
namespace {

std::mutex calls_mutex;
bool recording = false;           // guarded by calls_mutex
std::vector<std::string> calls;   // guarded by calls_mutex

std::string PathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = readlink(link.c_str(), path, sizeof path);
  return size > 0 ? std::string(path, static_cast<size_t>(size)) : "?";
}

// A name the run gives in an open folder, made full.
std::string FullPath(int folder, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return PathOf(folder) + "/" + name;
}

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(calls_mutex);
  if (recording) calls.push_back(call);
}

// Once the name planted_at (a full path) has been removed, a second name of
// the file planted is put there at once, as another program could.
std::string planted_at;  // guarded by calls_mutex
std::string planted;     // guarded by calls_mutex

void PlantIfRemoved(int folder, const char* name) {
  std::lock_guard<std::mutex> lock(calls_mutex);
  if (planted_at.empty() || FullPath(folder, name) != planted_at) return;
  if (link(planted.c_str(), planted_at.c_str()) != 0) perror("link");
  planted_at.clear();
}

}  // namespace
}  // namespace fardel_test

extern "C" {
int __wrap_fsync(int fd) {
  fardel_test::Record("fsync " + fardel_test::PathOf(fd));
  return __real_fsync(fd);
}

int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  fardel_test::Record("rename " + fardel_test::FullPath(from_folder, from) + " " +
                      fardel_test::FullPath(to_folder, to));
  return __real_renameat(from_folder, from, to_folder, to);
}

int __wrap_unlinkat(int folder, const char* name, int flags) {
  const int result = __real_unlinkat(folder, name, flags);
  if (result == 0) fardel_test::PlantIfRemoved(folder, name);
  return result;
}

// Only writes to the part file are of interest.
ssize_t __wrap_write(int fd, const void* data, size_t size) {
  const std::string path = fardel_test::PathOf(fd);
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0)
    fardel_test::Record("write " + path);
  return __real_write(fd, data, size);
}
}

namespace fardel_test {
namespace {

// The part file is forced to the disk after its last write and before the
// rename, and the folder after the rename; nothing is written to the part
// file once it is flushed.
TEST(DurableReplacement, PartFileSyncedThenRenamedThenFolderSynced) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("SupportFile.dat", "earlier");
  const std::string part = folder.Path("SupportFile.dat.part");
  const std::string output = folder.Path("SupportFile.dat");
  EventLog log;
  {
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      recording = true;
    }
    const fardel::RunReport report =
        fardel::RunSupportFile(folder.Path(), {}, log, fardel::NativePlatform());
    std::lock_guard<std::mutex> lock(calls_mutex);
    recording = false;
    EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
  }
  std::vector<std::string> seen;
  for (const std::string& call : calls)
    if (call.find("SupportFile.dat") != std::string::npos || call == "fsync " + folder.Path())
      seen.push_back(call);
  ASSERT_FALSE(seen.empty());
  // Every write to the part file comes first; then these, in this order.
  size_t writes = 0;
  while (writes < seen.size() && seen[writes] == "write " + part) ++writes;
  EXPECT_GT(writes, 0u);
  const std::vector<std::string> after_writes(seen.begin() + static_cast<long>(writes), seen.end());
  const std::vector<std::string> expected = {"fsync " + part, "rename " + part + " " + output,
                                             "fsync " + folder.Path()};
  EXPECT_EQ(after_writes, expected);
  EXPECT_EQ(folder.Read("SupportFile.dat").substr(4, 8), std::string("Cust.DB\0", 8));
}

// The part file of a run that died is removed before the new one is made;
// a file that another program puts at that name in between is not the
// run's: it is never opened, written or, on an interrupt, removed.
TEST(ExclusiveCreation, ANameThatAppearsAfterTheLeftOverIsRemovedIsNeverOpened) {
  TestFolder folder, outside;
  folder.Write("SupportFile.dat.part", "left over");
  outside.Write("theirs.dat", "theirs");
  const std::string part = folder.Path("SupportFile.dat.part");
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    planted_at = part;
    planted = outside.Path("theirs.dat");
  }
  fardel::MadeFiles* made = HeldForGood();
  fardel::MadeFilesPlatform os(fardel::NativePlatform(), *made);
  {
    OpenedFolder opened(folder.Path());
    fardel::CreateFailure why = fardel::CreateFailure::kOther;
    std::string error;
    fardel::File* file = os.CreateOutput(opened.At("SupportFile.dat.part"), {}, &why, &error);
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      EXPECT_TRUE(planted_at.empty()) << "the left-over was not removed";
    }
    ASSERT_EQ(file, nullptr) << "the file put at the name was opened";
    EXPECT_EQ(why, fardel::CreateFailure::kNameTaken);
    EXPECT_EQ(error, "File exists");
    // An interrupt while the folder is open.
    made->RemoveAllAndHold();
  }
  struct stat at_name, theirs;
  ASSERT_EQ(lstat(part.c_str(), &at_name), 0) << "the file put at the name was removed";
  ASSERT_EQ(stat(outside.Path("theirs.dat").c_str(), &theirs), 0);
  EXPECT_EQ(at_name.st_ino, theirs.st_ino);
  EXPECT_EQ(outside.Read("theirs.dat"), "theirs");
}

}  // namespace
}  // namespace fardel_test
