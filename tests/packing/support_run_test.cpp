/*
 * These tests drive RunSupportFile over a TestFolder: they write a Velmora.Ini and table files,
 * run once, then parse SupportFile.dat with ParseSupportFile and Inflate and check the RunReport
 * and the EventLog. The SupportRun fixture holds one folder and one log and runs with default
 * options on the native platform. Tests that need a jobs count or a different platform call
 * RunSupportFile directly with a fresh log. Small ForwardingPlatform and OutputWatch subclasses
 * wrap the native platform to add a listing entry, misreport a stamp size, fail reads of temporary
 * files or refuse opens. Tests for one platform come last, under _WIN32 or its else branch.
 */
#include "support_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>

#include "event_log.h"
#include "forwarding_platform.h"
#include "output_watch.h"
#include "platform.h"
#include "run_texts.h"
#include "support_file_parser.h"
#include "test_data.h"
#include "test_folder.h"
#include "user_texts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#endif

namespace fardel_test {
namespace {

using fardel::RunOutcome;
using fardel::RunReport;

// The eight bytes the test below expects as the whole data of an empty table file's record.
const std::string kEmptyStream("\x78\xDA\x03\x00\x00\x00\x00\x01", 8);

// A run that packed every table file it took: nothing missing, nothing to
// tell, and an end that made the support file.
void ExpectCleanRun(const RunReport& report, const EventLog& log) {
  // gtest evaluates a streamed failure message only when the expectation fails, so front() is
  // called only on a vector that is not empty.
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(report.missing.empty()) << report.missing.front().name << " missing";
  EXPECT_TRUE(log.messages.empty()) << log.messages.front();
  EXPECT_TRUE(EndedWithTheSupportFile(log));
}

// The user's note on table files that got no record.
std::string MissingNote(const std::vector<std::string>& lines) {
  // Builds the exact note: the heading, then a newline before each line, then a blank line and
  // kMissingStep. With the single line X it gives "...upload file:\n\nX\n\n" followed by the step.
  std::string note = "These files could not be packed and are missing from the upload file:\n";
  for (const std::string& line : lines) note += "\n" + line;
  return note + "\n\n" + kMissingStep;
}

// Keeps the name of each file packed and the description on show while it
// was packed.
class DescriptionSpy final : public EventLog {
 public:
  // Pairs each packed file with the description logged last before it, or with "" if none has been
  // logged yet.
  void FilePacked(const fardel::PackedFile& file) override {
    EventLog::FilePacked(file);
    packed.push_back({file.name, descriptions.empty() ? "" : descriptions.back()});
  }

  std::vector<std::pair<std::string, std::string>> packed;  // name, description
};

class SupportRun : public ::testing::Test {
 protected:
  // Both helpers write into the fixture's log and use default options and the native platform.
  RunReport Run() { return RunIn(folder.Path()); }
  RunReport RunIn(const std::string& chosen) {
    return fardel::RunSupportFile(chosen, {}, log, fardel::NativePlatform());
  }
  // Re-reads and re-parses SupportFile.dat on every call, so it always reflects the latest run.
  std::vector<Record> Records() { return ParseSupportFile(folder.Read("SupportFile.dat")); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Record& r : Records()) names.push_back(r.name);
    return names;
  }

  TestFolder folder;
  EventLog log;
};

// The 18 bytes are a 4-byte length field (8, the size of kEmptyStream, low byte first), the 6
// bytes of "Co.DB" with its terminating NUL, and the 8 bytes of kEmptyStream.
TEST_F(SupportRun, OnlyAnEmptyCoDbGivesTheEighteenByteFile) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "");
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(folder.Read("SupportFile.dat"),
            std::string("\x08\x00\x00\x00", 4) + std::string("Co.DB\0", 6) + kEmptyStream);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(SupportRun, RecordsFollowTheTableOrderAndHoldEachFile) {
  folder.WriteIni("Data");
  // Written in an order unlike the table list.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Sched.DB", TableLikeBytes(30000, 1)}, {"Cust.DB", TableLikeBytes(5000, 2)},
      {"Co.DB", TableLikeBytes(7000, 3)},     {"OrdSent.PX", RandomBytes(40000, 4)},
      {"Option.DB", "x"},
  };
  // Written in the vector's order, so the record order below cannot come from the order of
  // writing.
  for (const auto& f : files) folder.Write("Data/" + f.first, f.second);

  const RunReport report = Run();
  ExpectCleanRun(report, log);
  EXPECT_EQ(report.records, 5u);
  // Records follow the table list, not the order of writing or of the folder listing.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Co.DB", "Cust.DB", "Option.DB", "OrdSent.PX",
                                               "Sched.DB"}));
  for (const Record& r : Records()) {
    for (const auto& f : files) {
      if (f.first == r.name) {
        // EXPECT_TRUE keeps a mismatch from printing up to 40000 bytes of each operand; only the
        // name is shown.
        EXPECT_TRUE(Inflate(r.data) == f.second) << r.name;
      }
    }
  }
  // bytes is the size of the support file written, while bytes_read is the sum of the table files'
  // sizes: 30000 + 5000 + 7000 + 40000 + 1 = 82001.
  EXPECT_EQ(report.bytes, folder.Read("SupportFile.dat").size());
  // The report carries the bytes of the table files packed.
  EXPECT_EQ(report.bytes_read, 30000u + 5000u + 7000u + 40000u + 1u);
}

