// The support desk's side of the console tool: list, verify and extract, on
// good and hostile support files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <streambuf>

#include "command_outcome.h"
#include "exit_codes.h"
#include "faulty_platform.h"
#include "forwarding_platform.h"
#include "list_lines.h"
#include "output_watch.h"
#include "read_commands.h"
#include "record_bytes.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace fardel_test {
namespace {

// A file's bytes, its name passed to the C library as it stands (in the
// ANSI code page on Windows, as the tool passes it).
std::string ReadBytes(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

class ReadCommands : public ::testing::Test {
 protected:
  CommandOutcome Verify(const std::string& bytes, const fardel::ReadOptions& options = {}) {
    folder.Write("in.dat", bytes);
    std::ostringstream out, err;
    const int code = fardel::VerifyCommand(std::vector<std::string>{folder.Path("in.dat")},
                                           fardel::NativePlatform(), out, err, options);
    return {code, out.str(), err.str()};
  }
  CommandOutcome List(const std::string& bytes, const fardel::ReadOptions& options = {}) {
    folder.Write("in.dat", bytes);
    std::ostringstream out, err;
    const int code = fardel::ListCommand(std::vector<std::string>{folder.Path("in.dat")},
                                         fardel::NativePlatform(), out, err, options);
    return {code, out.str(), err.str()};
  }
  // How the problems of in.dat begin on stderr.
  std::string Prefix() const { return "fardel-cli: " + folder.Path("in.dat") + ": "; }
  CommandOutcome Extract(const std::string& bytes, fardel::ExtractOptions options = {},
                         fardel::Platform& os = fardel::NativePlatform()) {
    folder.Write("in.dat", bytes);
    folder.MakeFolder("box/target");
    std::ostringstream out, err;
    const int code =
        fardel::ExtractCommand(folder.Path("in.dat"), Target(), options, os, out, err);
    return {code, out.str(), err.str()};
  }
  // Extracts into a target folder that is made anew.
  CommandOutcome ExtractAfresh(const std::string& bytes, bool force) {
    fs::remove_all(folder.Path("box"));
    fardel::ExtractOptions options;
    options.force = force;
    return Extract(bytes, options);
  }
  std::string Target() const { return folder.Path("box/target"); }
  std::string TargetFile(const std::string& name) const {
    return Target() + (fardel::NativePlatform().Separator() + name);
  }
  // Every entry below box/, so that nothing escaping the target goes unseen.
  std::vector<std::string> BoxEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder.Path("box")))
      names.push_back(fs::relative(e.path(), folder.Path("box")).generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }
  size_t TargetEntryCount() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Target()), fs::directory_iterator()));
  }

  TestFolder folder;
};

bool Names(const std::string& err, uint32_t index) {
  return err.find("record " + std::to_string(index) + " at offset") != std::string::npos;
}

// A file of every table but Co, whose records the cases put first.
std::string OtherTables() {
  std::string records;
  for (size_t t = 1; t < 16; ++t) records += RecordOf(std::string(kTableTexts[t].base_name) + ".DB", ZlibOf("t"));
  return records;
}

TEST_F(ReadCommands, GoodFileVerifiesAndLists) {
  const std::string file =
      RecordOf("Co.DB", ZlibOf("companies")) + RecordOf("co.PX", ZlibOf("")) + OtherTables();
  const CommandOutcome verify = Verify(file);
  EXPECT_EQ(verify.code, fardel::kExitOk) << verify.err;
  EXPECT_EQ(verify.out, folder.Path("in.dat") + ": good, 17 records\n");

  const CommandOutcome list = List(file);
  EXPECT_EQ(list.code, fardel::kExitOk) << list.err;
  // Inflated first, as pack prints them; then the check and the name.
  EXPECT_EQ(list.out.rfind("9\t" + std::to_string(ZlibOf("companies").size()) + "\tgood\tCo.DB\n", 0), 0u)
      << list.out;
  EXPECT_NE(list.out.find("17 records: 24 bytes inflated, "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("; the file is " + std::to_string(file.size()) + " bytes\n"),
            std::string::npos) << list.out;
  EXPECT_NE(list.out.find("tables: all 16 have files\n  Co: Co.DB, co.PX\n  CoLink: CoLink.DB\n"),
            std::string::npos) << list.out;
  EXPECT_EQ(list.err, "");
}

// On a terminal, a header row and columns that line up whatever the sizes.
TEST_F(ReadCommands, AListOnATerminalHasAHeaderAndAlignedColumns) {
  std::string bad = ZlibOf("x");
  bad.back() ^= 1;
  folder.Write("in.dat", RecordOf("Co.DB", ZlibOf(TableLikeBytes(123456, 3))) +
                             RecordOf("Cust.DB", bad) + RecordOf("CON", ZlibOf("")));
  std::ostringstream out, err;
  EXPECT_EQ(fardel::ListCommand({folder.Path("in.dat")}, fardel::NativePlatform(), out, err,
                                {fardel::ReadFormat::kText, true}),
            fardel::kExitFailed);
  std::istringstream lines(out.str());
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line) && rows.size() < 4) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u) << out.str();
  EXPECT_EQ(rows[0], "    INFLATED  COMPRESSED  CHECK         NAME");
  EXPECT_EQ(rows[1].substr(0, 26), "      123456" + std::string(12 - std::to_string(ZlibOf(TableLikeBytes(123456, 3)).size()).size(), ' ') +
                                       std::to_string(ZlibOf(TableLikeBytes(123456, 3)).size()) + "  ");
  const std::vector<std::string> names = {"NAME", "Co.DB", "Cust.DB", "CON"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(40), names[i]) << rows[i];
  EXPECT_EQ(rows[2].substr(26, 3), "BAD");
  EXPECT_EQ(rows[3].substr(26, 12), "NAME REFUSED");
  // Each problem once, on stderr.
  const std::string problems = err.str();
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 2) << problems;
}

// The rows of a listing, up to the totals.
std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line) && line.find(" records: ") == std::string::npos;)
    rows.push_back(line);
  return rows;
}

