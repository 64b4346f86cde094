// Odd things where the packer expects plain files and folders: pipes,
// devices and links in place of Velmora.Ini or SupportFile.dat, and database
// folders that are missing, cannot be listed or hold no table file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands.h"
#include "faulty_platform.h"
#include "profile_reader.h"
#include "recording_window.h"
#include "support_file_parser.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// Makes pipes and links, and takes them away again. On Windows this works
// only under Wine, whose drives are folders of the Linux system beneath it:
// the Linux tools that make them are started from the Windows side, and
// they remove them too, since Windows cannot delete a pipe of Linux.
class OddEntries {
 public:
  OddEntries() = default;
  OddEntries(const OddEntries&) = delete;
  OddEntries& operator=(const OddEntries&) = delete;
  ~OddEntries() {
    for (const std::string& path : made_) {
#ifdef _WIN32
      RunUnixTool("rm -f " + UnixName(path), path);
#else
      unlink(path.c_str());
#endif
    }
  }

  // False where the entries cannot be made; the test is then skipped.
  static bool Available() {
#ifdef _WIN32
    return UnixName("C:\\") != "";
#else
    return true;
#endif
  }
  // The path as the Linux system beneath sees it, for the target of a link.
  static std::string HostPath(const std::string& path) {
#ifdef _WIN32
    return UnixName(path);
#else
    return path;
#endif
  }

  void Fifo(const std::string& path) {
    made_.push_back(path);
#ifdef _WIN32
    RunUnixTool("mkfifo " + UnixName(path), path);
#else
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
#endif
  }
  // A symbolic link at path to target, a path of the Linux system beneath
  // (such as /dev/zero) or one made by HostPath.
  void Link(const std::string& target, const std::string& path) {
    made_.push_back(path);
#ifdef _WIN32
    RunUnixTool("ln -s " + target + " " + UnixName(path), path);
#else
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
#endif
  }