TEST_F(SupportRun, EachOfTheSixteenTablesHasItsPlaceAndItsDescription) {
  folder.WriteIni("Data");
  // Written last table first, so that the order of writing is no help.
  for (int t = 15; t >= 0; --t)
    folder.Write(std::string("Data/") + kTableTexts[t].base_name + ".DB", kTableTexts[t].base_name);
  std::vector<std::pair<std::string, std::string>> expected;
  for (const TableText& table : kTableTexts)
    expected.push_back({std::string(table.base_name) + ".DB", table.description});

  // Both runs use the same folder; the second replaces the support file made by the first.
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    DescriptionSpy fresh;
    const RunReport report =
        fardel::RunSupportFile(folder.Path(), {jobs}, fresh, fardel::NativePlatform());
    ExpectCleanRun(report, fresh);
    // Even with three jobs, the files are reported in table order, each with its own table's
    // description on show.
    EXPECT_EQ(fresh.packed, expected);
    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 16u);
    for (size_t t = 0; t < 16; ++t) {
      EXPECT_EQ(records[t].name, expected[t].first);
      EXPECT_EQ(Inflate(records[t].data), kTableTexts[t].base_name) << expected[t].first;
    }
  }
}

TEST_F(SupportRun, FilesOfOneTableEachGetTheirOwnContent) {
  folder.WriteIni("Data");
  // The large first file must not leak into the small second one.
  folder.Write("Data/Cust.DB", RandomBytes(60000, 7));
  folder.Write("Data/Cust.PX", "index");
  std::map<std::string, std::string> contents;
  Run();
  for (const Record& r : Records()) contents[r.name] = Inflate(r.data);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents["Cust.PX"], "index");
  EXPECT_EQ(contents["Cust.DB"], RandomBytes(60000, 7));
}

TEST_F(SupportRun, TakesOnlyTheFilesOfEachTable) {
  folder.WriteIni("Data");
  for (const char* name : {"Co.DB", "Co", "CoLink.DB", "Cust.DB", "cust.px", "Custom.DB",
                           "Co_old.DB", "Sched.DB.bak"})
    folder.Write(std::string("Data/") + name, name);
  // A folder whose name fits a table must not be taken as a table file.
  folder.MakeFolder("Data/Cust.OLD");

  ExpectCleanRun(Run(), log);
  std::vector<std::string> names = Names();
  // Co.DB and Co before CoLink; the listing's order within a table is kept.
  ASSERT_EQ(names.size(), 6u);
  // Positions 0–1 hold Co's two files and 3–4 hold Cust's, each pair in listing order, which
  // differs between systems; sorting each pair lets the test ignore that order.
  std::sort(names.begin(), names.begin() + 2);
  std::sort(names.begin() + 3, names.begin() + 5);
  EXPECT_EQ(names, (std::vector<std::string>{"Co", "Co.DB", "CoLink.DB", "Cust.DB", "cust.px",
                                             "Sched.DB.bak"}));
}

// Lists one file more than the database folder holds.
class ExtraEntryPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit ExtraEntryPlatform(const std::string& name)
      : ForwardingPlatform(fardel::NativePlatform()), name_(name) {}
  bool ListFolder(const fardel::Folder* folder, std::vector<fardel::DirEntry>* entries,
                  std::string* error) override {
    // A failed listing is passed through as it stands; only a successful one gets the extra entry.
    if (!inner().ListFolder(folder, entries, error)) return false;
    // The added name is never written to disk, so any result for it comes from its name alone.
    entries->push_back({name_, true, false, false});
    return true;
  }

 private:
  const std::string name_;
};

TEST_F(SupportRun, TableFileNamesOfUpTo255BytesAreStored) {
  // "Co." plus 252 characters makes 255 bytes, the longest name allowed; too_long is 256 bytes.
  const std::string longest = "Co." + std::string(252, 'n');
  const std::string too_long = "Co." + std::string(253, 'n');
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "customers");
#ifndef _WIN32
  // Windows holds no path that long in the test's folder.
  folder.Write("Data/" + longest, "longest");
