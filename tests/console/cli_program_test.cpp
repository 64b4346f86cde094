// fardel-cli itself, started as a user starts it: its arguments, input that
// is not a plain file, and standard output that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "commands.h"
#include "record_bytes.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

struct Ran {
  int code;
  std::string out, err;
};

class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("good.dat", RecordOf("Co.DB", ZlibOf("companies")) +
                                 RecordOf("Cust.DB", ZlibOf(TableLikeBytes(300000, 5))));
    std::string bad_adler = ZlibOf("customers");
    bad_adler.back() ^= 1;
    folder.Write("bad.dat", folder.Read("good.dat") + RecordOf("Cust.PX", bad_adler) +
                                RecordOf("Co.PX", ZlibOf("x")));
  }

  // Runs a bash command line in the test folder, with $CLI naming the
  // program; one that has not ended within a minute is stopped.
  Ran Shell(const std::string& line) {
    folder.Write("run.sh", "CLI='" FARDEL_CLI "'\ncd '" + folder.Path() + "' || exit 99\n" + line + "\n");
    const std::string command = "timeout 60 bash '" + folder.Path("run.sh") + "' >'" +
                                folder.Path("run.out") + "' 2>'" + folder.Path("run.err") + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.Read("run.out"),
            folder.Read("run.err")};
  }

  // Whether this process can run the tool as nobody: as root, with
  // setpriv, and with the tool in a folder nobody may reach (a checkout in a
  // folder of mode 700, as mktemp makes, is not).
  bool CanRunAsNobody() {
    return geteuid() == 0 &&
           Shell("setpriv --reuid=nobody --regid=nogroup --clear-groups test -x \"$CLI\"")
                   .code == 0;
  }

  TestFolder folder;
};

TEST_F(CliProgram, WrongUsageIsExitCode2) {
  const char* const lines[] = {
      "\"$CLI\" extract good.dat ''",
      "\"$CLI\" list ''",
      "\"$CLI\" extract --max-bytes ' -1' good.dat out",
      "\"$CLI\" extract --max-bytes -1 good.dat out",
      "\"$CLI\" extract --max-bytes +1 good.dat out",
      "\"$CLI\" extract --max-bytes ' 1' good.dat out",
      "\"$CLI\" extract --max-bytes '1 ' good.dat out",
      "\"$CLI\" extract --max-bytes 1x good.dat out",
      "\"$CLI\" extract --max-bytes 0x10 good.dat out",
      "\"$CLI\" extract --max-bytes '' good.dat out",
      "\"$CLI\" extract --max-bytes 18446744073709551616 good.dat out",
      "\"$CLI\" extract good.dat out --max-bytes",
      "\"$CLI\" pack --jobs 0 out",
      "\"$CLI\" pack --jobs 9 out",
      "\"$CLI\" pack --jobs 4294967297 out",
      "\"$CLI\" pack out --jobs",
  };
  folder.MakeFolder("out");
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const Ran run = Shell(line);
    EXPECT_EQ(run.code, kExitCodeUsage) << run.err;
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder.Path("out")));
  }
  // Plain digits, up to the largest count, are taken.
  for (const char* count : {"0001000000", "18446744073709551615"}) {
    SCOPED_TRACE(count);
    fs::remove_all(folder.Path("out"));
    folder.MakeFolder("out");
    EXPECT_EQ(Shell(std::string("\"$CLI\" extract --max-bytes ") + count + " good.dat out").code,
              kExitCodeDone);
  }
  // And so are the ends of the range of threads.
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const Ran run = Shell(std::string("\"$CLI\" pack --jobs ") + jobs + " .");
    EXPECT_EQ(run.code, kExitCodeDone) << run.err;
  }
}

std::string Filled(std::string line, const std::string& command, const std::string& file) {
  const std::string target = command == "extract" ? "x" : "";
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"CMD", command},
                                   {"FILE", file}, {"TARGET", target}})
    line.replace(line.find(key), key.size(), value);
  return line;
}

// A support file that comes through a pipe, a process substitution or
// standard input is read like the same file on disk.
TEST_F(CliProgram, InputThatIsNotAPlainFileIsReadLikeTheFile) {
  const char* const sources[] = {
      "\"$CLI\" CMD /dev/stdin TARGET < FILE",
      "cat FILE | \"$CLI\" CMD /dev/stdin TARGET",
      "\"$CLI\" CMD <(cat FILE) TARGET",
  };
  for (const char* file : {"good.dat", "bad.dat"}) {
    for (const std::string command : {"list", "verify", "extract"}) {
      fs::remove_all(folder.Path("x"));
      folder.MakeFolder("x");
      const Ran on_disk = Shell(Filled("\"$CLI\" CMD FILE TARGET", command, file));
      const std::string extracted = folder.Read("x/Cust.DB");
      EXPECT_EQ(extracted.size(), command == "extract" ? 300000u : 0u);
      for (const char* source : sources) {
        const std::string line = Filled(source, command, file);
        SCOPED_TRACE(line);
        fs::remove_all(folder.Path("x"));
        folder.MakeFolder("x");
        const Ran piped = Shell(line);
        EXPECT_EQ(piped.code, on_disk.code) << piped.err;
        // The problems, each after the name of the file as it was given.
        const auto problems = [](const std::string& err) {
          return err.substr(std::min(err.find(": record "), err.size()));
        };
        EXPECT_EQ(problems(piped.err), problems(on_disk.err));
        // verify names the file it read.
        const auto report = [&](const std::string& out) {
          return command == "verify" ? out.substr(std::min(out.find(": "), out.size())) : out;
        };
        EXPECT_EQ(report(piped.out), report(on_disk.out));
        EXPECT_TRUE(folder.Read("x/Cust.DB") == extracted);
      }
    }
  }
}