 private:
#ifdef _WIN32
  static std::string UnixName(const std::string& path) {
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
  // Runs the Linux command line `command` (words without blanks in them)
  // and waits for it to end: the command itself may end before its work is
  // done, so it leaves a plain file behind as a sign, which Windows can see.
  static void RunUnixTool(const std::string& command, const std::string& near) {
    const std::string sign = near + ".done";
    const std::string script = "\"" + command + " && touch " + UnixName(sign) + "\"";
    _spawnl(_P_WAIT, "Z:\\usr\\bin\\sh", "sh", "-c", script.c_str(), nullptr);
    for (int i = 0; i < 250 && GetFileAttributesA(sign.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(20);
    EXPECT_TRUE(DeleteFileA(sign.c_str())) << command;
  }
#endif

  std::vector<std::string> made_;
};

// Ends the test program if a call blocks, which would otherwise hang it.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!woken_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            fprintf(stderr, "a call blocked\n");
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  std::thread thread_;
};

RunReport RunIn(const TestFolder& folder, RecordingWindow& window) {
  InFolder in(folder.root());
  return fardel::RunSupportFile(folder.Path(), window, fardel::NativePlatform());
}

TEST(OddVelmoraIni, IsRefusedWithoutBlockingOrReading) {
  if (!OddEntries::Available()) GTEST_SKIP() << "pipes and links cannot be made here";
  const struct {
    const char* what;
    std::function<void(const TestFolder&, OddEntries&)> make;
    RunOutcome outcome;
    const char* message;  // null: none
  } cases[] = {
      {"a pipe", [](const TestFolder& f, OddEntries& odd) { odd.Fifo(f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to a pipe",
       [](const TestFolder& f, OddEntries& odd) {
         odd.Fifo(f.Path("pipe"));
         odd.Link(OddEntries::HostPath(f.Path("pipe")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to an endless device",
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/zero", f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link to the null device",
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/null", f.Path("Velmora.Ini")); },
       RunOutcome::kIniNotAFile, kIniNotAFileText},
      {"a link that leads nowhere",
       [](const TestFolder& f, OddEntries& odd) {
         odd.Link(OddEntries::HostPath(f.Path("gone")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kNotVelmora, kNoVelmoraText},
      {"a link to a real Velmora.Ini",
       [](const TestFolder& f, OddEntries& odd) {
         f.Write("Settings.ini", "[Qor]\r\nDatabase=Data\r\n");
         odd.Link(OddEntries::HostPath(f.Path("Settings.ini")), f.Path("Velmora.Ini"));
       },
       RunOutcome::kCompleted, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("Data/Co.DB", "companies");
    OddEntries odd;
    c.make(folder, odd);
    RecordingWindow window;
    Watchdog watchdog;
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, c.outcome);
    if (!c.message) {
      EXPECT_TRUE(window.messages.empty());
      EXPECT_EQ(ParseSupportFile(folder.Read("SupportFile.dat")).size(), 1u);
      continue;
    }
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, c.message);
    EXPECT_EQ(window.messages[0].caption, "Support File Create");
    EXPECT_EQ(window.calls, std::vector<std::string>{"message"});
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  }
}

TEST(OddSupportFile, WhatStandsAtItsNameIsReplacedOrRefusedNeverWrittenThrough) {
  if (!OddEntries::Available()) GTEST_SKIP() << "pipes and links cannot be made here";
  // Each case puts something at SupportFile.dat; outside holds keep.dat.
  const struct {
    const char* what;
    std::function<void(const TestFolder& folder, const TestFolder& outside, OddEntries& odd)> make;
    bool refused = false;  // refused with a message before anything is written
  } cases[] = {
      {"an earlier support file",
       [](const TestFolder& f, const TestFolder&, OddEntries&) {
         f.Write("SupportFile.dat", "earlier");
       }},
      {"the part file of an interrupted run",
       [](const TestFolder& f, const TestFolder&, OddEntries&) {
         f.Write("SupportFile.dat.part", "interrupted");
       }},
      {"a link to a file outside the folder",
       [](const TestFolder& f, const TestFolder& o, OddEntries& odd) {
         odd.Link(OddEntries::HostPath(o.Path("keep.dat")), f.Path("SupportFile.dat"));
       }},
      {"a link that leads nowhere",
       [](const TestFolder& f, const TestFolder& o, OddEntries& odd) {
         odd.Link(OddEntries::HostPath(o.Path("new.dat")), f.Path("SupportFile.dat"));
       }},
      {"a pipe",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         odd.Fifo(f.Path("SupportFile.dat"));
       },
       true},
      {"a link to a full device",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         odd.Link("/dev/full", f.Path("SupportFile.dat"));
       },
       true},
      {"a link to the null device",
       [](const TestFolder& f, const TestFolder&, OddEntries& odd) {
         odd.Link("/dev/null", f.Path("SupportFile.dat"));
       },
       true},
#ifndef _WIN32
      {"a second name of a file outside the folder",
       [](const TestFolder& f, const TestFolder& o, OddEntries&) {
         ASSERT_EQ(link(o.Path("keep.dat").c_str(), f.Path("SupportFile.dat").c_str()), 0);
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder, outside;
    folder.WriteIni("Data");
    folder.Write("Data/Cust.DB", "customers");
    outside.Write("keep.dat", "outside");
    OddEntries odd;
    c.make(folder, outside, odd);
    RecordingWindow window;
    Watchdog watchdog;
    const RunReport report = RunIn(folder, window);
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
    if (c.refused) {
      EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages[0].text,
                "The upload file " + folder.Path("SupportFile.dat") +
                    " cannot be written: a pipe, a device or a link to one has that name. "
                    "Remove it and try again.");
      EXPECT_EQ(window.messages[0].caption, "Support File Create");
      EXPECT_EQ(window.calls, (std::vector<std::string>{"donedir", "message"}));
      EXPECT_EQ(fardel::NativePlatform().KindOfFile(folder.Path("SupportFile.dat")),
                fardel::FileKind::kOther);
      continue;
    }
    EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
    EXPECT_TRUE(window.messages.empty());
    ASSERT_EQ(fardel::NativePlatform().KindOfFile(folder.Path("SupportFile.dat")),
              fardel::FileKind::kRegular);
    const std::vector<Record> records = ParseSupportFile(folder.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Inflate(records[0].data), "customers");
    EXPECT_EQ(outside.Read("keep.dat"), "outside");
    EXPECT_FALSE(outside.Exists("new.dat"));
  }
}

TEST(OddSupportFile, AFailedRunSaysWhatBecameOfTheEarlierFile) {
  const struct {
    const char* what;
    Call fail;  // the platform call that fails; kCreateOutput with nth 0: none
    int nth;
    const char* said;  // part of the message
  } failures[] = {
      // A folder of the part file's name keeps the new file from being made.
      {"the new file cannot be made", Call::kCreateOutput, 0, "could not be created: "},
      {"a write fails", Call::kWriteOutput, 2, "Writing the upload file failed"},
      {"forcing it to the disk fails", Call::kFlushOutput, 1,
       "Writing the upload file to the disk failed: injected failure"},
      {"putting it in place fails", Call::kRenameOver, 1, "could not be created: "},
  };
  const std::string kept = "\n\nAn earlier SupportFile.dat is still in the folder; it is not "
                           "the current one, do not send it.";
  for (const auto& f : failures) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(f.what) + (earlier ? ", earlier file" : ", no earlier file"));
      TestFolder folder;
      folder.WriteIni("Data");
      folder.Write("Data/Co.DB", TableLikeBytes(30000, 1));
      if (earlier) folder.Write("SupportFile.dat", "earlier");
      if (f.nth == 0) folder.MakeFolder("SupportFile.dat.part/held");
      FaultyPlatform platform(f.fail, f.nth);
      RecordingWindow window;
      InFolder in(folder.root());
      const RunReport report = fardel::RunSupportFile(folder.Path(), window, platform);
      EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
      ASSERT_EQ(window.messages.size(), 1u);
      const std::string& text = window.messages[0].text;
      EXPECT_NE(text.find(f.said), std::string::npos) << text;
      EXPECT_EQ(text.size() >= kept.size() &&
                    text.compare(text.size() - kept.size(), kept.size(), kept) == 0,
                earlier)
          << text;
      EXPECT_EQ(window.messages[0].caption, "Support File Create");
      EXPECT_FALSE(window.done_visible);
      if (earlier) {
        EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
      } else {
        EXPECT_FALSE(folder.Exists("SupportFile.dat"));
      }
      if (f.nth != 0) {
        EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
        EXPECT_NE(text.find("has been removed"), std::string::npos) << text;
      }
      EXPECT_TRUE(folder.TempFiles().empty());
    }
  }
}

// A Velmora.Ini larger than any real one is refused before it is read: the
// Windows profile call would hold all of it in memory, several times over.
TEST(ProfileReading, AVelmoraIniOverOneMebibyteIsRefusedUnread) {
  const std::string head = "[Qor]\r\nDatabase=Data\r\n";
  const struct {
    uint64_t size;
    RunOutcome outcome;
  } cases[] = {
      {fardel::kMaxProfileBytes, RunOutcome::kCompleted},
      {fardel::kMaxProfileBytes + 1, RunOutcome::kIniTooLarge},
      {uint64_t{4} << 20, RunOutcome::kIniTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TestFolder folder;
    folder.Write("Data/Co.DB", "companies");
    folder.Write("Velmora.Ini", head + std::string(c.size - head.size(), ' '));
    RecordingWindow window;
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, c.outcome);
    if (c.outcome == RunOutcome::kCompleted) {
      EXPECT_TRUE(window.messages.empty());
      continue;
    }
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, fardel::kIniTooLargeMessage);
    EXPECT_EQ(window.calls, std::vector<std::string>{"message"});
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  }
}

// Long lines are read whole, as the Windows profile call reads them.
TEST(ProfileReading, LongLinesAreReadWhole) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a long line without a line feed before the section",
       std::string(900 << 10, 'x') + "\n[Qor]\nDatabase=Data\n", "Data"},
      {"a long value: the first characters count",
       "[Qor]\nDatabase=" + std::string(900 << 10, 'd') + "\n", std::string(149, 'd')},
      {"a long line of blanks between key and section",
       "[Qor]\n" + std::string(900 << 10, ' ') + "\nDatabase=Data", "Data"},
      {"a section header far along its line",
       "[Qor" + std::string(8000, ' ') + "]\nDatabase=Data\n", "Data"},
      {"a key far along its line", "[Qor]\n" + std::string(8000, ' ') + "Database=Data\n",
       "Data"},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("Velmora.Ini", c.text);
    EXPECT_EQ(fardel::NativePlatform().ReadProfileString(folder.Path("Velmora.Ini"), "Qor",
                                                          "Database", 149),
              c.expected);
  }
}

#ifndef _WIN32
// The Windows profile call is the system's own; it is never handed anything
// but a regular file.
TEST(ProfileReading, PosixReaderTakesNothingButARegularFile) {
  TestFolder folder;
  OddEntries odd;
  odd.Fifo(folder.Path("pipe"));
  odd.Link("/dev/zero", folder.Path("zero"));
  Watchdog watchdog;
  for (const char* name : {"pipe", "zero"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fardel::NativePlatform().ReadProfileString(folder.Path(name), "Qor", "Database",
                                                          149),
              "");
  }
}
#endif

#ifdef _WIN32
void WriteWide(const fs::path& path, const std::string& content) {
  FILE* file = _wfopen(path.wstring().c_str(), L"wb");
  ASSERT_NE(file, nullptr) << path.string();
  fwrite(content.data(), 1, content.size(), file);
  fclose(file);
}

// A folder named with letters that the ANSI code page lacks reads back with
// "?" (or a look-alike letter) in their place, a path that names nothing:
// the run names that as the reason rather than a missing Velmora.
TEST(FolderName, LettersOutsideTheCodePageAreNamedAsTheReason) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are for code page 1252";
  const struct {
    const wchar_t* name;
    RunOutcome outcome;
  } cases[] = {
      {L"\u0394\u03BF\u03BA\u03B9\u03BC\u03AE", RunOutcome::kFolderNameUnusable},  // Greek
      {L"\u0100rne", RunOutcome::kFolderNameUnusable},  // read back as "Arne"
      {L"\u00C9t\u00E9 caf\u00E9", RunOutcome::kCompleted},  // all in the code page
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.name).string());
    const fs::path velmora = folder.root() / c.name;
    fs::create_directories(velmora / "Data");
    WriteWide(velmora / "Velmora.Ini", "[Qor]\r\nDatabase=Data\r\n");
    WriteWide(velmora / "Data" / "Co.DB", "companies");
    RecordingWindow window;
    RunReport report;
    {
      InFolder in(velmora);
      char chosen[MAX_PATH] = "";
      GetCurrentDirectoryA(sizeof chosen, chosen);
      report = fardel::RunSupportFile(chosen, window, fardel::NativePlatform());
    }
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(fs::exists(velmora / "SupportFile.dat"), c.outcome == RunOutcome::kCompleted);
    if (c.outcome == RunOutcome::kCompleted) continue;
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, fardel::kFolderNameUnusableMessage);
    EXPECT_EQ(window.calls, std::vector<std::string>{"message"});
  }
}
#endif