// On a terminal no row is wider than its width less the last column, which
// would wrap: the columns close up on a narrow one, and a long name gives up
// its middle; for a pipe every name stays whole.
TEST_F(ReadCommands, AListOnATerminalFitsItsWidth) {
  const std::string long_name = "Co." + std::string(40, 'n') + ".DB";
  const std::string file = RecordOf("OrdItem.DB", ZlibOf(TableLikeBytes(123456, 3))) +
                           RecordOf(long_name, ZlibOf("x")) + RecordOf("\xC9tat.DB", ZlibOf("y"));
  const struct {
    size_t columns;
    const char* first_row;  // the row of OrdItem.DB, from its start
  } cases[] = {{40, "123456 "}, {50, "123456 "}, {60, "      123456"}, {80, "      123456"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    fardel::ReadOptions terminal;
    terminal.terminal = true;
    terminal.columns = c.columns;
    const CommandOutcome list = List(file, terminal);
    const std::vector<std::string> rows = Rows(list.out);
    ASSERT_EQ(rows.size(), 4u) << list.out;
    for (const std::string& row : rows) EXPECT_LT(row.size(), c.columns) << row;
    EXPECT_EQ(rows[1].rfind(c.first_row, 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find(" good"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("OrdItem.DB"), std::string::npos) << rows[1];
    // Its start and its extension stay.
    const std::string cut = rows[2].substr(rows[2].find("Co.n"));
    EXPECT_NE(cut.find("..."), std::string::npos) << cut;
    EXPECT_EQ(cut.substr(cut.size() - 3), ".DB") << cut;
    EXPECT_NE(rows[3].find("\\xC9tat.DB"), std::string::npos) << rows[3];
  }
  const CommandOutcome piped = List(file);
  EXPECT_NE(piped.out.find("\t" + long_name + "\n"), std::string::npos) << piped.out;
}

// --human-readable: the sizes of the rows and of the totals as ls -h gives
// them, rounded up; bytes below a kibibyte as they are.
TEST_F(ReadCommands, HumanReadableSizesAreThoseOfLs) {
  const struct {
    uint64_t bytes;
    const char* shown;
  } cases[] = {{0, "0"},         {1023, "1023"},       {1024, "1.0K"},
               {1025, "1.1K"},   {1536, "1.5K"},       {10239, "10K"},
               {10241, "11K"},   {1048575, "1.0M"},    {1048577, "1.1M"},
               {uint64_t{5} << 30, "5.0G"}, {UINT64_MAX, "16E"}};
  for (const auto& c : cases) EXPECT_EQ(fardel::HumanSize(c.bytes), c.shown) << c.bytes;

  fardel::ReadOptions human;
  human.human_readable = true;
  const std::string content = TableLikeBytes(123456, 3);
  const CommandOutcome list = List(RecordOf("Co.DB", ZlibOf(content)) + RecordOf("Cust.DB", ZlibOf("c")), human);
  EXPECT_EQ(Rows(list.out)[0].rfind(fardel::HumanSize(content.size()) + "\t" +
                                        fardel::HumanSize(ZlibOf(content).size()) + "\tgood\tCo.DB", 0),
            0u)
      << list.out;
  EXPECT_NE(list.out.find("2 records: " + fardel::HumanSize(content.size() + 1) + " inflated, "),
            std::string::npos)
      << list.out;
}

// Intact, but with tables of no file: the tables named, and done, since a
// shop may have no file of a table; a code of its own when the desk asks
// for every table, and always for a file that holds no table file at all.
TEST_F(ReadCommands, AnIncompleteFileIsToldFromAGoodOne) {
  const struct {
    const char* what;
    std::string file;
    const char* missing;
    int code;  // without --all-tables
  } cases[] = {
      {"no Co", OtherTables(), "15 of 16 have files; no file of Co\n", fardel::kExitOk},
      {"only Co", RecordOf("CO.DB", ZlibOf("x")) + RecordOf("Extra.txt", ZlibOf("x")),
       "1 of 16 have files; no file of CoLink, Consult, ConsHst, Cust, DevItem, LoanId, "
       "LoanStk, Option, OnHand, StkQty, OrdItem, OrdMisc, Party, OrdSent, Sched\n  Co: CO.DB\n"
       "  of no table: Extra.txt\n",
       fardel::kExitOk},
      {"no table file", RecordOf("Extra.txt", ZlibOf("x")), "0 of 16 have files",
       fardel::kExitIncomplete},
      {"empty", "", "0 of 16 have files; no file of Co, CoLink", fardel::kExitIncomplete},
  };
  fardel::ReadOptions all_tables;
  all_tables.all_tables = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandOutcome verify = Verify(c.file);
    EXPECT_EQ(verify.code, c.code);
    EXPECT_NE(verify.out.find(": good but incomplete, "), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find(c.missing), std::string::npos) << verify.out;
    const CommandOutcome list = List(c.file);
    EXPECT_EQ(list.code, c.code);
    EXPECT_NE(list.out.find(c.missing), std::string::npos) << list.out;
    // An empty file is said to be so, in one line with the next step.
    const std::string empty_note =
        c.file.empty() ? "fardel-cli: " + folder.Path("in.dat") +
                             " is empty: it holds no record, as fardel makes it when it could "
                             "pack none of the table files; ask the clerk to create it again "
                             "and to tell which files fardel said are missing\n"
                       : "";
    EXPECT_EQ(verify.err, empty_note);
    EXPECT_EQ(list.err, empty_note);
    for (const CommandOutcome& asked : {Verify(c.file, all_tables), List(c.file, all_tables)}) {
      EXPECT_EQ(asked.code, fardel::kExitIncomplete);
      EXPECT_NE(asked.out.find(c.missing), std::string::npos) << asked.out;
    }
  }
  // A complete file is done either way.
  const std::string complete = RecordOf("Co.DB", ZlibOf("x")) + OtherTables();
  EXPECT_EQ(Verify(complete, all_tables).code, fardel::kExitOk);
  EXPECT_EQ(List(complete, all_tables).code, fardel::kExitOk);
}

// Of several files, each problem line names its own, after the tool's name.
TEST_F(ReadCommands, EachProblemLineOfSeveralFilesNamesItsFile) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies"));
  folder.Write("a.dat", good + RecordOf("Cust.DB", "plain text"));
  folder.Write("b.dat", good + RecordOf("Party.DB", ZlibOf("p").substr(0, 5)));
  const std::vector<std::string> paths = {folder.Path("a.dat"), folder.Path("b.dat")};
  for (const bool list : {true, false}) {
    std::ostringstream out, err;
    const int code = list ? fardel::ListCommand(paths, fardel::NativePlatform(), out, err, {})
                          : fardel::VerifyCommand(paths, fardel::NativePlatform(), out, err, {});
    EXPECT_EQ(code, fardel::kExitFailed);
    const std::string at = ": record 1 at offset " + std::to_string(good.size());
    EXPECT_EQ(err.str(), "fardel-cli: " + paths[0] + at +
                             " (Cust.DB): data is not a zlib stream; reading stops here\n"
                             "fardel-cli: " + paths[1] + at + " (Party.DB): zlib stream is cut short\n");
  }
}

// -q: the exit code alone tells, and the problems still go to stderr.
TEST_F(ReadCommands, AQuietVerifySaysNothingButItsProblems) {
  fardel::ReadOptions quiet;
  quiet.quiet = true;
  const std::string good = RecordOf("Co.DB", ZlibOf("x"));
  const CommandOutcome intact = Verify(good, quiet);
  EXPECT_EQ(intact.code, fardel::kExitOk);
  EXPECT_EQ(intact.out + intact.err, "");
  const CommandOutcome damaged = Verify(good + RecordOf("Cust.DB", "plain text"), quiet);
  EXPECT_EQ(damaged.code, fardel::kExitFailed);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err.rfind(Prefix() + "record 1 at offset " + std::to_string(good.size()), 0),
            0u)
      << damaged.err;
}