#endif
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    // The 256-byte name exists only in the listing, so its note must come from the length check,
    // not from a failed open.
    ExtraEntryPlatform platform(too_long);
    EventLog fresh;
    const RunReport report = fardel::RunSupportFile(folder.Path(), {jobs}, fresh, platform);
    EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_EQ(fresh.messages[0],
              MissingNote({too_long + " has a name longer than 255 bytes"}));
    std::map<std::string, std::string> stored;
    for (const Record& r : Records()) stored[r.name] = Inflate(r.data);
#ifndef _WIN32
    EXPECT_EQ(stored[longest], "longest");
    EXPECT_EQ(stored.size(), 2u);
#else
    EXPECT_EQ(stored.size(), 1u);
#endif
    EXPECT_EQ(stored["Cust.DB"], "customers");
  }
}

// Gives the packer a chosen length for the temporary file of the first
// table file, and keeps what is first written to the support file.
class ReportedLengthPlatform final : public OutputWatch {
 public:
  // The length the packer is told, from the temporary file's real one.
  using Length = std::function<uint64_t(uint64_t real)>;
  explicit ReportedLengthPlatform(Length length)
      : OutputWatch(fardel::NativePlatform()), length_(std::move(length)) {}
  // A failed inner stamp is returned unchanged and is not counted.
  bool Stamp(fardel::File* file, fardel::FileStamp* stamp, std::string* error) override {
    if (!inner().Stamp(file, stamp, error)) return false;
    // The settings file is stamped as it is read; with one thread the table
    // file is stamped twice (as it is opened and once it is read), then its
    // temporary file is measured.
    if (++calls_ == 4) stamp->size = length_(stamp->size);
    return true;
  }
  void OutputWritten(const void* data, size_t size) override {
    // Keeps only the bytes of the first OutputWritten call, which here is the length field of the
    // first record.
    if (first_write.empty()) first_write.assign(static_cast<const char*>(data), size);
  }

  std::string first_write;

 private:
  const Length length_;
  int calls_ = 0;
};

TEST_F(SupportRun, CompressedFormsBeyondTheLengthFieldAreMissing) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  folder.Write("Data/Cust.DB", "customers");
  {
    // The largest length the field holds is written as it stands; the copy
    // then finds the temporary file shorter and the run is abandoned.
    ReportedLengthPlatform platform([](uint64_t) { return uint64_t{0xFFFFFFFF}; });
    EventLog fresh;
    const RunReport report = fardel::RunSupportFile(folder.Path(), {}, fresh, platform);
    // The length is written as reported, so the four bytes are all 0xFF.
    EXPECT_EQ(platform.first_write, "\xFF\xFF\xFF\xFF");
    // No file is reported missing: the run is abandoned instead.
    EXPECT_TRUE(report.missing.empty());
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  }
  // 1 << 32 = 4294967296, one past the field's largest value, so Co.DB is left out as too large
  // and the run goes on with Cust.DB.
  ReportedLengthPlatform platform([](uint64_t) { return uint64_t{1} << 32; });
  EventLog fresh;
  const RunReport report = fardel::RunSupportFile(folder.Path(), {}, fresh, platform);
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  ASSERT_EQ(fresh.messages.size(), 1u);
  EXPECT_EQ(fresh.messages[0],
            MissingNote({"Co.DB is too large: its compressed form exceeds 4 GiB"}));
  // The first bytes written now start Cust.DB's record, so nothing of Co.DB reached the output.
  EXPECT_EQ(platform.first_write, std::string("\x11\x00\x00\x00", 4));  // Cust.DB's record
  EXPECT_EQ(Names(), std::vector<std::string>{"Cust.DB"});
}