// Zeros read as a record of no name and no zlib stream; random bytes hold
// no record name where the first must end, or, when a 0x00 ends one, no
// zlib stream after it.
TEST_F(CliProgram, EndlessDevicesEndInAnError) {
  folder.MakeFolder("x");
  const struct {
    const char* device;
    int code;
    const char* said;
  } devices[] = {{"/dev/zero", kExitCodeNotDone, "record 0 at offset 0"},
                 {"/dev/urandom", -1, ""}};
  for (const auto& device : devices) {
    for (const char* command : {"list", "verify", "extract"}) {
      SCOPED_TRACE(std::string(command) + " " + device.device);
      const std::string target = std::string(command) == "extract" ? " x" : "";
      const Ran run = Shell(std::string("\"$CLI\" ") + command + " " + device.device + target);
      if (device.code < 0)
        EXPECT_TRUE(run.err.find("is not a support file") != std::string::npos
                        ? run.code == kExitCodeNotASupportFile
                        : run.code == kExitCodeNotDone && run.err.find("not a zlib stream") != std::string::npos)
            << run.code << " " << run.err;
      else
        EXPECT_EQ(run.code, device.code) << run.err;
      EXPECT_NE(run.err.find(device.said), std::string::npos) << run.err;
      EXPECT_TRUE(fs::is_empty(folder.Path("x")));
    }
  }
}

TEST_F(CliProgram, OutputThatCannotBeWrittenIsExitCode1) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.MakeFolder("x");
  const char* const lines[] = {
      "\"$CLI\" list good.dat",  "\"$CLI\" verify good.dat", "\"$CLI\" extract good.dat x",
      "\"$CLI\" pack .",         "\"$CLI\" --help",          "\"$CLI\" --version",
      "\"$CLI\" list --help",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    fs::remove_all(folder.Path("x"));
    folder.MakeFolder("x");
    EXPECT_EQ(Shell(line).code, kExitCodeDone);
    fs::remove_all(folder.Path("x"));
    folder.MakeFolder("x");
    const Ran run = Shell(std::string(line) + " >/dev/full");
    EXPECT_EQ(run.code, kExitCodeNotDone);
    EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
  }
}

// The JSON form is written as the records are read: a file of many tiny
// records costs it no more memory than the plain form, which keeps only
// the names it must compare.
TEST_F(CliProgram, JsonFormNeedsNoMoreMemoryThanThePlainForm) {
  const std::string empty = ZlibOf("");
  std::string file;
  for (int i = 0; i < 200000; ++i) file += RecordOf("R" + std::to_string(i) + ".DB", empty);
  folder.Write("many.dat", file);
  const auto peak_kib = [&](const std::string& command) {
    const Ran run = Shell("/usr/bin/time -f %M -o peak \"$CLI\" " + command +
                          " many.dat >/dev/null; echo $?; cat peak");
    EXPECT_EQ(run.out.substr(0, 2), "3\n") << command << ": " << run.err;  // incomplete
    // The peak is the last line: time says first that the status was not 0.
    return std::stol(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
  };
  for (const std::string command : {"list", "verify"}) {
    SCOPED_TRACE(command);
    const long plain = peak_kib(command);
    EXPECT_LT(peak_kib(command + " --json"), 2 * plain + 8192) << "plain form: " << plain << " KiB";
  }
}

// A reader that takes what it needs and goes (head) ends the listing at
// once and quietly, as a program ended by the broken pipe: 141, and
// nothing on stderr, in every form and with several files.
TEST_F(CliProgram, AReaderThatGoesAwayEndsItQuietly) {
  const std::string empty = ZlibOf("");
  std::string file;
  for (int i = 0; i < 50000; ++i) file += RecordOf("R" + std::to_string(i) + ".DB", empty);
  folder.Write("many.dat", file);
  for (const char* command : {"list --json many.dat", "list many.dat", "verify --json many.dat many.dat",
                              "list many.dat good.dat", "extract -O good.dat"}) {
    SCOPED_TRACE(command);
    const Ran run = Shell(std::string("\"$CLI\" ") + command +
                          " | head -c 100 >/dev/null; echo \"${PIPESTATUS[0]}\"");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "141\n");
  }
  // A full disk is no reader that went away.
  const Ran full = Shell("\"$CLI\" list many.dat >/dev/full");
  EXPECT_EQ(full.code, kExitCodeNotDone);
  EXPECT_NE(full.err.find("cannot write to standard output"), std::string::npos) << full.err;
}