TEST_F(ReadCommands, DamagedFilesAreReportedWithIndexAndOffset) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies"));
  std::string bad_adler = ZlibOf("customers");
  bad_adler.back() ^= 1;
  std::string corrupt = ZlibOf(TableLikeBytes(5000, 1));
  corrupt[corrupt.size() / 2] ^= 0x55;
  const struct {
    const char* what;
    std::string second_record;
    std::string report;  // what the support desk reads of the record, word for word
  } cases[] = {
      {"truncated length", std::string("\x05\x00", 2),
       ": truncated record: only 2 bytes of its length field\n"},
      {"name without its 0x00", std::string("\x05\x00\x00\x00", 4) + "Cust.DB",
       " (Cust.DB): the name has no terminating 0x00 before the end of the file\n"},
      // The bytes that are no name are not shown.
      {"name longer than 255", RecordOf(std::string(256, 'n'), ZlibOf("x")),
       ": the name is longer than 255 bytes\n"},
      {"length beyond the end", RecordOf("Cust.DB", ZlibOf("x")).substr(0, 12),
       " (Cust.DB): the length 9 reaches beyond the end of the file (0 bytes of data follow)\n"},
      {"not a zlib stream", RecordOf("Cust.DB", "plain text"),
       " (Cust.DB): data is not a zlib stream; reading stops here\n"},
      // The damage falls in the literals: only the check sees it.
      {"corrupt deflate data", RecordOf("Cust.DB", corrupt),
       " (Cust.DB): Adler-32 does not match the content\n"},
      {"a deflate block of the reserved type", RecordOf("Cust.DB", std::string("\x78\xDA\x07\x00", 4)),
       " (Cust.DB): zlib stream is corrupt\n"},
      {"bad Adler-32", RecordOf("Cust.DB", bad_adler),
       " (Cust.DB): Adler-32 does not match the content\n"},
      {"stream cut short", RecordOf("Cust.DB", ZlibOf(RandomBytes(3000, 2)).substr(0, 1000)),
       " (Cust.DB): zlib stream is cut short\n"},
      {"bytes after the stream", RecordOf("Cust.DB", ZlibOf("x") + "extra"),
       " (Cust.DB): bytes follow the end of the zlib stream\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const CommandOutcome& outcome : {Verify(good + c.second_record), List(good + c.second_record)}) {
      EXPECT_EQ(outcome.code, fardel::kExitFailed);
      EXPECT_EQ(outcome.err, Prefix() + "record 1 at offset " + std::to_string(good.size()) + c.report);
    }
  }
}

// A record of data whose length field claims more bytes than follow it.
std::string RecordClaiming(const std::string& name, const std::string& data, uint32_t claimed) {
  std::string record = RecordOf(name, data);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<char>(claimed >> (8 * i));
  return record;
}

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A length that runs past the end of the file is one problem of its record,
// whatever the data that is there holds, and only what is there is counted.
TEST_F(ReadCommands, ALengthPastTheEndIsOneProblemOfItsRecord) {
  const std::string good_data = ZlibOf("companies");
  const std::string good = RecordOf("Co.DB", good_data);
  const struct {
    const char* what;
    std::string data;  // what the file holds of the last record's data
    const char* report;
  } cases[] = {
      {"a whole stream", ZlibOf("customers"), "the length 117 reaches beyond"},
      {"half a stream", ZlibOf(RandomBytes(3000, 2)).substr(0, 1000), "beyond the end"},
      {"a corrupt stream", "\x78\xDA\xFF corrupt", "corrupt; the length 111 reaches"},
      {"no data at all", "", "the length 100 reaches beyond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t claimed = static_cast<uint32_t>(c.data.size()) + 100;
    const std::string file = good + RecordClaiming("Cust.DB", c.data, claimed);
    const std::string where = Prefix() + "record 1 at offset " + std::to_string(good.size()) + " (Cust.DB)";
    const std::string follow = "(" + std::to_string(c.data.size()) + " bytes of data follow)";

    const CommandOutcome verify = Verify(file);
    EXPECT_EQ(verify.code, fardel::kExitFailed);
    EXPECT_EQ(LineCount(verify.err), 1u) << verify.err;
    EXPECT_EQ(verify.err.rfind(where, 0), 0u) << verify.err;
    EXPECT_NE(verify.err.find(c.report), std::string::npos) << verify.err;
    EXPECT_NE(verify.err.find(follow), std::string::npos) << verify.err;
    EXPECT_EQ(verify.err.find("bytes follow the end"), std::string::npos) << verify.err;
    EXPECT_NE(verify.out.find("BAD, 1 problem\n"), std::string::npos) << verify.out;

    const CommandOutcome list = List(file);
    EXPECT_EQ(LineCount(list.err), 1u) << list.err;
    EXPECT_NE(list.out.find("\t" + std::to_string(c.data.size()) + "\tBAD\tCust.DB\n"),
              std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" inflated, " + std::to_string(good_data.size() + c.data.size()) +
                            " bytes compressed"),
              std::string::npos) << list.out;

    const CommandOutcome extract = ExtractAfresh(file, false);
    EXPECT_EQ(extract.code, fardel::kExitFailed);
    EXPECT_EQ(LineCount(extract.err), 1u) << extract.err;
    EXPECT_NE(extract.out.find("1 file extracted, 1 record not extracted"), std::string::npos)
        << extract.out;
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB"}));
  }
}