// A temporary file that reads back shorter than it was measured, by a byte
// or by all it holds, gives no record: the run is abandoned, and neither a
// support file nor its part is left.
TEST_F(SupportRun, ATemporaryFileShorterThanMeasuredIsNeverWritten) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  folder.Write("Data/Cust.DB", "customers");
  // Reported one byte longer and 65536 bytes longer than the real size; both must end the run the
  // same way.
  const ReportedLengthPlatform::Length longer[] = {
      [](uint64_t real) { return real + 1; },
      [](uint64_t real) { return real + 65536; },
  };
  for (const auto& length : longer) {
    ReportedLengthPlatform platform(length);
    EventLog fresh;
    const RunReport report = fardel::RunSupportFile(folder.Path(), {}, fresh, platform);
    EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_NE(fresh.messages[0].find("Reading the temporary file back failed"),
              std::string::npos)
        << fresh.messages[0];
    // Neither the support file nor its part is left behind.
    EXPECT_FALSE(folder.Exists("SupportFile.dat"));
    EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

// Fails each read of the run's temporary files back, with EIO.
class TempReadFailing final : public fardel::ForwardingPlatform {
 public:
  TempReadFailing() : ForwardingPlatform(fardel::NativePlatform()) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    fardel::File* file = inner().Open(what, at, why, error);
    // Only handles opened for kReadListed whose names contain "Qor" are failed, as the run's
    // temporary files are named; Co.DB's opens pass through.
    if (file && what == fardel::OpenFor::kReadListed && at.name.find("Qor") != std::string::npos)
      temps_.push_back(file);
    return file;
  }
  bool Read(fardel::File* file, void* data, size_t size, size_t* got,
            std::string* error) override {
    // Handles not in temps_ read normally.
    if (std::find(temps_.begin(), temps_.end(), file) == temps_.end())
      return inner().Read(file, data, size, got, error);
    *got = 0;
    *error = inner().ErrnoText(EIO);
    return false;
  }
  bool Close(fardel::File* file, std::string* error) override {
    // A closed handle is dropped so that a later file given the same pointer value is not taken
    // for a temporary one.
    temps_.erase(std::remove(temps_.begin(), temps_.end(), file), temps_.end());
    return inner().Close(file, error);
  }

 private:
  std::vector<fardel::File*> temps_;  // one job: the run's own thread alone
};

// A temporary file that cannot be read back is said so with the system's
// own words for why.
TEST_F(SupportRun, ATemporaryFileThatCannotBeReadBackIsToldWithItsCause) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  TempReadFailing platform;
  EventLog fresh;
  const RunReport report = fardel::RunSupportFile(folder.Path(), {}, fresh, platform);
  EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  ASSERT_EQ(fresh.messages.size(), 1u);
  EXPECT_NE(fresh.messages[0].find("Reading the temporary file back failed"), std::string::npos)
      << fresh.messages[0];
  // The message carries the system's own text for EIO, the same text the platform gives for that
  // error number.
  EXPECT_NE(fresh.messages[0].find(platform.ErrnoText(EIO)), std::string::npos)
      << fresh.messages[0];
  EXPECT_FALSE(folder.Exists("SupportFile.dat"));
}