// A FAT file system has no hard links and no rename that refuses an
// existing name: extract still writes every record there without --force,
// keeps a file that is there, and advises --force only for that one.
TEST_F(CliProgram, ExtractOntoFatWritesEveryRecordAndKeepsExistingFiles) {
  if (Shell("command -v mkfs.vfat && command -v fusefat && [ -w /dev/fuse ]").code != 0)
    GTEST_SKIP() << "needs mkfs.vfat, fusefat and /dev/fuse to mount a FAT image";
  const Ran run = Shell(
      "mkfs.vfat -C fat.img 2048 >/dev/null && mkdir fat &&\n"
      "  fusefat -o rw+ fat.img fat >mount.log 2>&1 || { cat mount.log >&2; exit 77; }\n"
      "mkdir fat/x fat/y && echo kept >fat/y/Co.DB\n"
      "\"$CLI\" extract good.dat fat/x; echo \"exit $?\"\n"
      "\"$CLI\" extract good.dat fat/y; echo \"exit $?\"\n"
      "ls -a fat/x fat/y; cat fat/y/Co.DB; cmp -s fat/x/Co.DB <(printf companies) && echo same\n"
      "fusermount -u fat");
  if (run.code == 77) GTEST_SKIP() << "the FAT image cannot be mounted here: " << run.err;
  EXPECT_EQ(run.out,
            "Co.DB\nCust.DB\n2 files extracted\nexit 0\n"
            "Cust.DB\n1 file extracted, 1 record not extracted\nexit 1\n"
            "fat/x:\n.\n..\nCo.DB\nCust.DB\n\nfat/y:\n.\n..\nCo.DB\nCust.DB\nkept\nsame\n")
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("fat/y/Co.DB: File exists (use --force"), std::string::npos) << run.err;
}

// The signals that end a run, and the exit code of each.
const struct {
  const char* signal;
  int code;
} kEndingSignals[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}, {"QUIT", 131}};

// An interrupted pack removes the part file and the temporary files it
// made, and only those, and keeps the earlier support file.
TEST_F(CliProgram, InterruptedPackRemovesWhatItMadeAndNothingElse) {
  for (const auto& s : kEndingSignals) {
    SCOPED_TRACE(s.signal);
    const Ran ran = Shell(
        "set -m\n"  // so that the background run takes SIGINT, as it does from a terminal
        "rm -rf v; mkdir -p v/Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
        "for t in Co Cust OrdItem Sched; do head -c 24M /dev/urandom >v/Data/$t.DB; done\n"
        "echo earlier >v/SupportFile.dat; echo not the run\\'s >v/QorBEEF.TMP\n"
        // The interrupt ends the program with its threads where they stand,
        // a thread that has just done its work and is about to be joined
        // among them: ThreadSanitizer would report that as a leak.
        "TSAN_OPTIONS=\"$TSAN_OPTIONS report_thread_leaks=0\" \"$CLI\" pack --jobs 2 v 2>pack.err & run=$!\n"
        "for i in $(seq 1200); do\n"
        "  [ -e v/SupportFile.dat.part ] && ls v | grep -v BEEF | grep -q '^Qor' && break; sleep 0.05\n"
        "done\n"
        "kill -" + std::string(s.signal) + " $run; wait $run; echo \"exit $?\"; ls v; cat v/SupportFile.dat\n"
        // What the program said, a sanitizer's report among it, for a failure.
        "cat pack.err >&2\n");
    EXPECT_EQ(ran.out, "exit " + std::to_string(s.code) +
                           "\nData\nQorBEEF.TMP\nSupportFile.dat\nVelmora.Ini\nearlier\n")
        << ran.err;
  }
}

// An interrupted extract removes the scratch file of the record it was
// writing; the input stalls in the middle of that record's data.
TEST_F(CliProgram, InterruptedExtractRemovesItsScratchFile) {
  const std::string record = RecordOf("Cust.DB", ZlibOf(TableLikeBytes(300000, 5)));
  folder.Write("half.dat", record.substr(0, record.size() / 2));
  for (const auto& s : kEndingSignals) {
    SCOPED_TRACE(s.signal);
    const Ran ran = Shell(
        "set -m\n"
        "rm -rf x; mkdir x\n"
        "\"$CLI\" extract <(cat half.dat; sleep 5) x & run=$!\n"
        "for i in $(seq 1200); do [ -e x/.~1 ] && break; sleep 0.05; done\n"
        "ls -A x; kill -" + std::string(s.signal) +
        " $run; wait $run; echo \"exit $?\"; ls -A x\n");
    EXPECT_EQ(ran.out, ".~1\nexit " + std::to_string(s.code) + "\n") << ran.err;
  }
}

