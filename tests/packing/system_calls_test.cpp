// The native platform seen at the system calls themselves, which are
// wrapped at link time (-Wl,--wrap): a call interrupted by a signal is made
// again, a name exchanged for another file at the moment of the rename is
// never taken for the file written, and a name that cannot be looked at is
// worded by the system's own cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "commands.h"
#include "standard_output.h"
#include "event_log.h"
#include "record_bytes.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_folder.h"

extern "C" {
int __real_fsync(int fd);
int __real_flock(int fd, int operation);
ssize_t __real_write(int fd, const void* data, size_t size);
ssize_t __real_read(int fd, void* data, size_t size);
int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
int __real_renameat2(int from_folder, const char* from, int to_folder, const char* to,
                     unsigned flags);
int __real_fstatat(int folder, const char* name, struct stat* st, int flags);
}

namespace fardel_test {
namespace {

// What the wrapped calls do besides their work; set by one test at a time.
std::atomic<bool> interrupting{false};  // each call fails with EINTR before it is made
// The name in the folder of the rename that is exchanged with the file
// being renamed, at the rename; empty for none.
std::string exchanged_with;
std::atomic<bool> eio_armed{false};     // set by the part file's fsync
std::atomic<bool> eio_pending{false};   // the next look at the part name fails with EIO
std::atomic<int> interrupted{0};        // how many calls failed with EINTR

// Every other call is interrupted, so that each is met once by EINTR.
bool Interrupts() {
  thread_local bool last = false;
  if (!interrupting) return false;
  last = !last;
  if (last) {
    ++interrupted;
    errno = EINTR;
  }
  return last;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Another program, that may rename in the folder, swaps its own file for
// the one about to be renamed.
void ExchangeBefore(int from_folder, const char* from) {
  if (exchanged_with.empty()) return;
  ASSERT_EQ(__real_renameat2(from_folder, from, from_folder, exchanged_with.c_str(),
                             RENAME_EXCHANGE),
            0)
      << std::strerror(errno);
  exchanged_with.clear();
}

}  // namespace
}  // namespace fardel_test

extern "C" {
int __wrap_fsync(int fd) {
  if (fardel_test::Interrupts()) return -1;
  if (fardel_test::eio_armed.exchange(false)) fardel_test::eio_pending = true;
  return __real_fsync(fd);
}

int __wrap_flock(int fd, int operation) {
  if (fardel_test::Interrupts()) return -1;
  return __real_flock(fd, operation);
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
  if (fardel_test::Interrupts()) return -1;
  return __real_write(fd, data, size);
}

ssize_t __wrap_read(int fd, void* data, size_t size) {
  if (fardel_test::Interrupts()) return -1;
  return __real_read(fd, data, size);
}

int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  fardel_test::ExchangeBefore(from_folder, from);
  return __real_renameat(from_folder, from, to_folder, to);
}

int __wrap_renameat2(int from_folder, const char* from, int to_folder, const char* to,
                     unsigned flags) {
  fardel_test::ExchangeBefore(from_folder, from);
  return __real_renameat2(from_folder, from, to_folder, to, flags);
}

int __wrap_fstatat(int folder, const char* name, struct stat* st, int flags) {
  if (fardel_test::EndsWith(name, ".part") && fardel_test::eio_pending.exchange(false)) {
    errno = EIO;
    return -1;
  }
  return __real_fstatat(folder, name, st, flags);
}
}

namespace fardel_test {
namespace {

using fardel::RunOutcome;

void MakeVelmora(const TestFolder& folder) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("Data/Co.DB", std::string(100000, 'c'));
}

fardel::RunReport Pack(const TestFolder& folder, EventLog& log, unsigned jobs) {
  fardel::RunSettings settings;
  settings.jobs = jobs;
  return fardel::RunSupportFile(folder.Path(), settings, log, fardel::NativePlatform());
}

// Extracts in.dat of the folder into its folder x.
int Extract(const TestFolder& folder, bool force, std::string* err) {
  fardel::ExtractOptions options;
  options.force = force;
  options.quiet = true;
  std::ostringstream out, errors;
  const int code = fardel::ExtractCommand(folder.Path("in.dat"), folder.Path("x"), options,
                                          fardel::NativePlatform(), out, errors);
  *err = errors.str();
  return code;
}

// Each call fails once with EINTR (fsync, flock, read and write here): the
// run makes it again and completes, as on NFS, FUSE or CIFS, where a signal
// may interrupt any of them.
TEST(SystemCalls, AnInterruptedCallIsMadeAgain) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    TestFolder folder;
    MakeVelmora(folder);
    EventLog log;
    interrupted = 0;
    interrupting = true;
    const fardel::RunReport report = Pack(folder, log, jobs);
    interrupting = false;
    EXPECT_GT(interrupted, 0);
    EXPECT_EQ(report.outcome, RunOutcome::kCompleted) << ::testing::PrintToString(log.messages);
    const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Inflate(records[1].data), "customers");

    folder.Write("in.dat", folder.Read("SupportFile.dat"));
    folder.MakeFolder("x");
    std::string err;
    interrupting = true;
    const int code = Extract(folder, false, &err);
    interrupting = false;
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(folder.Read("x/Cust.DB"), "customers");
  }
}