TEST_F(SupportRun, DatabaseFolderForms) {
  const struct {
    const char* what;
    std::string value;
    std::string folder;  // under the chosen folder
    bool absolute;       // value is taken under the chosen folder's full path
  } cases[] = {
      {"relative", "Data", "Data", false},
      {"relative with a trailing backslash", "Data\\", "Data", false},
      {"nested, written with backslashes", "Velmora\\Data", "Velmora/Data", false},
      {"the chosen folder itself", ".", "", false},
      {"absolute", "Abs", "Abs", true},
      {"cut to 149 characters", std::string(149, 'd') + "IGNORED", std::string(149, 'd'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder chosen;
    // For an absolute value, the ini line is the full path of the folder under the chosen one.
    chosen.WriteIni(c.absolute ? chosen.Path(c.value) : c.value);
    // An empty folder means Party.DB lies directly in the chosen folder, as the "." case needs.
    chosen.Write((c.folder.empty() ? "" : c.folder + "/") + "Party.DB", c.what);
    EventLog fresh;
    const RunReport report =
        fardel::RunSupportFile(chosen.Path(), {}, fresh, fardel::NativePlatform());
    ExpectCleanRun(report, fresh);
    const std::vector<Record> records = ParseSupportFile(chosen.Read("SupportFile.dat"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Party.DB");
    EXPECT_EQ(Inflate(records[0].data), c.what);
  }
}

TEST_F(SupportRun, FolderThatFailsTheChecksGetsItsMessageAndNothingElse) {
  const struct {
    const char* what;
    const char* ini;  // null: no Velmora.Ini at all
    const char* message;
  } cases[] = {
      {"no Velmora.Ini", nullptr, kNoVelmoraText},
      {"no Qor section", "[Settings]\r\nDatabase=Data\r\n", kNoDatabaseText},
      {"no Database key", "[Qor]\r\nUser=Admin\r\n", kNoDatabaseText},
      {"blank Database value", "[Qor]\r\nDatabase=  \r\n", kNoDatabaseText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder chosen;
    if (c.ini) chosen.Write("Velmora.Ini", c.ini);
    // A table file is present, so each message comes from the ini check and not from a lack of
    // data.
    chosen.Write("Data/Co.DB", "data");
    EventLog fresh;
    fardel::RunSupportFile(chosen.Path(), {}, fresh, fardel::NativePlatform());
    ASSERT_EQ(fresh.messages.size(), 1u);
    EXPECT_EQ(fresh.messages[0], c.message);
    EXPECT_EQ(fresh.events, std::vector<std::string>{"ended with a message"});
    EXPECT_FALSE(chosen.Exists("SupportFile.dat"));
    // A failed check leaves neither a support file nor a temporary file.
    EXPECT_TRUE(chosen.TempFiles().empty());
  }
}

TEST_F(SupportRun, VelmoraIniThatIsAFolderDoesNotCount) {
  // A folder named Velmora.Ini gives the same message as no file at all.
  folder.MakeFolder("Velmora.Ini");
  Run();
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], kNoVelmoraText);
}

// Every table is started in turn, even one with no file to pack.
TEST_F(SupportRun, RunGoesThroughEveryTableToItsEnd) {
  folder.WriteIni("Data");
  folder.Write("Data/Sched.DB", "schedules");
  const RunReport report = Run();
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Names(), std::vector<std::string>{"Sched.DB"});

  std::vector<std::string> expected_descriptions;
  for (const TableText& table : kTableTexts) expected_descriptions.push_back(table.description);
  // Every table's description is logged, even though only Sched has a file.
  EXPECT_EQ(log.descriptions, expected_descriptions);
  EXPECT_EQ(log.chosen_folder, folder.Path());
  EXPECT_TRUE(EndedWithTheSupportFile(log));
  EXPECT_TRUE(log.messages.empty());
  // The expected events are the start, the listing, one event per table in table order, the one
  // packed file, then the end.
  std::vector<std::string> expected = {"started in " + folder.Path(), "listed"};
  for (size_t t = 0; t < fardel::kTableCount; ++t)
    expected.push_back("table " + std::to_string(t) + " " + kTableTexts[t].description);
  expected.push_back("packed Sched.DB");
  expected.push_back("ended");
  EXPECT_EQ(log.events, expected);
}

TEST_F(SupportRun, LeavesNoTemporaryFile) {
  // "." makes the chosen folder itself the database folder.
  folder.WriteIni(".");
  folder.Write("Co.DB", "x");
  folder.Write("Sched.PX", "y");
  Run();
  EXPECT_TRUE(folder.TempFiles().empty());
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(SupportRun, ExistingTemporaryFileIsNotTouched) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "x");
  // Fill a few names the temporary file could take.
  for (int i = 1; i < 4; ++i) {
    char name[16];
    // Makes Qor0001.TMP, Qor0002.TMP and Qor0003.TMP; the run must pick another name and leave
    // these as they are.
    snprintf(name, sizeof name, "Qor%04X.TMP", i);
    folder.Write(name, "keep");
  }
  const std::vector<std::string> before = folder.TempFiles();
  Run();
  EXPECT_EQ(folder.TempFiles(), before);
  for (const std::string& name : before) EXPECT_EQ(folder.Read(name), "keep");
}

TEST_F(SupportRun, SecondRunReplacesTheFirstFile) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", TableLikeBytes(50000, 9));
  Run();
  // The second file is far smaller; a single record holding "small" shows that nothing of the
  // first file is left.
  folder.Write("Data/Co.DB", "small");
  Run();
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "small");
}

TEST_F(SupportRun, OutputThatCannotBeCreatedIsReportedBeforePackingStarts) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "x");
  folder.MakeFolder("SupportFile.dat");  // a folder stands where the file must go
  const RunReport report = Run();
  EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(folder.Path("SupportFile.dat")), std::string::npos)
      << log.messages[0];
  // The end event records an outcome that made no support file.
  EXPECT_FALSE(fardel::MadeSupportFile(log.ended.outcome));
  // The only event is the end, so the output failure was found before the run logged its start.
  EXPECT_EQ(log.events, std::vector<std::string>{"ended with a message"});
}

// Refuses to open the table files named, each for its cause.
class RefusingPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit RefusingPlatform(std::map<std::string, fardel::OpenFailure> refused)
      : ForwardingPlatform(fardel::NativePlatform()), refused_(std::move(refused)) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    // Only opens for kReadListed can be refused; every other open passes through.
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    const auto found = refused_.find(at.name);
    if (found == refused_.end()) return inner().Open(what, at, why, error);
    *why = found->second;
    *error = found->second == fardel::OpenFailure::kInUse    ? "in use"
             : found->second == fardel::OpenFailure::kDenied ? "Permission denied"
                                                             : "Input/output error";
    return nullptr;
  }

 private:
  const std::map<std::string, fardel::OpenFailure> refused_;
};

