#include "profile_reader.h"

#include <gtest/gtest.h>

#include "platform.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

struct ProfileCase {
  const char* what;
  std::string text;
  std::string expected;
};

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
const ProfileCase kCases[] = {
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
  for (const ProfileCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fardel::FindProfileValue(c.text, "Qor", "Database", 149), c.expected);
  }
}

// The same cases through the platform's own profile reader, which on
// Windows is the system's.
TEST(ProfileReader, PlatformReaderAgrees) {
  TestFolder folder;
  for (const ProfileCase& c : kCases) {
    SCOPED_TRACE(c.what);
    folder.Write("Velmora.Ini", c.text);
    EXPECT_EQ(fardel::NativePlatform().ReadProfileString(folder.Path("Velmora.Ini"), "Qor",
                                                          "Database", 149),
              c.expected);
  }
}

TEST(ProfileReader, KeepsAtMost149Characters) {
  TestFolder folder;
  const std::string value(200, 'd');
  folder.Write("Velmora.Ini", "[Qor]\r\nDatabase=" + value + "\r\n");
  EXPECT_EQ(fardel::NativePlatform().ReadProfileString(folder.Path("Velmora.Ini"), "Qor",
                                                        "Database", 149),
            value.substr(0, 149));
}

TEST(ProfileReader, MissingFileReadsEmpty) {
  TestFolder folder;
  EXPECT_EQ(fardel::NativePlatform().ReadProfileString(folder.Path("Velmora.Ini"), "Qor",
                                                        "Database", 149),
            "");
}

}  // namespace
}  // namespace fardel_test