// A program started with standard input, output or error closed (as some
// job runners and scripts start it) opens no file on their numbers: the
// progress, the summary and the list of names written do not land in the
// files it makes. What the test looks at goes to descriptor 3.
TEST_F(CliProgram, ClosedStandardStreamsAreNotTakenByTheFilesMade) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", TableLikeBytes(300000, 5));
  folder.Write("Data/Co.DB", "companies");
  folder.MakeFolder("y");
  ASSERT_EQ(Shell("\"$CLI\" extract good.dat y").code, kExitCodeDone);
  for (const char* closed : {"2>&-", ">&-", "<&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    const Ran run = Shell(
        "exec 3>&1 4>&2 >said 2>&1; rm -rf SupportFile.dat x; mkdir x\n"
        "\"$CLI\" pack . " + std::string(closed) + "; echo \"pack exit $?\" >&3\n"
        "\"$CLI\" verify SupportFile.dat | head -n 1 >&3\n"
        "\"$CLI\" extract good.dat x " + closed + "; echo \"extract exit $?\" >&3\n"
        "diff -r x y >&3 && echo same >&3; cat said >&4");
    EXPECT_EQ(run.out,
              "pack exit 0\nSupportFile.dat: good but incomplete, 2 records\nextract exit 0\nsame\n")
        << run.err;
  }
}

// A signal that the parent set to be ignored stays ignored: bash starts a
// background job with SIGINT and SIGQUIT ignored, and nohup ignores SIGHUP.
// A signal not ignored still ends the run, and removes what it made. The
// signals are sent while the run is stopped, so that it cannot end before
// they come.
TEST_F(CliProgram, SignalsTheParentIgnoredDoNotEndTheRun) {
  const Ran ran = Shell(
      "mkdir -p v/Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
      "for t in Co Cust OrdItem Sched; do head -c 4M /dev/urandom >v/Data/$t.DB; done\n"
      "trap '' HUP\n"
      "run_with() {\n"
      "  \"$CLI\" pack --jobs 2 v >pack.out 2>>pack.err & run=$!\n"
      "  for i in $(seq 1200); do [ -e v/SupportFile.dat.part ] && break; sleep 0.05; done\n"
      "  kill -STOP $run && for s in \"$@\"; do kill -$s $run; done && kill -CONT $run && echo sent\n"
      "  wait $run; echo \"exit $?\"\n"
      "}\n"
      "run_with HUP INT QUIT; \"$CLI\" verify v/SupportFile.dat | head -n 1; rm v/SupportFile.dat\n"
      "run_with HUP TERM; ls v\n"
      "cat pack.err >&2");
  EXPECT_EQ(ran.out,
            "sent\nexit 0\nv/SupportFile.dat: good but incomplete, 4 records\n"
            "sent\nexit 143\nData\nVelmora.Ini\n")
      << ran.err;
}

// Where no thread can be started (the processes of the account are at
// their limit), the thread that removes what a run made on an interrupt
// cannot be either: the commands that make files are refused before they
// make anything, and the commands that only read still run.
TEST_F(CliProgram, WithoutAThreadTheCommandsThatMakeFilesAreRefused) {
  if (!CanRunAsNobody() || Shell("command -v prlimit").code != 0)
    GTEST_SKIP() << "needs root, setpriv, prlimit and a tool that nobody may run, to run it "
                    "as nobody with no thread to spare";
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  folder.Write("SupportFile.dat", "earlier");
  folder.MakeFolder("x");
  // The leak check of AddressSanitizer needs a thread of its own.
  const std::string no_thread =
      "chown -R nobody: . && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
      "setpriv --reuid=nobody --regid=nogroup --clear-groups prlimit --nproc=1 -- ";
  const Ran pack = Shell(no_thread + "\"$CLI\" pack --jobs 1 .; echo \"exit $?\"\n"
                              "ls | grep -v '^run\\.'; cat SupportFile.dat");
  EXPECT_EQ(pack.out, "exit 1\nData\nSupportFile.dat\nVelmora.Ini\nbad.dat\ngood.dat\nx\nearlier")
      << pack.err;
  // The cause is the limit on processes, and the words say so.
  EXPECT_NE(pack.err.find("fardel-cli: cannot start the thread that would remove what this run "
                          "makes if it were interrupted, so nothing was done: the processes and "
                          "threads that this account or the system allows are all in use; try "
                          "again when fewer programs are running\n"),
            std::string::npos)
      << pack.err;
  const Ran extract = Shell(no_thread + "\"$CLI\" extract good.dat x; echo \"exit $?\"; ls -A x");
  EXPECT_EQ(extract.out, "exit 1\n") << extract.err;
  const Ran verify = Shell(no_thread + "\"$CLI\" verify good.dat");
  EXPECT_EQ(verify.code, kExitCodeDone) << verify.err;
}

// A reader of the progress that goes away costs the run nothing: the
// support file is made, and nothing of the run is left beside it.
TEST_F(CliProgram, PackWhoseProgressReaderGoesAwayFinishesTheFile) {
  const Ran ran = Shell(
      "mkdir -p v/Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
      "for t in Co Cust OrdItem Sched; do head -c 4M /dev/urandom >v/Data/$t.DB; done\n"
      "\"$CLI\" pack --jobs 1 v 2>&1 | head -n 1; echo \"exit ${PIPESTATUS[0]}\"; ls v\n"
      "\"$CLI\" verify v/SupportFile.dat");
  EXPECT_EQ(ran.out.substr(0, ran.out.find("v/SupportFile.dat:")),
            "Compressing Companies DataBase\nexit 1\nData\nSupportFile.dat\nVelmora.Ini\n")
      << ran.err;
  EXPECT_NE(ran.out.find("good but incomplete, 4 records"), std::string::npos) << ran.out;
}