// The window's note on missing files gives a step for each cause it has,
// and only for those: closing Velmora for a file in use, asking for the
// right to read for a file the user may not read.
TEST_F(SupportRun, TheMissingFilesNoteHasAStepForEachCause) {
  using fardel::OpenFailure;
  const struct {
    const char* what;
    std::map<std::string, OpenFailure> refused;
    std::vector<std::string> lines;
    std::string steps;
  } cases[] = {
      {"in use", {{"Co.DB", OpenFailure::kInUse}}, {"Co.DB could not be opened: in use"},
       std::string(kInUseStep) + "\n\n" + kMissingStep},
      {"not permitted", {{"Co.DB", OpenFailure::kDenied}},
       {"Co.DB could not be opened: Permission denied"},
       std::string(kNotPermittedStep) + "\n\n" + kMissingStep},
      {"both", {{"Co.DB", OpenFailure::kDenied}, {"Cust.DB", OpenFailure::kInUse}},
       {"Co.DB could not be opened: Permission denied", "Cust.DB could not be opened: in use"},
       std::string(kInUseStep) + "\n\n" + kNotPermittedStep + "\n\n" + kMissingStep},
      {"another cause", {{"Co.DB", OpenFailure::kOther}},
       {"Co.DB could not be opened: Input/output error"}, kMissingStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder chosen;
    chosen.WriteIni("Data");
    // Sched.DB is never refused, so every run still completes with some records.
    for (const char* name : {"Co.DB", "Cust.DB", "Sched.DB"}) chosen.Write("Data/" + std::string(name), name);
    RefusingPlatform platform(c.refused);
    EventLog fresh;
    EXPECT_EQ(fardel::RunSupportFile(chosen.Path(), {}, fresh, platform).outcome,
              RunOutcome::kCompletedWithMissing);
    std::string listed;
    for (const std::string& line : c.lines) listed += "\n" + line;
    EXPECT_EQ(fresh.messages, std::vector<std::string>{
                                  "These files could not be packed and are missing from the "
                                  "upload file:\n" + listed + "\n\n" + c.steps});
  }
}

// Up to ten missing files are named a line each; more are named a line for
// each cause, every file of it, never "and so many more".
TEST_F(SupportRun, ManyMissingFilesAreNamedALineForEachCause) {
  std::map<std::string, fardel::OpenFailure> refused;
  std::string in_use, denied;
  // Twelve files, more than ten: files at even positions are refused as denied, those at odd
  // positions as in use.
  for (size_t t = 0; t < 12; ++t) {
    const std::string name = std::string(kTableTexts[t].base_name) + ".DB";
    folder.Write("Data/" + name, name);
    const bool odd = t % 2 == 1;
    refused[name] = odd ? fardel::OpenFailure::kInUse : fardel::OpenFailure::kDenied;
    std::string& names = odd ? in_use : denied;
    // Builds each cause's expected list, with names in table order separated by ", ".
    names += (names.empty() ? "" : ", ") + name;
  }
  folder.WriteIni("Data");
  RefusingPlatform platform(refused);
  EventLog fresh;
  EXPECT_EQ(fardel::RunSupportFile(folder.Path(), {}, fresh, platform).outcome,
            RunOutcome::kCompletedWithMissing);
  EXPECT_EQ(fresh.messages,
            std::vector<std::string>{
                "These files could not be packed and are missing from the upload file:\n"
                "\nCould not be opened: Permission denied: " + denied +
                "\nCould not be opened: in use: " + in_use + "\n\n" + kInUseStep + "\n\n" +
                kNotPermittedStep + "\n\n" + kMissingStep});
}

// The files that changed while they were packed are all named too: a line
// each up to ten, then ten to a line, in paragraphs of at most ten lines,
// which the window's message box shows whole.
TEST(ChangedFilesNote, NamesEveryFileInParagraphsOfAtMostTenLines) {
  // Counts 1 and 10 fit a line each; 11 and 101 go ten to a line. For example, 101 names make 11
  // lines, more than ten, so they must be split into at least two paragraphs.
  for (const size_t count : {size_t{1}, size_t{10}, size_t{11}, size_t{101}}) {
    SCOPED_TRACE(count);
    fardel::RunReport report;
    for (size_t i = 0; i < count; ++i) report.changed.push_back("F" + std::to_string(i) + ".DB");
    const std::vector<std::string> notes = fardel::OtherNotes(report);
    ASSERT_EQ(notes.size(), 1u);
    const std::string& note = notes[0];
    // The last name must also be followed by a newline, so it is not cut off at the note's end.
    for (const std::string& name : report.changed)
      EXPECT_NE(note.find(name + (name == report.changed.back() ? "\n" : "")), std::string::npos)
          << name;
    EXPECT_EQ(note.find("more"), std::string::npos);
    size_t longest = 0, lines = 0, names_on_a_line = 0;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = note.find('\n', start);
      const std::string line = note.substr(start, end - start);
      // lines counts the non-empty lines in a row and is reset by a blank line, so longest ends as
      // the size of the longest paragraph.
      lines = line.empty() ? 0 : lines + 1;
      longest = std::max(longest, lines);
      // Lines that start with "F" hold names; the number of names on a line is its commas plus
      // one.
      if (line.rfind("F", 0) == 0)
        names_on_a_line = std::max<size_t>(
            names_on_a_line, std::count(line.begin(), line.end(), ',') + 1);
    }
    EXPECT_LE(longest, 10u);
    EXPECT_EQ(names_on_a_line, count <= 10 ? 1u : 10u);
  }
}