TEST(DatabaseFolder, MissingOrUnlistableIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    const char* value;  // Database in Velmora.Ini
    const char* shown;  // the folder as the message names it
    bool needs_odd;      // pipes or links
    std::function<void(const TestFolder&, OddEntries&)> make;
  } cases[] = {
      {"missing", "Nowhere", "Nowhere", false, [](const TestFolder&, OddEntries&) {}},
      {"a file", "Data", "Data", false,
       [](const TestFolder& f, OddEntries&) { f.Write("Data", "not a folder"); }},
      {"below a file", "Data\\Sub", "Data", false,
       [](const TestFolder& f, OddEntries&) { f.Write("Data", "x"); }},
      {"a link that leads nowhere", "Data", "Data", true,
       [](const TestFolder& f, OddEntries& odd) {
         odd.Link(OddEntries::HostPath(f.Path("gone")), f.Path("Data"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_odd && !OddEntries::Available()) continue;
    TestFolder folder;
    folder.WriteIni(c.value);
    folder.Write("SupportFile.dat", "earlier");
    OddEntries odd;
    c.make(folder, odd);
    RecordingWindow window;
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, RunOutcome::kDatabaseUnreadable);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(window.messages[0].text.find(std::string("The database folder ") + c.shown),
              std::string::npos)
        << window.messages[0].text;
    EXPECT_NE(window.messages[0].text.find("cannot be read: "), std::string::npos);
    EXPECT_EQ(window.messages[0].caption, "Support File Create");
    EXPECT_EQ(window.calls, std::vector<std::string>{"message"});  // still choosing
    EXPECT_EQ(folder.Read("SupportFile.dat"), "earlier");
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

#ifndef _WIN32
// A folder that may be entered but not listed. Root may list anything, so
// a root test run makes the run in a child process of an ordinary user.
TEST(DatabaseFolder, PosixFolderThatCannotBeListedIsRefused) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.Path("Data").c_str(), 0333), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The ordinary user may not enter the folder the tests run in.
    if (chdir("/") != 0) _exit(11);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    RecordingWindow window;
    const RunReport report = RunIn(folder, window);
    const bool refused = report.outcome == RunOutcome::kDatabaseUnreadable &&
                         window.messages.size() == 1 &&
                         window.messages[0].text ==
                             "The database folder Data named in Velmora.Ini cannot be read: "
                             "Permission denied" &&
                         !folder.Exists("SupportFile.dat") && !folder.Exists("SupportFile.dat.part");
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(folder.Path("Data").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become an ordinary user";
}
#endif

TEST(DatabaseFolder, WithNoTableFilesCompletesWithANote) {
  const struct {
    const char* what;
    std::vector<std::string> files;
  } cases[] = {
      {"empty", {}},
      {"other files only", {"Readme.txt", "CoLinkX.DB", "Custom.PX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Empty");
    folder.MakeFolder("Empty");
    for (const std::string& name : c.files) folder.Write("Empty/" + name, name);
    RecordingWindow window;
    const RunReport report = RunIn(folder, window);
    EXPECT_EQ(report.outcome, RunOutcome::kCompletedNoTableFiles);
    EXPECT_TRUE(folder.Exists("SupportFile.dat"));
    EXPECT_EQ(folder.Read("SupportFile.dat"), "");
    EXPECT_TRUE(window.done_visible);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "No table files were found in the database folder Empty, so the upload file "
              "is empty.");
    EXPECT_EQ(window.messages[0].caption, "Support File Create");
  }
}

TEST(PackCommand, ExitCodesOfOddFolders) {
  const struct {
    const char* what;
    bool needs_odd;  // pipes or links
    std::function<void(const TestFolder&, OddEntries&)> make;
    int code;
    const char* err;  // part of what goes to stderr
  } cases[] = {
      {"database folder missing", false, [](const TestFolder& f, OddEntries&) { f.WriteIni("Nowhere"); },
       kExitCodeNotDone, "The database folder Nowhere named in Velmora.Ini cannot be read"},
      {"database folder without table files", false,
       [](const TestFolder& f, OddEntries&) {
         f.WriteIni("Empty");
         f.MakeFolder("Empty");
       },
       kExitCodeMissing, "No table files were found in the database folder Empty"},
      {"Velmora.Ini is a link to a device", true,
       [](const TestFolder& f, OddEntries& odd) { odd.Link("/dev/zero", f.Path("Velmora.Ini")); },
       kExitCodeNotDone, kIniNotAFileText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_odd && !OddEntries::Available()) continue;
    TestFolder folder;
    OddEntries odd;
    c.make(folder, odd);
    std::ostringstream out, progress, err;
    Watchdog watchdog;
    EXPECT_EQ(fardel::PackCommand(folder.Path(), 1, fardel::NativePlatform(), out, progress, err),
              c.code);
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace fardel_test
