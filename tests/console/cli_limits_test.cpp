// fardel-cli pack under the limits a shell sets for it: the address space
// (ulimit -v) and the stack (ulimit -s). Whatever limit one job packs every
// file in, eight jobs pack every file in too, and say nothing of the files
// they had to compress again; a raised stack limit costs no thread anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

struct Finished {
  int code;
  std::string out, err;
};

// A database of four tables, one of whose files is 5 MiB: large enough to
// be deflated on threads beside the others.
class CliLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteIni("Data");
    folder.Write("Data/Cust.DB", TableLikeBytes(5 << 20, 1));
    folder.Write("Data/Co.DB", TableLikeBytes(300000, 2));
    folder.Write("Data/OrdItem.DB", TableLikeBytes(600000, 3));
    folder.Write("Data/Sched.DB", TableLikeBytes(450000, 4));
  }

  // Runs a bash command line in the test folder, with $CLI naming the
  // program; one that has not ended within a minute is stopped.
  Finished Shell(const std::string& line) {
    folder.Write("run.sh", "CLI='" FARDEL_CLI "'\ncd '" + folder.Path() + "' || exit 99\n" + line + "\n");
    const std::string command = "timeout 60 bash '" + folder.Path("run.sh") + "' >'" +
                                folder.Path("run.out") + "' 2>'" + folder.Path("run.err") + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.Read("run.out"),
            folder.Read("run.err")};
  }

  // pack with jobs under an address-space limit of kib KiB (the shell's
  // own limits are set first); the run's standard error, and its exit code
  // and verify's report on its standard output.
  Finished PackUnder(long kib, unsigned jobs, const std::string& limits = "") {
    return Shell("rm -f SupportFile.dat; (" + limits + " ulimit -v " + std::to_string(kib) +
                 "; exec \"$CLI\" pack -q --jobs " + std::to_string(jobs) +
                 " .) >/dev/null; echo \"exit $?\"; \"$CLI\" verify SupportFile.dat 2>&1 | head -n 1");
  }

  static bool PackedEveryFile(const Finished& ran) {
    return ran.out == "exit 0\nSupportFile.dat: good but incomplete, 4 records\n";
  }

  // The smallest limit, to 32 KiB, within which one job packs every file.
  long SmallestLimitOfOneJob() {
    long fails = 1024, packs = 128 << 10;
    EXPECT_TRUE(PackedEveryFile(PackUnder(packs, 1))) << "one job needs more than 128 MiB";
    while (packs - fails > 32) {
      const long middle = (fails + packs) / 2;
      (PackedEveryFile(PackUnder(middle, 1)) ? packs : fails) = middle;
    }
    return packs;
  }

  TestFolder folder;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_A_SANITIZER() GTEST_SKIP() << "a sanitizer maps terabytes of shadow memory"
#else
#define SKIP_UNDER_A_SANITIZER() (void)0
#endif

// At the smallest limit one job lives in, and above it, where eight jobs'
// threads and buffers no longer leave the large file the memory it needs
// beside them: each file that found none is compressed again once the
// other jobs have ended, and arrives; what zlib said of the first try is
// told nowhere.
TEST_F(CliLimits, EightJobsPackEveryFileWhereOneJobDoes) {
  SKIP_UNDER_A_SANITIZER();
  const long smallest = SmallestLimitOfOneJob();
  for (long kib = smallest; kib <= smallest + 4096; kib += 256) {
    SCOPED_TRACE(std::to_string(kib) + " KiB, one job's smallest " + std::to_string(smallest));
    const Finished eight = PackUnder(kib, 8);
    EXPECT_TRUE(PackedEveryFile(eight)) << eight.out << eight.err;
    EXPECT_EQ(eight.err.find("compress error"), std::string::npos) << eight.err;
    EXPECT_EQ(eight.err.find("insufficient memory"), std::string::npos) << eight.err;
    EXPECT_EQ(eight.err.find("zlib made it again"), std::string::npos) << eight.err;
  }
}

// A file that finds no memory even alone is missing in the console's words,
// one line for it, without zlib's.
TEST_F(CliLimits, AFileWithNoMemoryAloneIsToldOnceInTheToolsWords) {
  SKIP_UNDER_A_SANITIZER();
  const long smallest = SmallestLimitOfOneJob();
  // Some of the files are left out below one job's smallest limit, before
  // the run itself finds no room.
  for (long kib = smallest - 32; kib > smallest - 2048; kib -= 32) {
    const Finished ran = PackUnder(kib, 8);
    if (ran.out.rfind("exit 3\n", 0) != 0) continue;
    EXPECT_EQ(ran.err.find("compress error"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("insufficient memory"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("\nCust.DB could not be compressed: there was not enough memory\n"),
              std::string::npos)
        << ran.err;
    return;
  }
  FAIL() << "no limit below " << smallest << " KiB left a file out";
}

// With a stack limit of 4 GiB, which a thread that took it as its size could
// never have under an address-space limit of 1 GiB, every thread starts:
// the interrupt watcher, the workers and the deflate's helpers.
TEST_F(CliLimits, ARaisedStackLimitCostsNoThreadItsStart) {
  SKIP_UNDER_A_SANITIZER();
  const Finished ran = PackUnder(1 << 20, 8, "ulimit -s 4194304;");
  EXPECT_TRUE(PackedEveryFile(ran)) << ran.out << ran.err;
  EXPECT_EQ(ran.err, "");
}

// Just above the limit the program can start in, the interrupt watcher's
// stack finds no room: the refusal says so, not that too many programs run.
TEST_F(CliLimits, AWatcherWithNoRoomForItsStackSaysSo) {
  SKIP_UNDER_A_SANITIZER();
  const std::string refused = "fardel-cli: cannot start the thread that would remove what this "
                              "run makes if it were interrupted, so nothing was done: ";
  folder.Write("Data/Cust.DB", "customers");
  // The smallest limit, to 16 KiB, at which the tool gets as far as its
  // own outcomes (below it, the system cannot load it, or the C++ run-time
  // cannot start).
  const auto runs = [](const Finished& ran) {
    return ran.out.rfind("exit 0\n", 0) == 0 || ran.out.rfind("exit 1\n", 0) == 0 ||
           ran.out.rfind("exit 3\n", 0) == 0;
  };
  long fails = 1024, speaks = 128 << 10;
  while (speaks - fails > 16) {
    const long middle = (fails + speaks) / 2;
    (runs(PackUnder(middle, 1)) ? speaks : fails) = middle;
  }
  for (long kib = speaks; kib < speaks + 1024; kib += 16) {
    const Finished ran = PackUnder(kib, 1);
    if (ran.err.find(refused) == std::string::npos) continue;
    EXPECT_NE(ran.err.find(refused + "there is not enough memory for its stack; close other "
                                     "programs, or raise the address-space limit (ulimit -v), "
                                     "then try again\n"),
              std::string::npos)
        << kib << " KiB: " << ran.err;
    return;
  }
  FAIL() << "the watcher started at every limit from " << speaks << " KiB on";
}

}  // namespace
}  // namespace fardel_test