// Standard output that a signal interrupts: the report still gets there
// whole, written through the platform's handle on it.
TEST(SystemCalls, AWriteToStandardOutputThatASignalInterruptsIsMadeAgain) {
  TestFolder folder;
  folder.Write("in.dat", RecordOf("Co.DB", ZlibOf("companies")));
  fardel::Platform& os = fardel::NativePlatform();
  std::cout.flush();
  const int kept = dup(STDOUT_FILENO);
  const int file = open(folder.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
  close(file);
  int code = -1;
  {
    fardel::OpenFailure why;
    std::string error;
    fardel::FileHandle out(os, os.Open(fardel::OpenFor::kStandardOutput, {}, &why, &error));
    fardel::StandardOutput buffer(os, out.get(), "\n");
    std::ostream stream(&buffer);
    std::ostringstream err;
    interrupted = 0;
    interrupting = true;
    code = fardel::ListCommand({folder.Path("in.dat")}, os, stream, err, {});
    interrupting = false;
  }
  dup2(kept, STDOUT_FILENO);
  close(kept);
  EXPECT_GT(interrupted, 0);
  // Whatever list says of a file of one table, its report got there.
  EXPECT_NE(code, fardel::kExitFailed);
  EXPECT_NE(folder.Read("out").find("Co.DB"), std::string::npos) << folder.Read("out");
}

// Another program exchanges a file of its own for the part file between the
// run's last check and its rename: the file that takes the name is not the
// one written, so the run says it made no upload file, and leaves that file
// where it stands.
TEST(SystemCalls, ANameExchangedAtTheRenameIsNotTakenForTheFileWritten) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    TestFolder folder;
    MakeVelmora(folder);
    if (earlier) folder.Write("SupportFile.dat", "earlier");
    folder.Write("planted", "another program's");
    exchanged_with = "planted";
    EventLog log;
    const fardel::RunReport report = Pack(folder, log, 1);
    EXPECT_TRUE(exchanged_with.empty());
    exchanged_with.clear();
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].rfind("The upload file could not be created:", 0), 0u)
        << log.messages[0];
    EXPECT_NE(log.messages[0].find("another program put a file of its own in its place"),
              std::string::npos)
        << log.messages[0];
    EXPECT_EQ(folder.Read("SupportFile.dat"), "another program's");
    // The file written went where the other one was.
    EXPECT_EQ(ParseSupportFile(folder.Read("planted")).size(), 2u);
  }
}

// The same at each record's rename in extract, with or without --force.
TEST(SystemCalls, ANameExchangedAtTheRenameOfAnExtractedFileIsNotTakenForIt) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "without --force");
    TestFolder folder;
    folder.Write("in.dat", RecordOf("Co.DB", ZlibOf("companies")));
    folder.MakeFolder("x");
    folder.Write("x/planted", "another program's");
    exchanged_with = "planted";
    std::string err;
    const int code = Extract(folder, force, &err);
    EXPECT_TRUE(exchanged_with.empty());
    exchanged_with.clear();
    EXPECT_EQ(code, fardel::kExitFailed);
    EXPECT_NE(err.find("cannot create " + folder.Path("x/Co.DB") +
                       ": another program put a file of its own in its place"),
              std::string::npos)
        << err;
    EXPECT_EQ(folder.Read("x/Co.DB"), "another program's");
  }
}

// The part file's name cannot be looked at before the rename (EIO): the run
// says so in the system's words, not that another program put a file there.
TEST(SystemCalls, APartNameThatCannotBeLookedAtIsWordedByItsCause) {
  TestFolder folder;
  MakeVelmora(folder);
  folder.Write("SupportFile.dat", "earlier");
  eio_armed = true;
  EventLog log;
  const fardel::RunReport report = Pack(folder, log, 1);
  eio_armed = false;
  EXPECT_FALSE(eio_pending.exchange(false));
  EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(std::strerror(EIO)), std::string::npos) << log.messages[0];
  EXPECT_EQ(log.messages[0].find("another program"), std::string::npos) << log.messages[0];
  EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

}  // namespace
}  // namespace fardel_test