TEST_F(ReadCommands, ExtractWritesEachFile) {
  const CommandOutcome outcome = Extract(RecordOf("Co.DB", ZlibOf("companies")) +
                                  RecordOf("Cust.DB", ZlibOf(TableLikeBytes(70000, 3))));
  EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "companies");
  EXPECT_EQ(folder.Read("box/target/Cust.DB"), TableLikeBytes(70000, 3));
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB", "target/Cust.DB"}));
}

// Every name that extract refuses, verify and list flag, naming the record
// and the rule that refuses it: several rules may refuse one name, and each
// rule has names that it alone refuses.
TEST_F(ReadCommands, NamesThatAreNotPlainFileNamesAreRefusedAndFlagged) {
  const char* const kFolder = "the name refers to a folder";
  const char* const kControl = "the name holds a control character";
  const char* const kSeparator = "the name holds a path separator";
  const char* const kColon = "the name holds a drive letter or colon";
  const char* const kWindows = "the name holds a character that Windows does not allow";
  const char* const kTrailing = "the name ends in a dot or blank";
  const char* const kDevice = "the name is that of a device on Windows";
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"..", kFolder}, {".", kFolder}, {"../x", kSeparator}, {"..\\x", kSeparator},
      {"/tmp/x", kSeparator}, {"sub/x", kSeparator}, {"C:x", kColon}, {"C:\\x", kColon},
      {"Co.DB::$DATA", kColon}, {"a\nb", kControl}, {"a\x7f", kControl}, {"a\x1f", kControl},
      {"", "the name is empty"}, {"Co.DB.", kTrailing}, {"Co.DB ", kTrailing},
      {"a<b", kWindows}, {"a>b", kWindows}, {"a\"b", kWindows}, {"a|b", kWindows},
      {"a?b", kWindows}, {"a*b", kWindows}, {"CON", kDevice}, {"nul.db", kDevice},
      {"Com1.txt", kDevice}, {"LPT9", kDevice}, {"aux .db", kDevice}, {"PRN", kDevice},
      {"COM9", kDevice}, {"lpt1.x", kDevice}, {"CONIN$", kDevice}, {"conout$.txt", kDevice},
      {"COM\xB9", kDevice}, {"com\xB2.db", kDevice}, {"LPT\xB3", kDevice},
      // The device is opened whatever follows its name's first dot.
      {"NUL.txt.db", kDevice}, {"con.a.b", kDevice}, {"Com1.tar.gz", kDevice},
      {"lpt\xB9.a.b.c", kDevice}, {"aux .x.y", kDevice}, {"CONOUT$.a.b", kDevice},
  };
  for (const auto& c : cases) {
    const std::string& name = c.name;
    SCOPED_TRACE(name);
    const std::string file = RecordOf(name, ZlibOf("evil")) + RecordOf("ok", ZlibOf("ok"));
    const CommandOutcome extract = Extract(file);
    EXPECT_EQ(extract.code, fardel::kExitFailed);
    EXPECT_TRUE(Names(extract.err, 0)) << extract.err;
    EXPECT_FALSE(Names(extract.err, 1)) << extract.err;
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/ok"}));
    fs::remove(folder.Path("box/target/ok"));

    const CommandOutcome verify = Verify(file);
    EXPECT_EQ(verify.code, fardel::kExitFailed);
    EXPECT_TRUE(Names(verify.err, 0) && !Names(verify.err, 1)) << verify.err;
    EXPECT_NE(verify.err.find(std::string(c.reason)), std::string::npos) << verify.err;
    EXPECT_NE(verify.err.find("extract refuses it"), std::string::npos) << verify.err;
    EXPECT_NE(verify.out.find("BAD, 1 problem\n"), std::string::npos) << verify.out;

    const CommandOutcome list = List(file);
    EXPECT_EQ(list.code, fardel::kExitFailed);
    EXPECT_TRUE(Names(list.err, 0) && !Names(list.err, 1)) << list.err;
    EXPECT_NE(list.out.find("\tNAME REFUSED\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n2 records"), std::string::npos) << list.out;
  }
}

// Names beside those rules are plain file names: extracted, and not flagged.
TEST_F(ReadCommands, NamesBesideTheRulesAreTaken) {
  const std::vector<std::string> names = {
      "COM10.DB", "LPT10",   "CONSOLE.DB", "Nullify.db", "Co.DB.x", ".Co",
      "a b.DB",   "a~1.DB",  "\xC9tat.DB",  " leading blank", "\x7E", "CONIN", "CONOUT$X",
      "COM\xBC",  "..Co",    "\xA0",
      // A device's name with more to it before the first dot, or after it.
      "NULL.txt.db", "xcon.a.b", "Co.NUL.db",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = RecordOf(name, ZlibOf("plain")) + RecordOf("ok", ZlibOf("ok"));
    fs::remove_all(folder.Path("box"));
    const CommandOutcome extract = Extract(file);
    EXPECT_EQ(extract.code, fardel::kExitOk) << extract.err;
    EXPECT_EQ(extract.err, "");
    EXPECT_EQ(ReadBytes(TargetFile(name)), "plain");
    fardel::ReadOptions all_tables;
    all_tables.all_tables = true;
    const CommandOutcome verify = Verify(file, all_tables);
    EXPECT_EQ(verify.code, fardel::kExitIncomplete) << verify.err;
    EXPECT_EQ(verify.err, "");
  }
}