// What stands at the part name when a run starts is removed only when it is
// the user's own plain file or link; anything else is named in the message
// and left exactly as it was, written to by nobody. The run is made as
// nobody, the leftovers as root, in a folder of nobody's or in one that all
// may write (1777).
TEST_F(CliProgram, APartFileInTheWayIsTakenOverOrNamed) {
  const struct {
    const char* setup;  // run in the folder v, as root
    bool shared;        // v is root's, mode 1777; else nobody's
    bool as_root_only;
    int code;
    const char* said;  // a part of stderr, or of stdout when done
  } cases[] = {
      {"echo stale >SupportFile.dat.part; chown nobody: SupportFile.dat.part", false, true, 0,
       "The upload file"},
      {"ln -s /nowhere SupportFile.dat.part; chown -h nobody: SupportFile.dat.part", false, true,
       0, "The upload file"},
      {"echo stale >SupportFile.dat.part; chmod 644 SupportFile.dat.part", false, true, 1,
       "SupportFile.dat.part, which stands in the folder (a run that did not finish may have "
       "left it), cannot be replaced: it belongs to another user"},
      {"echo stale >SupportFile.dat.part; chmod 666 SupportFile.dat.part", true, true, 1,
       "cannot be replaced: it belongs to another user"},
      {"ln -s /nowhere SupportFile.dat.part", true, true, 1,
       "SupportFile.dat.part, which stands in the folder"},
      // The lock is held, however long its start takes, until the run has ended.
      {"echo stale >SupportFile.dat.part; flock SupportFile.dat.part sh -c 'echo $$ >../holder; "
       "exec sleep 600' &"
       " for i in $(seq 1200); do [ -s ../holder ] && break; sleep 0.05; done",
       false, true, 1, "Another run is already making the upload file"},
      {"mkdir SupportFile.dat.part", false, false, 1,
       "Remove SupportFile.dat.part from the folder"},
  };
  const bool root = CanRunAsNobody();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    if (c.as_root_only && !root) {
      std::cout << "[  SKIPPED ] needs root, setpriv and a tool that nobody may run, to leave "
                   "a file of another user: "
                << c.setup << "\n";
      continue;
    }
    const std::string as_user =
        root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string folder_owner = c.shared ? "chmod 1777 v\n" : "chown nobody: v\n";
    const Ran run = Shell(
        "rm -rf v holder; mkdir -p v/Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
        "echo customers >v/Data/Cust.DB\n"
        "cd v && { " + std::string(c.setup) + "; } && cd ..\n" +
        (root ? "chown -R nobody: v/Velmora.Ini v/Data; " + folder_owner : "") + as_user +
        "\"$CLI\" pack v; echo \"exit $?\"; [ -s holder ] && kill \"$(cat holder)\"; wait; ls v; "
        "[ -f v/SupportFile.dat.part ] && cat v/SupportFile.dat.part");
    EXPECT_NE(run.out.find("exit " + std::to_string(c.code) + "\n"), std::string::npos)
        << run.out << run.err;
    EXPECT_NE((c.code == 0 ? run.out : run.err).find(c.said), std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(run.out.find("SupportFile.dat\n") != std::string::npos, c.code == 0) << run.out;
    if (c.code == 0) {
      EXPECT_EQ(run.out.find(".part"), std::string::npos) << run.out;
    } else if (std::string(c.setup).find("echo stale") != std::string::npos) {
      // Neither emptied nor written: another user's copy of the database
      // is never made.
      EXPECT_NE(run.out.find("SupportFile.dat.part\nVelmora.Ini\nstale\n"), std::string::npos)
          << run.out;
    }
  }
}

// A folder that nobody may list, only search and write (mode 0333), is
// enough to make, lock and publish the support file in, and to extract
// into.
TEST_F(CliProgram, AFolderThatMayBeWrittenAndSearchedIsEnough) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << "needs root, setpriv and a tool that nobody may run, to work in a folder "
                    "that its user may not list";
  const std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  const Ran run = Shell(
      "mkdir -p v/Data x; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
      "echo customers >v/Data/Cust.DB; chown -R nobody: v x; chmod 333 v x\n" +
      as_nobody + "\"$CLI\" pack v; echo \"exit $?\"\n" + as_nobody +
      "\"$CLI\" extract -q v/SupportFile.dat x; echo \"exit $?\"\n"
      "chmod 755 v x; ls v x; cat x/Cust.DB");
  EXPECT_EQ(run.out.substr(run.out.find("exit")),
            "exit 0\nexit 0\nv:\nData\nSupportFile.dat\nVelmora.Ini\n\nx:\nCust.DB\ncustomers\n")
      << run.out << run.err;
}

