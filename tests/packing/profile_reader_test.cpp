#include "profile_reader.h"

#include <gtest/gtest.h>

#include "event_log.h"
#include "odd_entries.h"
#include "platform.h"
#include "run_texts.h"
#include "support_run.h"
#include "test_folder.h"
#include "user_texts.h"

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// The folder the settings file at path names, as the run reads it.
std::string DatabaseValue(const std::string& path) {
  return fardel::ReadProfileString(fardel::NativePlatform(), path, "Qor", "Database", 149).value;
}

struct ProfileCase {
  const char* what;
  std::string text;
  std::string expected;
};

// Each case's text as Velmora.Ini, read through the platform's own reader,
// which on Windows is the system's.
void ExpectThePlatformReads(const ProfileCase* cases, size_t count) {
  TestFolder folder;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    folder.Write("Velmora.Ini", cases[i].text);
    EXPECT_EQ(DatabaseValue(folder.Path("Velmora.Ini")),
              cases[i].expected);
  }
}

// ASCII text as UTF-16, after its byte-order mark.
std::string Utf16(const std::string& ascii, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

// What the Windows profile call gives for each text is the reference: the
// Windows build runs these through it, and the POSIX reader must agree.
const ProfileCase kProfileCases[] = {
    {"plain", "[Qor]\r\nDatabase=C:\\Velmora\\Data\r\n", "C:\\Velmora\\Data"},
    {"names in another case", "[QOR]\r\ndatabase=Data\r\n", "Data"},
    {"blanks around names and value", "[ Qor ]\r\n  Database  =   Data Files  \r\n", "Data Files"},
    {"tabs around the value", "[Qor]\nDatabase=\tData\t\n", "Data"},
    {"quotes around the value", "[Qor]\r\nDatabase=\"Data Files\"\r\n", "Data Files"},
    {"key in another section", "[Other]\r\nDatabase=Wrong\r\n[Qor]\r\nDatabase=Right\r\n", "Right"},
    {"key only in another section", "[Other]\r\nDatabase=Wrong\r\n[Qor]\r\nUser=x\r\n", ""},
    {"no such section", "[Settings]\r\nDatabase=Data\r\n", ""},
    {"blank value", "[Qor]\r\nDatabase=   \r\n", ""},
    {"no key", "[Qor]\r\nUser=Admin\r\n", ""},
    {"first of two keys", "[Qor]\r\nDatabase=One\r\nDatabase=Two\r\n", "One"},
    {"no final line break", "[Qor]\r\nDatabase=Data", "Data"},
    {"empty file", "", ""},
    // The value is read into 150 characters with the terminator.
    {"value of 148 characters", "[Qor]\r\nDatabase=" + std::string(148, 'd') + "\r\n",
     std::string(148, 'd')},
    {"value of 149 characters", "[Qor]\r\nDatabase=" + std::string(149, 'd') + "\r\n",
     std::string(149, 'd')},
    {"value of 150 characters", "[Qor]\r\nDatabase=" + std::string(149, 'd') + "e\r\n",
     std::string(149, 'd')},
    // Encodings.
    {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[Qor]\r\nDatabase=Data\r\n", "Data"},
    {"UTF-16LE with a byte-order mark", Utf16("[Qor]\r\nDatabase=Data\r\n", false), "Data"},
    {"UTF-16BE with a byte-order mark", Utf16("[Qor]\r\nDatabase=Data\r\n", true), "Data"},
    {"UTF-16LE without a final line break", Utf16("[Qor]\r\nDatabase=Data", false), "Data"},
    // Line ends.
    {"lines ended by CR alone", "[Qor]\rUser=x\rDatabase=Data\r", "Data"},
    {"a bare CR before the key", "[Qor]\r\nUser=x\rDatabase=Data\r\n", "Data"},
    {"a bare CR after the value", "[Qor]\r\nDatabase=Data\rUser=x\r\n", "Data"},
    {"LF CR pairs", "[Qor]\n\rDatabase=Data\n\r", "Data"},
    {"Ctrl+Z at the end of the file", "[Qor]\r\nDatabase=Data\x1A", "Data"},
    {"a NUL inside the value", std::string("[Qor]\r\nDatabase=Da\0ta\r\n", 23), "Da"},
    // Section headers.
    {"a header without its closing bracket", "[Qor\r\nDatabase=Data\r\n", ""},
    {"a broken header inside the section", "[Qor]\r\n[Other\r\nDatabase=Data\r\n", "Data"},
    {"text after the closing bracket", "[Qor] old\r\nDatabase=Data\r\n", "Data"},
    {"the last closing bracket ends the name", "[Qor]x]\r\nDatabase=Data\r\n", ""},
    {"a second section of the name", "[Qor]\r\nUser=x\r\n[qor]\r\nDatabase=Data\r\n", ""},
    // Keys.
    {"the key without a value first", "[Qor]\r\nDatabase\r\nDatabase=Data\r\n", ""},
    {"one quote only", "[Qor]\r\nDatabase=\"Data\r\n", "\"Data"},
};

TEST(ProfileReader, FindsValuesTheWayWindowsDoes) {
  for (const ProfileCase& c : kProfileCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fardel::FindProfileValue(c.text, "Qor", "Database", 149), c.expected);
  }
}

// The same cases through the platform's own profile reader, which on
// Windows is the system's.
TEST(ProfileReader, PlatformReaderAgrees) {
  ExpectThePlatformReads(kProfileCases, sizeof kProfileCases / sizeof kProfileCases[0]);
}

TEST(ProfileReader, KeepsAtMost149Characters) {
  TestFolder folder;
  const std::string value(200, 'd');
  folder.Write("Velmora.Ini", "[Qor]\r\nDatabase=" + value + "\r\n");
  EXPECT_EQ(DatabaseValue(folder.Path("Velmora.Ini")),
            value.substr(0, 149));
}

TEST(ProfileReader, MissingFileReadsEmpty) {
  TestFolder folder;
  EXPECT_EQ(DatabaseValue(folder.Path("Velmora.Ini")),
            "");
}

// A Velmora.Ini larger than any real one is refused before it is read: the
// Windows profile call would hold all of it in memory, several times over.
TEST(ProfileReader, AVelmoraIniOverOneMebibyteIsRefusedUnread) {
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
    EventLog log;
    const RunReport report =
        fardel::RunSupportFile(folder.Path(), {}, log, fardel::NativePlatform());
    EXPECT_EQ(report.outcome, c.outcome);
    if (c.outcome == RunOutcome::kCompleted) {
      EXPECT_TRUE(log.messages.empty());
      continue;
    }
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], kIniTooLargeText);
    EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
  }
}

// Long lines are read whole, as the Windows profile call reads them.
TEST(ProfileReader, LongLinesAreReadWhole) {
  const ProfileCase cases[] = {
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
  ExpectThePlatformReads(cases, sizeof cases / sizeof cases[0]);
}

#ifndef _WIN32
// The Windows profile call is the system's own; it is never handed anything
// but a regular file.
TEST(ProfileReader, PosixReaderTakesNothingButARegularFile) {
  TestFolder folder;
  OddEntries odd;
  odd.Fifo(folder.Path("pipe"));
  odd.Link("/dev/zero", folder.Path("zero"));
  Watchdog watchdog;
  for (const char* name : {"pipe", "zero"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DatabaseValue(folder.Path(name)),
              "");
  }
}
#endif


}  // namespace
}  // namespace fardel_test