// Bytes 0x80 to 0x9F too, which a terminal may take for control characters,
// and bytes that are not UTF-8.
TEST_F(ReadCommands, ControlCharactersInNamesAreShownEscaped) {
  const CommandOutcome list =
      List(RecordOf("a\nb\x1b", ZlibOf("x")) + RecordOf("\x80\x9B\x9F\xA0\xC9", ZlibOf("y")));
  EXPECT_NE(list.out.find("\ta\\x0Ab\\x1B\n"), std::string::npos) << list.out;
  EXPECT_NE(list.err.find("(a\\x0Ab\\x1B)"), std::string::npos) << list.err;
  EXPECT_NE(list.out.find("\t\\x80\\x9B\\x9F\\xA0\\xC9\n"), std::string::npos) << list.out;
}

// What the desk may be handed instead of a support file: each told as what
// it is, in one line, with a code of its own, and nothing extracted.
TEST_F(ReadCommands, OddInputsAreToldForWhatTheyAre) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies")) + OtherTables();
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  const struct {
    const char* what;
    std::string bytes;
    int code;
    const char* said;  // a part of stderr, or of stdout when the file is intact
  } cases[] = {
      {"empty", "", fardel::kExitIncomplete, "0 of 16 have files"},
      {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + good, fardel::kExitNotASupportFile,
       "in.dat is a zip archive, not a support file: unzip it and give the SupportFile.dat inside\n"},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       fardel::kExitNotASupportFile, "is a zip archive"},
      {"gzip", std::string("\x1F\x8B\x08\x00", 4) + good, fardel::kExitNotASupportFile,
       "in.dat is a gzip file, not a support file: unpack it (gzip -d)"},
      {"xz", std::string("\xFD" "7zXZ\0", 6) + good, fardel::kExitNotASupportFile, "is an xz file"},
      {"tar", std::string(257, 'x') + "ustar" + std::string(250, '\0'), fardel::kExitNotASupportFile,
       "is a tar archive"},
      {"text", std::string(300, 'a') + "\n", fardel::kExitNotASupportFile,
       "in.dat is a text file, not a support file"},
      {"short text", "# notes\n", fardel::kExitNotASupportFile, "is a text file"},
      {"control bytes without a 0x00", std::string(300, '\x01'), fardel::kExitNotASupportFile,
       "is not a support file (no record name ends in its first 260 bytes)"},
      // A length may hold any byte: a 0x00 there ends no name.
      {"a 0x00 in the length alone", std::string("\x05\x00\x00\x01", 4) + std::string(300, '\x01'),
       fardel::kExitNotASupportFile,
       "is not a support file (no record name ends in its first 260 bytes)"},
      {"truncated", good.substr(0, good.size() - 3), fardel::kExitFailed,
       "reaches beyond the end of the file"},
      {"flipped", flipped, fardel::kExitFailed, "record "},
      {"incomplete", RecordOf("Co.DB", ZlibOf("x")), fardel::kExitOk, "no file of CoLink"},
      {"good", good, fardel::kExitOk, "16 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const CommandOutcome& outcome : {List(c.bytes), Verify(c.bytes)}) {
      EXPECT_EQ(outcome.code, c.code) << outcome.err;
      EXPECT_NE((outcome.err + outcome.out).find(c.said), std::string::npos)
          << outcome.err << outcome.out;
      if (c.code == fardel::kExitNotASupportFile) {
        EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
        EXPECT_EQ(outcome.out, "");
      }
    }
    if (c.code == fardel::kExitNotASupportFile) {
      const CommandOutcome extract = Extract(c.bytes);
      EXPECT_EQ(extract.code, c.code);
      EXPECT_EQ(TargetEntryCount(), 0u);
    }
  }
  // A folder, and several files at once: each told, the worst code.
  folder.MakeFolder("box");
  folder.Write("good.dat", good);
  folder.Write("gz.dat", std::string("\x1F\x8B\x08", 3) + good);
  std::ostringstream out, err;
  EXPECT_EQ(fardel::VerifyCommand({folder.Path("good.dat"), folder.Path("box"), folder.Path("gz.dat")},
                                  fardel::NativePlatform(), out, err, {}),
            fardel::kExitNotASupportFile);
  EXPECT_EQ(out.str(), folder.Path("good.dat") + ": good, 16 records\n");
  EXPECT_EQ(err.str(), "fardel-cli: " + folder.Path("box") +
                           " is a folder, not a support file: give the SupportFile.dat in it\n"
                           "fardel-cli: " + folder.Path("gz.dat") +
                           " is a gzip file, not a support file: unpack it (gzip -d) and give the "
                           "SupportFile.dat it holds\n");
  EXPECT_EQ(fardel::WorseExit(fardel::kExitNotASupportFile, fardel::kExitFailed), fardel::kExitFailed);
  EXPECT_EQ(fardel::WorseExit(fardel::kExitIncomplete, fardel::kExitNotASupportFile),
            fardel::kExitNotASupportFile);
  EXPECT_EQ(fardel::WorseExit(fardel::kExitIncomplete, fardel::kExitOk), fardel::kExitIncomplete);
}

// A target folder that is missing, or a file, is said once; nothing is read.
TEST_F(ReadCommands, ExtractIntoWhatIsNoFolderSaysSoOnce) {
  folder.Write("in.dat", RecordOf("Co.DB", ZlibOf("companies")) + RecordOf("Cust.DB", ZlibOf("c")));
  folder.Write("file", "");
  const struct {
    const char* target;
    const char* said;
  } cases[] = {{"none", "there is no such folder"}, {"file", "it is not a folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::ostringstream out, err;
    EXPECT_EQ(fardel::ExtractCommand(folder.Path("in.dat"), folder.Path(c.target), {},
                                     fardel::NativePlatform(), out, err),
              fardel::kExitFailed);
    EXPECT_EQ(err.str(), "fardel-cli: cannot extract into " + folder.Path(c.target) + ": " +
                             c.said + "\n");
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_FALSE(folder.Exists("none"));
}

TEST_F(ReadCommands, ExtractKeepsExistingFilesUnlessForced) {
  folder.Write("box/target/Co.DB", "mine");
  CommandOutcome outcome = Extract(RecordOf("Co.DB", ZlibOf("theirs")));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("--force"), std::string::npos) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "mine");

  fardel::ExtractOptions force;
  force.force = true;
  outcome = Extract(RecordOf("Co.DB", ZlibOf("theirs")), force);
  EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "theirs");
}