// The records are the shop's data: each file extract makes is no more open
// than the support file itself, within the umask.
TEST_F(CliProgram, ExtractedFilesAreNoMoreOpenThanTheSupportFile) {
  const struct {
    const char* umask;
    const char* support_file;  // its mode
    const char* made;          // the mode of the files made
  } cases[] = {
      {"000", "600", "600"}, {"022", "600", "600"}, {"000", "640", "640"},
      {"022", "666", "644"}, {"027", "664", "640"}, {"000", "755", "644"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("umask ") + c.umask + ", support file " + c.support_file);
    const Ran run = Shell(std::string("rm -rf x; mkdir x; chmod ") + c.support_file +
                          " good.dat; umask " + c.umask +
                          "; \"$CLI\" extract -q good.dat x; echo \"exit $?\"; "
                          "stat -c %a x/Co.DB x/Cust.DB");
    EXPECT_EQ(run.out, std::string("exit 0\n") + c.made + "\n" + c.made + "\n") << run.err;
  }
}

// A folder whose full path is longer than PATH_MAX is packed, named by the
// current directory as by a relative path.
TEST_F(CliProgram, AFolderDeeperThanPathMaxIsPacked) {
  const Ran run = Shell(
      "top=$PWD; for i in $(seq 24); do d=$(printf \"%0200d\" $i); mkdir $d && cd $d || exit 99; done\n"
      "[ $(pwd | wc -c) -gt 4096 ] || exit 98\n"
      "mkdir Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >Velmora.Ini; echo c >Data/Cust.DB\n"
      "\"$CLI\" pack --quiet . | sed 's|.*/||'; echo \"exit ${PIPESTATUS[0]}\"\n"
      "rm SupportFile.dat; mkdir v; cd v\n"
      "\"$CLI\" pack --quiet .. | sed 's|.*/||'; echo \"exit ${PIPESTATUS[0]}\"; ls ..\n"
      // The test folder's own removal goes by full paths, which cannot be
      // this long; rm goes by descriptors.
      "cd \"$top\" && rm -rf $(printf \"%0200d\" 1)");
  const std::string packed =
      "SupportFile.dat: 1 record, 22 bytes (1100.0% of 2 bytes), made in 0:00.\nexit 0\n";
  EXPECT_EQ(run.out, packed + packed + "Data\nSupportFile.dat\nVelmora.Ini\nv\n") << run.err;
}