#ifdef _WIN32
void SetAttributes(const std::string& path, DWORD attributes) {
  // An ASSERT in a void helper returns only from the helper; the test goes on.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

TEST_F(SupportRun, WindowsSkipsHiddenAndSystemFilesButTakesReadOnlyOnes) {
  folder.WriteIni("Data");
  for (const char* name : {"Cust.DB", "Cust.BAK", "Cust.SYS", "Cust.RO"})
    folder.Write(std::string("Data/") + name, name);
  SetAttributes(folder.Path("Data/Cust.BAK"), FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder.Path("Data/Cust.SYS"), FILE_ATTRIBUTE_SYSTEM);
  SetAttributes(folder.Path("Data/Cust.RO"), FILE_ATTRIBUTE_READONLY);
  ExpectCleanRun(Run(), log);
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Cust.DB", "Cust.RO"}));
  // Clears the read-only flag again, as Windows refuses to delete a read-only file when the folder
  // is removed.
  SetAttributes(folder.Path("Data/Cust.RO"), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SupportRun, WindowsTemporaryFileHasTheSystemsName) {
  // The first table's temporary file is visible while its first file packs.
  class Spy final : public EventLog {
   public:
    explicit Spy(const TestFolder& f) : folder(f) {}
    // Takes the list of temporary files at the moment the only file is packed.
    void FilePacked(const fardel::PackedFile&) override { seen = folder.TempFiles(); }
    const TestFolder& folder;
    std::vector<std::string> seen;
  } spy(folder);
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "x");
  fardel::RunSupportFile(folder.Path(), {}, spy, fardel::NativePlatform());
  EXPECT_TRUE(spy.messages.empty());
  ASSERT_EQ(spy.seen.size(), 1u);  // "Qor", the number in hexadecimal, ".TMP"
  // The temporary file has gone by the end of the run.
  EXPECT_TRUE(folder.TempFiles().empty());
}

TEST_F(SupportRun, WindowsFileHeldOpenByVelmoraIsReportedMissing) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "held");
  folder.Write("Data/Cust.PX", "free");
  // A share mode of 0 holds Cust.DB, as Velmora would hold it, for the whole run.
  const HANDLE held = CreateFileA(folder.Path("Data/Cust.DB").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunReport report = Run();
  // Closed before the checks, so the file is no longer held when the folder is read or removed.
  CloseHandle(held);
  EXPECT_EQ(report.outcome, RunOutcome::kCompletedWithMissing);
  EXPECT_EQ(Names(), std::vector<std::string>{"Cust.PX"});
  ASSERT_EQ(report.missing.size(), 1u);
  EXPECT_EQ(report.missing[0].name, "Cust.DB");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("Cust.DB"), std::string::npos);
  EXPECT_NE(log.messages[0].find(kMissingStep), std::string::npos);
  EXPECT_TRUE(EndedWithTheSupportFile(log));
}