// The calls that make, write and name the files of an extraction, and a
// step of its own at the first write.
class ExtractCalls final : public OutputWatch {
 public:
  explicit ExtractCalls(std::function<void()> at_first_write = [] {})
      : OutputWatch(fardel::NativePlatform()), at_first_write_(std::move(at_first_write)) {}
  fardel::File* CreateOutput(const fardel::Place& at, const fardel::Access& access,
                             fardel::CreateFailure* why, std::string* error) override {
    calls.push_back("create " + at.name);
    return OutputWatch::CreateOutput(at, access, why, error);
  }
  void OutputWritten(const void*, size_t) override {
    if (!written_) at_first_write_();
    written_ = true;
  }
  bool Sync(fardel::File* file, std::string* error) override {
    calls.push_back("flush");
    return OutputWatch::Sync(file, error);
  }
  bool PublishOutput(fardel::File* file, const fardel::Place& to, fardel::AtTheName existing,
                     bool* taken, std::string* error) override {
    calls.push_back("publish as " + to.name);
    return OutputWatch::PublishOutput(file, to, existing, taken, error);
  }
  bool DiscardOutput(fardel::File* file, std::string* error) override {
    calls.push_back("discard");
    return OutputWatch::DiscardOutput(file, error);
  }
  void OutputClosed() override { calls.push_back("close"); }
  std::vector<std::string> calls;

 private:
  const std::function<void()> at_first_write_;
  bool written_ = false;
};

// A record's file is made anew, forced to the disk, and only then given
// the record's name, by its own descriptor or handle; one that fails is
// removed the same way.
TEST_F(ReadCommands, ExtractMakesEachFileAnewAndNamesItOnceOnTheDisk) {
  ExtractCalls os;
  const std::string file = RecordOf("Co.DB", ZlibOf("companies")) +
                           RecordOf("Cust.DB", ZlibOf("customers").substr(0, 6));
  const CommandOutcome outcome = Extract(file, {}, os);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(os.calls, (std::vector<std::string>{
                          "create .~1", "flush", "publish as Co.DB", "close", "create .~1",
                          "discard", "close"}));
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "companies");
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB"}));
}

#ifndef _WIN32
// Windows shares a scratch file with nobody while it is written: no other
// program can put a file at its name.
TEST_F(ReadCommands, AScratchFileReplacedWhileItIsWrittenIsNeitherPublishedNorRemoved) {
  const std::string scratch = "box/target/.~1";
  ExtractCalls os([&] {
    fs::remove(folder.Path(scratch));
    folder.Write(scratch, "another program's");
  });
  const CommandOutcome outcome = Extract(RecordOf("Co.DB", ZlibOf("companies")), {}, os);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("another program has put a file of its own at its name"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("; the scratch file " + TargetFile(".~1") +
                             " could not be removed ("),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(folder.Exists("box/target/Co.DB"));
  EXPECT_EQ(folder.Read(scratch), "another program's");
}
#endif

TEST_F(ReadCommands, ADuplicateNameIsExtractedOnceAndFlagged) {
  const std::string file = RecordOf("Co.DB", ZlibOf("first")) + RecordOf("CO.db", ZlibOf("second"));
  const CommandOutcome outcome = Extract(file);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("twice"), std::string::npos);
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "first");
  EXPECT_EQ(BoxEntries().size(), 2u);
  for (const CommandOutcome& check : {Verify(file), List(file)}) {
    EXPECT_EQ(check.code, fardel::kExitFailed);
    EXPECT_TRUE(Names(check.err, 1) && !Names(check.err, 0)) << check.err;
  }
}

// Names that one file system may take for one file. Whatever the platform
// makes of them, no record is lost: each one either has a file of its own
// holding its content or is reported, and verify flags exactly the records
// that extract refuses.
TEST_F(ReadCommands, NoRecordIsLostToAnotherNameOfTheSameFile) {
  const std::vector<std::string> names = {"Co.DB", "co.db.", "CO.DB ", "\xC9tat.DB", "\xE9TAT.db",
                                          "Cust.DB"};
  std::string file;
  for (size_t i = 0; i < names.size(); ++i)
    file += RecordOf(names[i], ZlibOf("content " + std::to_string(i)));
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "no --force");
    const CommandOutcome extract = ExtractAfresh(file, force);
    const CommandOutcome verify = Verify(file);
    EXPECT_EQ(extract.code, fardel::kExitFailed);
    size_t written = 0;
    for (uint32_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(Names(verify.err, i), Names(extract.err, i)) << verify.err << extract.err;
      if (Names(extract.err, i)) continue;
      EXPECT_EQ(ReadBytes(TargetFile(names[i])), "content " + std::to_string(i));
      ++written;
    }
    EXPECT_EQ(TargetEntryCount(), written);
    EXPECT_NE(extract.out.find(std::to_string(written) + " files extracted"), std::string::npos);
    EXPECT_TRUE(Names(extract.err, 1) && Names(extract.err, 2)) << extract.err;
#ifdef _WIN32
    EXPECT_TRUE(Names(extract.err, 4)) << "\xC9 and \xE9 are one letter to Windows";
#endif
  }
}

#ifdef _WIN32
// The file system's own other names, such as the short (8.3) name of a long
// one, are found by asking which file a name stands for.
TEST_F(ReadCommands, AShortNameDoesNotReplaceTheFileItStandsFor) {
  const std::string long_name = "Companies Of The Realm.DB";
  folder.Write("probe/" + long_name, "");
  char short_path[MAX_PATH];
  const DWORD size = GetShortPathNameA(folder.Path("probe/" + long_name).c_str(), short_path,
                                       sizeof short_path);
  ASSERT_GT(size, 0u);
  const std::string short_name = fs::path(short_path).filename().string();
  if (short_name == long_name) GTEST_SKIP() << "no short names on this file system";

  const std::string file = RecordOf(long_name, ZlibOf("first")) + RecordOf(short_name, ZlibOf("second"));
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "no --force");
    const CommandOutcome outcome = ExtractAfresh(file, force);
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_TRUE(Names(outcome.err, 1)) << short_name << ": " << outcome.err;
    EXPECT_EQ(ReadBytes(TargetFile(long_name)), "first");
    EXPECT_EQ(TargetEntryCount(), 1u);
  }
}
#endif