// Options as users of console tools type them.
TEST_F(CliProgram, OptionsTakeTheirValueEitherWayAndDoubleDashEndsThem) {
  for (const char* velmora : {"v", "-v"}) {
    folder.Write(std::string(velmora) + "/Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
    folder.Write(std::string(velmora) + "/Data/Cust.DB", "customers");
  }
  folder.Write("-good.dat", folder.Read("good.dat"));
  folder.Write("[a,b]", folder.Read("good.dat"));
  folder.MakeFolder("out");
  const struct {
    const char* line;
    int code;
    const char* out;  // a part of standard output
    const char* err = "";  // a part of standard error
  } cases[] = {
      {"\"$CLI\" pack --jobs=2 v", 0, "1 record,"},
      {"\"$CLI\" pack v --jobs 1", 0, "1 record,"},
      {"\"$CLI\" pack -- -v", 0, "-v/SupportFile.dat"},
      {"\"$CLI\" pack -v", 2, ""},
      {"\"$CLI\" list -- -good.dat", 0, "2 records"},
      {"\"$CLI\" verify good.dat --json", 0, "\"good\": true"},
      {"\"$CLI\" verify --all-tables good.dat", 3, "good but incomplete"},
      {"\"$CLI\" list good.dat --all-tables --json", 3, "\"complete\": false"},
      {"\"$CLI\" verify --json=yes good.dat", 2, ""},
      {"\"$CLI\" extract --force=no good.dat out", 2, ""},
      {"\"$CLI\" extract --max-bytes=5 good.dat out", 1, "0 files extracted"},
      {"\"$CLI\" extract good.dat out --force --max-bytes 300000", 0, "2 files extracted"},
      {"\"$CLI\" pack --jobs=0 v", 2, ""},
      {"\"$CLI\" pack --jobs= v", 2, ""},
      {"\"$CLI\" pack --jobs=+2 v", 2, ""},
      {"\"$CLI\" pack --jobs 2 --jobs=9 v", 2, ""},
      {"\"$CLI\" pack --force v", 2, ""},
      {"\"$CLI\" list good.dat bad.dat", 1, "good.dat:\n9\t17\tgood\tCo.DB\n"},
      {"\"$CLI\" verify good.dat - <bad.dat", 1, "good.dat: good but incomplete, 2 records\n"},
      {"\"$CLI\" pack -j 2 v", 0, "1 record,"},
      {"\"$CLI\" list --max-bytes 5 good.dat", 2, ""},
      // Of an option given twice the last counts, even after a wrong value.
      {"\"$CLI\" pack --jobs 9 --jobs 1 v", 0, "1 record,"},
      {"\"$CLI\" extract --force --max-bytes 5 --max-bytes 300000 good.dat out", 0,
       "2 files extracted"},
      {"\"$CLI\" verify --json good.dat --json", 0, "\"good\": true"},
      // Counts are decimal: 010 is ten, not eight.
      {"\"$CLI\" pack --jobs 010 v", 2, "", "fardel-cli: --jobs needs a number from 1 to 8\n"},
      {"\"$CLI\" extract --max-bytes 0x10 good.dat out", 2, "",
       "fardel-cli: --max-bytes needs a number of bytes, in digits\n"},
      {"\"$CLI\" list ''", 2, "", "fardel-cli: an empty argument names no file or folder\n"},
      // The command's help follows, also for an argument after "--" or one
      // that names a command.
      {"\"$CLI\" extract good.dat", 2, "",
       "fardel-cli: extract needs a folder DIR to write into, or -O\nUsage: fardel-cli extract "},
      {"\"$CLI\" pack v -- -v", 2, "",
       "fardel-cli: one argument too many: -v\nUsage: fardel-cli pack [-j N] [-q] [FOLDER]\n"
       "Run 'fardel-cli help pack' for more.\n"},
      // The argument that is missing is named.
      {"\"$CLI\" list", 2, "",
       "fardel-cli: FILE is missing: name the support file to list ('-' for standard input)\n"
       "Usage: fardel-cli list "},
      {"\"$CLI\" verify --json", 2, "", "fardel-cli: FILE is missing: name the support file to verify"},
      {"\"$CLI\" extract", 2, "", "fardel-cli: FILE and DIR are missing: name the support file, then"},
      {"\"$CLI\" extract -O", 2, "", "fardel-cli: FILE is missing: name the support file to extract"},
      {"\"$CLI\" list --frob good.dat", 2, "",
       "fardel-cli: the following argument was not expected: --frob\n"
       "Usage: fardel-cli list [--json] [--all-tables] [--human-readable] FILE...\n"
       "Run 'fardel-cli help list' for more.\n"},
      // A slip of typing gets the option it was meant to be; a flag given a
      // value is told so in the tool's words.
      {"\"$CLI\" verify --jsn good.dat", 2, "",
       "fardel-cli: the following argument was not expected: --jsn (did you mean --json?)\n"},
      {"\"$CLI\" list --humanreadable good.dat", 2, "", "(did you mean --human-readable?)\n"},
      {"\"$CLI\" extract --froce good.dat out", 2, "", "(did you mean --force?)\n"},
      {"\"$CLI\" verify --json=no good.dat", 2, "",
       "fardel-cli: --json takes no value: give --json alone, or leave it out\n"},
      {"\"$CLI\" verify -q --json good.dat", 2, "", "do not go together"},
      {"\"$CLI\" list --json --human-readable good.dat", 2, "", "do not go together"},
      // -q: the exit code alone, problems on stderr.
      {"\"$CLI\" verify -q good.dat | wc -c", 0, "0\n"},
      {"\"$CLI\" verify --quiet good.dat - <bad.dat", 1, "", "Adler-32 does not match"},
      // -V is --version, before a command and after it.
      {"\"$CLI\" -V", 0, "fardel-cli "},
      {"\"$CLI\" list -V | cmp - <(\"$CLI\" --version) && echo same", 0, "same"},
      // Several files, each in turn: a word that names a command names a file.
      {"\"$CLI\" list good.dat pack", 1, "good.dat:\n", "cannot read pack"},
      // An argument that looks like a list is one when files may be several:
      // a name of that look goes with a folder before it.
      {"\"$CLI\" list './[a,b]'", 0, "2 records"},
      // The help beside a wrong value, and the version after a command.
      {"\"$CLI\" pack --jobs=9 --help", 0, "Usage: fardel-cli pack "},
      {"\"$CLI\" pack v --version | cmp - <(\"$CLI\" --version) && echo same", 0, "same"},
      // The command first; help before it, or as one, is the program's.
      {"\"$CLI\"", 2, "", "fardel-cli: no command given\n"},
      {"\"$CLI\" frob good.dat", 2, "", "fardel-cli: unknown command frob\n"},
      {"\"$CLI\" --json list good.dat", 2, "", "fardel-cli: unknown command --json\n"},
      {"\"$CLI\" help extract", 0, "Usage: fardel-cli extract "},
      {"\"$CLI\" help", 0, "Usage: fardel-cli COMMAND"},
      {"\"$CLI\" help frob", 2, "", "frob"},
      // Standard input as '-', beside a file; the worst code counts.
      {"\"$CLI\" verify - good.dat <bad.dat", 1, "good.dat: good but incomplete, 2 records\n",
       "Adler-32 does not match"},
      {"\"$CLI\" extract -O good.dat co.db", 0, "companies"},
      {"\"$CLI\" extract good.dat - CO.DB | od -c | head -1", 0, "c   o   m   p   a   n"},
      {"\"$CLI\" extract -q --force good.dat out", 0, ""},
      {"\"$CLI\" extract --keep-partial --force good.dat out", 0, "2 files extracted"},
      {"\"$CLI\" extract good.dat out Nothing.DB", 1, "0 files extracted",
       "good.dat has no record named Nothing.DB"},
      {"\"$CLI\" --help extract", 0, "Usage: fardel-cli COMMAND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Ran run = Shell(c.line);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.code == fardel::kExitUsage) {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(folder.Read("-v/Data/Cust.DB"), "customers");
  EXPECT_TRUE(folder.Exists("-v/SupportFile.dat"));
}

// The sample Velmora folder that the kit ships has no file of one table: its
// support file is intact, and done, unless every table is asked for.
TEST_F(CliProgram, TheSampleFolderPacksIntoAFileThatVerifies) {
  const Ran run = Shell("cp -R '" FARDEL_SAMPLE "' sample && \"$CLI\" pack -q sample >/dev/null && "
                        "\"$CLI\" verify sample/SupportFile.dat; echo \"exit $?\"; "
                        "\"$CLI\" verify -q --all-tables sample/SupportFile.dat; echo \"exit $?\"");
  EXPECT_NE(run.out.find(": good but incomplete, "), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("no file of LoanStk\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("exit 0\nexit 3\n"), std::string::npos) << run.out;
}

// Each command has its own help, wherever the flag stands; the help on
// stdout and nothing on stderr.
TEST_F(CliProgram, EachCommandHasItsHelp) {
  for (const std::string command : {"pack", "list", "verify", "extract"}) {
    for (const std::string line : {"\"$CLI\" CMD --help", "\"$CLI\" CMD -h",
                                   "\"$CLI\" CMD good.dat --help", "\"$CLI\" CMD --jobs=3 -h"}) {
      if (command != "pack" && line.find("--jobs") != std::string::npos) continue;
      const std::string filled = line.substr(0, 7) + command + line.substr(10);
      SCOPED_TRACE(filled);
      const Ran run = Shell(filled);
      EXPECT_EQ(run.code, fardel::kExitOk);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out.rfind("Usage: fardel-cli " + command + " ", 0), 0u) << run.out;
      // The JSON fields are the manual page's.
      EXPECT_EQ(run.out.find("\"records\""), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("section JSON") != std::string::npos,
                command == "list" || command == "verify")
          << run.out;
    }
  }
}

// The progress line is drawn only when standard error is a terminal: here
// the pseudo-terminal of script(1).
TEST_F(CliProgram, ProgressLineOnlyOnATerminal) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
  const struct {
    const char* line;
    bool line_drawn;
    const char* also;  // in what was shown
  } cases[] = {
      {"export CLI; script -qec '\"$CLI\" pack .' /dev/null", true, "1 record,"},
      {"export CLI; script -qec '\"$CLI\" pack --quiet .' /dev/null", false, "1 record,"},
      {"\"$CLI\" pack . 2>&1", false, "Cust.DB: 9 -> "},
      {"export CLI; script -qec '\"$CLI\" pack . 2>log' /dev/null; cat log", false, "Cust.DB: 9 -> "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Ran run = Shell(c.line);
    EXPECT_EQ(run.code, fardel::kExitOk) << run.err;
    EXPECT_EQ(run.out.find(" of 16 tables, 0.0 of 0.0 MB") != std::string::npos, c.line_drawn)
        << run.out;
    EXPECT_NE(run.out.find(c.also), std::string::npos) << run.out;
  }
}

// An interrupt clears the progress line before the program ends, and on a
// terminal of 30 columns the line never reaches the last one.
TEST_F(CliProgram, InterruptClearsTheProgressLine) {
  const Ran run = Shell(
      "mkdir -p v/Data; printf '[Qor]\\r\\nDatabase=Data\\r\\n' >v/Velmora.Ini\n"
      "for t in Co Cust OrdItem Sched; do head -c 16M /dev/urandom >v/Data/$t.DB; done\n"
      "export CLI; script -qec 'stty cols 30; \"$CLI\" pack --jobs 1 v & run=$!\n"
      "  for i in $(seq 1200); do [ -e v/SupportFile.dat.part ] && break; sleep 0.05; done\n"
      "  sleep 0.6; kill -TERM $run; wait $run; echo \"exit $?\"' /dev/null; ls v");
  const size_t end = run.out.find("exit 143");
  ASSERT_NE(end, std::string::npos) << run.out << run.err;
  // Blanks over the last line drawn, then back to its start.
  ASSERT_GE(end, 2u);
  EXPECT_EQ(run.out[end - 1], '\r') << run.out;
  const size_t blanks_from = run.out.rfind('\r', end - 2) + 1;
  const std::string blanks = run.out.substr(blanks_from, end - 1 - blanks_from);
  // As long as the line drawn, and the two columns of an echoed "^C".
  const size_t drawn_from = run.out.rfind('\r', blanks_from - 2) + 1;
  const std::string drawn = run.out.substr(drawn_from, blanks_from - 1 - drawn_from);
  EXPECT_EQ(blanks, std::string(std::min<size_t>(drawn.size() + 2, 29), ' ')) << run.out;
  EXPECT_LE(drawn.size(), 27u) << drawn;
  EXPECT_NE(drawn.find(" of 16 tables"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(end), "exit 143\r\nData\nVelmora.Ini\n");
}

}  // namespace
}  // namespace fardel_test