TEST_F(SupportRun, WindowsDriveRootAsTheChosenFolder) {
  // tools/wine-run.sh maps drive R: to a folder of its own for this test.
  const char* root = "R:\\";
  // The test is skipped when no drive R: exists.
  if (GetFileAttributesA(root) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive R:";
  // Removes any output left by an earlier run of this test on the same drive.
  DeleteFileA("R:\\SupportFile.dat");
  // Writes the Database key of the [Qor] section into R:\Velmora.Ini.
  WritePrivateProfileStringA("Qor", "Database", "R:\\Data", "R:\\Velmora.Ini");
  CreateDirectoryA("R:\\Data", nullptr);
  FILE* table = fopen("R:\\Data\\Sched.DB", "wb");
  ASSERT_TRUE(table);
  fputs("sched", table);
  fclose(table);
  const RunReport report = RunIn(root);
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  // The expected path has two backslashes between "R:" and the file name.
  EXPECT_EQ(report.output_path, "R:\\\\SupportFile.dat");
  EXPECT_EQ(log.chosen_folder, root);
  FILE* out = fopen("R:\\SupportFile.dat", "rb");
  ASSERT_TRUE(out);
  // 64 bytes are plenty for a file with a single record of "sched"; the string is cut to what
  // fread returns.
  std::string bytes(64, '\0');
  bytes.resize(fread(&bytes[0], 1, bytes.size(), out));
  fclose(out);
  const std::vector<Record> records = ParseSupportFile(bytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Inflate(records[0].data), "sched");
}
#else
TEST_F(SupportRun, PosixSkipsWhatIsNotARegularFile) {
  folder.WriteIni("Data");
  folder.Write("Data/Cust.DB", "x");
  // A link that leads nowhere, and a folder, both fit the Cust table by name; neither is packed.
  fs::create_symlink(folder.Path("Data/Nowhere"), folder.Path("Data/Cust.LNK"));
  folder.MakeFolder("Data/Cust.DIR");
  ExpectCleanRun(Run(), log);
  EXPECT_EQ(Names(), std::vector<std::string>{"Cust.DB"});
}

// A table file reached through a symbolic link, or a chain of them, is
// packed with the content of the file it leads to; one that leads to a
// folder is not a file.
TEST_F(SupportRun, PosixPacksTableFilesReachedThroughLinks) {
  folder.WriteIni("Data");
  // Makes sure the database folder exists before links are placed in it.
  folder.MakeFolder("Data");
  TestFolder elsewhere;
  elsewhere.Write("customers", "customers");
  elsewhere.Write("schedule", "schedule");
  elsewhere.MakeFolder("folder");
  // Cust.DB is a direct link, Sched.DB leads through a chain of two links, and Co.DB leads to a
  // folder.
  fs::create_symlink(elsewhere.Path("customers"), folder.Path("Data/Cust.DB"));
  fs::create_symlink(elsewhere.Path("schedule"), elsewhere.Path("link"));
  fs::create_symlink(elsewhere.Path("link"), folder.Path("Data/Sched.DB"));
  fs::create_symlink(elsewhere.Path("folder"), folder.Path("Data/Co.DB"));
  ExpectCleanRun(Run(), log);
  std::map<std::string, std::string> stored;
  for (const Record& r : Records()) stored[r.name] = Inflate(r.data);
  // Co.DB, which leads to a folder, gives no record and, by ExpectCleanRun, is not reported
  // missing either.
  EXPECT_EQ(stored, (std::map<std::string, std::string>{{"Cust.DB", "customers"},
                                                        {"Sched.DB", "schedule"}}));
}

// A small file system of its own, where the machine allows mounting one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    fs::create_directories(where);
    // Mounting needs privileges; when it fails, mounted_ stays false and the tests skip.
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    // MNT_DETACH unmounts even if something still uses the file system.
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    // Remounts the same tmpfs read-only, keeping its contents.
    return mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::string where_;
  bool mounted_ = false;
};

TEST_F(SupportRun, PosixReallyFullDiskRemovesThePartialFile) {
  SmallFileSystem small(folder.Path("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a file system here";
  TestFolder data;
  // 200000 random bytes still take far more than 64 KiB once compressed, so the write must run out
  // of space.
  data.Write("Co.DB", RandomBytes(200000, 8));  // far more than 64 KiB compressed
  const std::string mounted = folder.Path("small");
  // Only Velmora.Ini and the output live on the small file system; the database is elsewhere, at
  // an absolute path.
  std::ofstream(mounted + "/Velmora.Ini") << "[Qor]\r\nDatabase=" << data.Path() << "\r\n";
  const RunReport report = fardel::RunSupportFile(mounted, {}, log, fardel::NativePlatform());
  EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  EXPECT_FALSE(fs::exists(mounted + "/SupportFile.dat"));
  // Nothing but Velmora.Ini is left: no part file and no temporary file.
  for (const auto& entry : fs::directory_iterator(mounted))
    EXPECT_EQ(entry.path().filename(), "Velmora.Ini") << "left behind";
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("No space left"), std::string::npos)
      << log.messages[0];
  EXPECT_FALSE(fardel::MadeSupportFile(log.ended.outcome));
}

TEST_F(SupportRun, PosixReadOnlyFolderIsReported) {
  SmallFileSystem small(folder.Path("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a file system here";
  const std::string mounted = folder.Path("small");
  std::ofstream(mounted + "/Velmora.Ini") << "[Qor]\r\nDatabase=Data\r\n";
  fs::create_directory(mounted + "/Data");
  std::ofstream(mounted + "/Data/Co.DB") << "companies";
  // Made read-only only after the ini and the table file are in place, so only the output cannot
  // be written.
  ASSERT_TRUE(small.MakeReadOnly());
  const RunReport report = fardel::RunSupportFile(mounted, {}, log, fardel::NativePlatform());
  EXPECT_EQ(report.outcome, RunOutcome::kOutputFailed);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(mounted + "/SupportFile.dat"), std::string::npos);
  EXPECT_NE(log.messages[0].find("Read-only file system"), std::string::npos)
      << log.messages[0];
  EXPECT_FALSE(fardel::MadeSupportFile(log.ended.outcome));
  // The end is logged once and as the last event.
  EXPECT_TRUE(EndedOnceAndLast(log));
}
#endif

}  // namespace
}  // namespace fardel_test