TEST_F(ReadCommands, ScratchFilesKeepClearOfLeftoversAndRecordNames) {
  const struct {
    const char* what;
    std::vector<std::string> leftovers;  // in the folder before the run
    std::vector<std::string> records;
  } cases[] = {
      {"leftovers of an interrupted run", {".~0", ".~1", ".~2", "~1"}, {"Co.DB", "Co", "Co.PX"}},
      {"a record named like its own scratch file", {}, {".~1"}},
      {"a record named like a later one's", {}, {".~1", "Co.DB", "Co.PX"}},
      {"records named like the short scratch names", {}, {"~1", "2", "1", "ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.Path("box"));
    for (const std::string& name : c.leftovers) folder.Write("box/target/" + name, "leftover");
    std::string file;
    for (size_t i = 0; i < c.records.size(); ++i)
      file += RecordOf(c.records[i], ZlibOf("content " + std::to_string(i)));
    const CommandOutcome outcome = Extract(file);
    EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
    for (size_t i = 0; i < c.records.size(); ++i)
      EXPECT_EQ(folder.Read("box/target/" + c.records[i]), "content " + std::to_string(i));
    for (const std::string& name : c.leftovers)
      EXPECT_EQ(folder.Read("box/target/" + name), "leftover");
    EXPECT_EQ(TargetEntryCount(), c.leftovers.size() + c.records.size());
  }
}

// A folder whose path leaves room for a record's file leaves room for its
// scratch file, which is never longer (Windows' paths hold 260 characters).
TEST_F(ReadCommands, AFolderWithRoomForTheRecordsHasRoomForTheirScratchFiles) {
  // Made so that "\\OrdItem.DB" in it fills the 259 characters of a path.
  const std::string base = folder.Path("box");
  const size_t room = 259 - std::string("\\OrdItem.DB").size();
  ASSERT_LT(base.size() + 2, room);
  const std::string sep(1, fardel::NativePlatform().Separator());
  const std::string target = base + sep + std::string(room - base.size() - 1, 'd');
  fs::create_directories(target);
  folder.Write("in.dat", RecordOf("OrdItem.DB", ZlibOf("order items")) +
                             RecordOf("Co.DB", ZlibOf("companies")));
  std::ostringstream out, err;
  const int code = fardel::ExtractCommand(folder.Path("in.dat"), target, {},
                                          fardel::NativePlatform(), out, err);
  EXPECT_EQ(code, fardel::kExitOk) << err.str();
  EXPECT_EQ(ReadBytes(target + sep + "OrdItem.DB"), "order items") << err.str();
  EXPECT_EQ(ReadBytes(target + sep + "Co.DB"), "companies") << err.str();
}

// A record whose file cannot be made is named by that file, which the user
// asked for, never by its scratch file.
TEST_F(ReadCommands, ARecordThatCannotBeWrittenIsNamedByItsOwnFile) {
  const std::string file = RecordOf("Co.DB", ZlibOf("companies"));
  const struct {
    const char* what;
    Call call;
  } cases[] = {
      {"the scratch file cannot be made", Call::kCreateOutput},
      {"it cannot be written", Call::kWriteOutput},
      {"it cannot be forced to the disk", Call::kFlushOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.Path("box"));
    FaultyPlatform os(c.call, 1);
    const CommandOutcome outcome = Extract(file, {}, os);
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_NE(outcome.err.find(TargetFile("Co.DB")), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(".~"), std::string::npos) << outcome.err;
  }
#ifdef _WIN32
  // A folder so deep that no file name fits in it.
  const std::string deep = Target() + "\\" + std::string(256 - Target().size(), 'e');
  std::string long_form = "\\\\?\\" + deep;
  std::replace(long_form.begin(), long_form.end(), '/', '\\');
  ASSERT_TRUE(CreateDirectoryW(fs::path(long_form).wstring().c_str(), nullptr));
  folder.Write("in.dat", file);
  std::ostringstream out, err;
  EXPECT_EQ(fardel::ExtractCommand(folder.Path("in.dat"), deep, {}, fardel::NativePlatform(), out,
                                   err),
            fardel::kExitFailed);
  EXPECT_NE(err.str().find("cannot create " + deep + "\\Co.DB: "), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find(".~"), std::string::npos) << err.str();
  RemoveDirectoryW(fs::path(long_form).wstring().c_str());
#endif
}

TEST_F(ReadCommands, ExtractStopsAnInflationBombAtTheLimit) {
  const struct {
    const char* what;
    uint64_t max_bytes;
    size_t content;
    bool stopped;
  } cases[] = {
      {"far past the limit", 1 << 20, 8 << 20, true},
      {"one byte past the limit", 100000, 100001, true},
      {"exactly the limit", 100000, 100000, false},
      {"one byte under the limit", 100000, 99999, false},
      {"nothing allowed, nothing held", 0, 0, false},
      {"nothing allowed, one byte held", 0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.Path("box"));
    fardel::ExtractOptions options;
    options.max_content = c.max_bytes;
    const std::string content(c.content, '\0');
    const CommandOutcome outcome =
        Extract(RecordOf("bomb", ZlibOf(content)) + RecordOf("ok", ZlibOf("")), options);
    if (!c.stopped) {
      EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
      EXPECT_TRUE(folder.Read("box/target/bomb") == content);
      continue;
    }
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_NE(outcome.err.find("record 0 at offset 0 (bomb): content exceeds " +
                               std::to_string(c.max_bytes) +
                               " bytes (see --max-bytes); not extracted"),
              std::string::npos)
        << outcome.err;
    // Nothing half-written is left; the next record still comes out.
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/ok"}));
  }
}

TEST_F(ReadCommands, ExtractLeavesNothingOfADamagedRecord) {
  const CommandOutcome outcome = Extract(RecordOf("Cust.DB", ZlibOf(RandomBytes(50000, 4)).substr(0, 30000)));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("cut short"), std::string::npos) << outcome.err;
  EXPECT_EQ(BoxEntries(), std::vector<std::string>{"target"});
}

// Asked to, extract keeps what inflated of a damaged record before the
// damage, under a name that says it is incomplete, and says so; a record of
// which nothing inflated leaves nothing.
TEST_F(ReadCommands, ExtractKeepsWhatInflatedBeforeTheDamageWhenAsked) {
  const std::string customers = RandomBytes(50000, 4);
  std::string party = ZlibOf(TableLikeBytes(20000, 2));
  party[party.size() - 1] ^= 1;  // the check alone is wrong
  const std::string file = RecordOf("Co.DB", ZlibOf("companies")) +
                           RecordOf("Cust.DB", ZlibOf(customers).substr(0, 30000)) +
                           RecordOf("Party.DB", party) + RecordOf("Sched.DB", "plain text");
  const CommandOutcome plain = Extract(file);
  EXPECT_EQ(plain.code, fardel::kExitFailed);
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB"}));

  fs::remove_all(folder.Path("box"));
  fardel::ExtractOptions keep;
  keep.keep_partial = true;
  const CommandOutcome kept = Extract(file, keep);
  EXPECT_EQ(kept.code, fardel::kExitFailed);
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB",
                                                    "target/Cust.DB.partial",
                                                    "target/Party.DB.partial"}));
  const std::string part = folder.Read("box/target/Cust.DB.partial");
  EXPECT_FALSE(part.empty());
  EXPECT_LT(part.size(), customers.size());
  EXPECT_EQ(customers.compare(0, part.size(), part), 0);
  EXPECT_EQ(folder.Read("box/target/Party.DB.partial"), TableLikeBytes(20000, 2));
  EXPECT_NE(kept.err.find("(Cust.DB): zlib stream is cut short; the " + std::to_string(part.size()) +
                          " bytes inflated before the damage are kept as " +
                          TargetFile("Cust.DB.partial") + ", an incomplete file\n"),
            std::string::npos)
      << kept.err;
  EXPECT_NE(kept.err.find("(Party.DB): Adler-32 does not match the content; its 20000 bytes are "
                          "kept as " + TargetFile("Party.DB.partial") + ", which may be wrong "
                          "anywhere\n"),
            std::string::npos)
      << kept.err;
  EXPECT_NE(kept.err.find("(Sched.DB): data is not a zlib stream; reading stops here; not "
                          "extracted\n"),
            std::string::npos)
      << kept.err;
  EXPECT_NE(kept.out.find("1 file extracted, 3 records not extracted"), std::string::npos)
      << kept.out;
}

// A length damaged in the middle of the file is named at its own record,
// with where it ends and where the record's stream does, rather than
// reading what follows it as a record of binary bytes.
TEST_F(ReadCommands, AnImplausibleLengthIsToldAtItsRecord) {
  const std::string first = RecordOf("Co.DB", ZlibOf("companies"));
  const std::string customers = ZlibOf(TableLikeBytes(5000, 1));
  const std::string rest = RecordOf("Party.DB", ZlibOf(RandomBytes(4000, 3))) +
                           RecordOf("Sched.DB", ZlibOf(RandomBytes(4000, 6)));
  const uint64_t data_at = first.size() + 4 + sizeof "Cust.DB";
  const struct {
    const char* what;
    int64_t change;
    std::string said;
  } cases[] = {
      {"longer", 300,
       "bytes follow the end of the zlib stream; the length " +
           std::to_string(customers.size() + 300) +
           " is implausible: no record's header follows where it ends, at offset " +
           std::to_string(data_at + customers.size() + 300) + "; its zlib stream ends at offset " +
           std::to_string(data_at + customers.size()) + "; reading stops here\n"},
      {"shorter", -300,
       "zlib stream is cut short; the length " + std::to_string(customers.size() - 300) +
           " is implausible: no record's header follows where it ends, at offset " +
           std::to_string(data_at + customers.size() - 300) + "; reading stops here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file =
        first + RecordClaiming("Cust.DB", customers,
                               static_cast<uint32_t>(static_cast<int64_t>(customers.size()) + c.change)) +
        rest;
    const std::string line = Prefix() + "record 1 at offset " + std::to_string(first.size()) +
                             " (Cust.DB): " + c.said;
    const CommandOutcome verify = Verify(file);
    EXPECT_EQ(verify.code, fardel::kExitFailed);
    EXPECT_EQ(verify.err, line);
    EXPECT_NE(verify.out.find("BAD, 1 problem\n"), std::string::npos) << verify.out;
    const CommandOutcome list = List(file);
    EXPECT_EQ(list.err, line);
    EXPECT_NE(list.out.find("2 records: "), std::string::npos) << list.out;
    const CommandOutcome extract = ExtractAfresh(file, false);
    EXPECT_EQ(LineCount(extract.err), 1u) << extract.err;
    EXPECT_NE(extract.err.find("is implausible"), std::string::npos) << extract.err;
  }
}

#ifndef _WIN32
// A file size limit makes the writes of extract fail as a full disk does,
// without a disk to fill: the reason must reach the user.
TEST_F(ReadCommands, ARecordThatCannotBeWrittenIsReportedWithTheReason) {
  const std::string file = RecordOf("Cust.DB", ZlibOf(std::string(4 << 20, 'c'))) +
                           RecordOf("Co.DB", ZlibOf("companies"));
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 1 << 20;
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const CommandOutcome outcome = Extract(file);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_TRUE(Names(outcome.err, 0) && !Names(outcome.err, 1)) << outcome.err;
  EXPECT_NE(outcome.err.find(std::string("failed: ") + strerror(EFBIG) + "; not extracted"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB"}));
}
#endif

// Standard output that takes nothing, as a full disk would.
class RefusingBuffer : public std::streambuf {
 protected:
  int overflow(int) override { return traits_type::eof(); }
};

TEST_F(ReadCommands, OutputThatCannotBeWrittenIsAFailure) {
  const std::string file = RecordOf("Co.DB", ZlibOf("companies"));
  folder.Write("in.dat", file);
  folder.MakeFolder("box/target");
  fardel::Platform& os = fardel::NativePlatform();
  const struct {
    const char* what;
    std::function<int(std::ostream& out, std::ostream& err)> run;
  } cases[] = {
      {"list", [&](std::ostream& out, std::ostream& err) {
         return fardel::ListCommand(folder.Path("in.dat"), os, out, err);
       }},
      {"verify", [&](std::ostream& out, std::ostream& err) {
         return fardel::VerifyCommand(folder.Path("in.dat"), os, out, err);
       }},
      {"extract", [&](std::ostream& out, std::ostream& err) {
         return fardel::ExtractCommand(folder.Path("in.dat"), Target(), {}, os, out, err);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(c.run(out, err), fardel::kExitFailed);
    EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace fardel_test
