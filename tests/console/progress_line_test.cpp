// pack's progress line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

#include "commands.h"
#include "progress_line.h"
#include "compress_to_stream.h"
#include "compressor.h"
#include "read_counter.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

constexpr uint64_t kMB = 1 << 20;

TEST(ProgressText, TablesBytesRateAndTimeLeft) {
  const struct {
    fardel::ProgressFigures figures;
    const char* text;
  } cases[] = {
      {{0, 0, 40 * kMB, 0}, "0 of 16 tables, 0.0 of 40.0 MB"},
      // No rate before a second has passed, nor before a byte was read.
      {{2, 3 * kMB, 40 * kMB, 0.9}, "2 of 16 tables, 3.0 of 40.0 MB"},
      {{2, 0, 40 * kMB, 3}, "2 of 16 tables, 0.0 of 40.0 MB"},
      {{4, 10 * kMB, 40 * kMB, 5}, "4 of 16 tables, 10.0 of 40.0 MB, 2.0 MB/s, 0:15 left"},
      {{9, 100 * kMB, 1024 * kMB, 120},
       "9 of 16 tables, 100.0 of 1024.0 MB, 0.8 MB/s, 18:29 left"},
      {{1, 1 * kMB, 4096 * kMB, 10}, "1 of 16 tables, 1.0 of 4096.0 MB, 0.1 MB/s, 11:22:30 left"},
      // Files that grew after they were listed.
      {{15, 41 * kMB, 40 * kMB, 10}, "15 of 16 tables, 41.0 of 40.0 MB, 4.1 MB/s, 0:00 left"},
  };
  for (const auto& c : cases) EXPECT_EQ(fardel::ProgressText(c.figures), c.text);
}

// On a narrow terminal the rate goes first, then the bytes, then words:
// the tables done and the time left stay as long as they fit.
TEST(ProgressText, ANarrowLineKeepsTablesAndTimeLeft) {
  const fardel::ProgressFigures figures{4, 10 * kMB, 40 * kMB, 5};
  const struct {
    size_t width;
    const char* text;
  } cases[] = {
      {80, "4 of 16 tables, 10.0 of 40.0 MB, 2.0 MB/s, 0:15 left"},
      {52, "4 of 16 tables, 10.0 of 40.0 MB, 2.0 MB/s, 0:15 left"},
      {51, "4 of 16 tables, 10.0 of 40.0 MB, 0:15 left"},
      {42, "4 of 16 tables, 10.0 of 40.0 MB, 0:15 left"},
      {41, "4 of 16 tables, 0:15 left"},
      {24, "4/16 tables, 0:15 left"},
      {21, "4/16, 0:15 left"},
      {15, "4/16, 0:15 left"},
      {8, "4/16, 0:"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fardel::ProgressText(figures, c.width), c.text) << c.width;
  // Before there is a rate, the tables alone.
  EXPECT_EQ(fardel::ProgressText({2, 0, 40 * kMB, 0}, 20), "2 of 16 tables");
}

TEST(ProgressText, CountsTheBytesTheCompressorReads) {
  TestFolder folder;
  folder.Write("in", TableLikeBytes(123457, 2));
  InputFile in(folder.Path("in"));
  FILE* out = std::fopen(folder.Path("out").c_str(), "wb");
  ASSERT_TRUE(in.get() && out);
  const auto counter = std::make_shared<fardel::ReadCounter>();
  const fardel::BytesRead read(counter);
  EXPECT_EQ(CompressToStream(in, out, *counter).code, fardel::Fault::kNone);
  EXPECT_EQ(read.SoFar(), 123457u);
  std::fclose(out);
}

// A Velmora folder whose two table files take some redraws to pack.
void WriteTwoTables(const TestFolder& folder) {
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", TableLikeBytes(300000, 1));
  folder.Write("Data/Cust.DB", RandomBytes(1100000, 2));
}

// On a terminal the line takes the place of the lines per table and file;
// a message is written on a line of its own, and the line is gone at the end.
TEST(ProgressLine, ReplacesTheLinesPerFileAndClearsItself) {
  TestFolder folder;
  WriteTwoTables(folder);
  fardel::PackOptions options;
  options.terminal = true;
  options.mail_limit = kMB;  // for a message at the end
  std::ostringstream out, terminal;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), options, fardel::NativePlatform(), out, terminal,
                                terminal),
            fardel::kExitOk);
  const std::string shown = terminal.str();
  EXPECT_EQ(shown.find("Compressing"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(" -> "), std::string::npos) << shown;
  const size_t note = shown.find("fardel-cli: The upload file SupportFile.dat is");
  ASSERT_NE(note, std::string::npos) << shown;
  const size_t line = shown.find(" of 16 tables, ");
  ASSERT_NE(line, std::string::npos) << shown;
  EXPECT_LT(line, note);
  EXPECT_NE(shown.find(" of 1.3 MB"), std::string::npos) << shown;
  // Cleared: blanks over the last line drawn and an echoed "^C", then back
  // to its start.
  ASSERT_EQ(shown[note - 1], '\r');
  const size_t blanks_from = shown.rfind('\r', note - 2) + 1;
  const std::string blanks = shown.substr(blanks_from, note - 1 - blanks_from);
  const size_t drawn_from = shown.rfind('\r', blanks_from - 2) + 1;
  std::string drawn = shown.substr(drawn_from, blanks_from - 1 - drawn_from);
  drawn.erase(drawn.find_last_not_of(' ') + 1);
  EXPECT_NE(drawn.find(" of 16 tables, "), std::string::npos) << drawn;
  EXPECT_EQ(blanks, std::string(drawn.size() + 2, ' '));
  EXPECT_EQ(shown.back(), '\n');
  EXPECT_NE(out.str().find("2 records"), std::string::npos) << out.str();
}

// The run's end is the line's last word: it is cleared, and no redraw comes
// after it, however long the run takes to return.
TEST(ProgressLine, NothingIsDrawnAfterTheRunsEnd) {
  TestFolder folder;
  std::ostringstream terminal;
  {
    fardel::ProgressLine line(terminal, terminal);
    fardel::TableListing listing;
    listing.files = {{"Co.DB", 3 * kMB}};
    line.TablesListed(listing, fardel::BytesRead());
    line.RunEnded(fardel::RunReport());
    const std::string at_the_end = terminal.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(terminal.str(), at_the_end);
  }
  const std::string shown = terminal.str();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), '\r') << shown;
  EXPECT_EQ(shown.find_last_not_of(" \r"), shown.find("MB")+1) << shown;
}

// The total is that of the run's listing: nothing is listed or opened again.
TEST(ProgressLine, TheTotalIsTheSizesTheRunListed) {
  fardel::TableListing listing;
  listing.files = {{"Co.DB", 3 * kMB}, {"Cust.DB", kMB / 2}};
  std::ostringstream terminal;
  {
    fardel::ProgressLine line(terminal, terminal);
    line.TablesListed(listing, fardel::BytesRead());
    line.RunEnded(fardel::RunReport());
  }
  const std::string shown = terminal.str();
  EXPECT_EQ(shown.rfind("\r0 of 16 tables, 0.0 of 3.5 MB", 0), 0u) << shown;
}

// Each redraw asks for the terminal's width, here unknown, at most three
// times: the asks count the redraws.
std::atomic<int> g_width_asks{0};
size_t CountedUnknownColumns() {
  ++g_width_asks;
  return 0;
}

// The line polls the run's count while the run works: bytes counted after
// it was first drawn show at a later redraw.
TEST(ProgressLine, RedrawsShowTheRunsCountAsItGrows) {
  fardel::TableListing listing;
  listing.files = {{"Co.DB", 3 * kMB}, {"Cust.DB", kMB / 2}};
  const auto counter = std::make_shared<fardel::ReadCounter>();
  std::ostringstream terminal;
  {
    fardel::ProgressLine line(terminal, terminal, CountedUnknownColumns);
    line.TablesListed(listing, fardel::BytesRead(counter));
    counter->Add(2 * kMB);
    // A redraw that read the count before it grew asks at most three times
    // more; the fourth ask is a later redraw's, which the message waits for
    // (up to a minute, for a machine that has other work to do).
    const int asked = g_width_asks;
    for (int i = 0; i < 6000 && g_width_asks < asked + 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    line.RunEnded(fardel::RunReport());
  }
  const std::string shown = terminal.str();
  EXPECT_EQ(shown.rfind("\r0 of 16 tables, 0.0 of 3.5 MB", 0), 0u) << shown;
  EXPECT_NE(shown.find("\r0 of 16 tables, 2.0 of 3.5 MB"), std::string::npos) << shown;
}

size_t ThirtyColumns() { return 30; }

// On a narrow terminal each redraw, and the clearing, stays within the
// line: the text is cut from the right, the last column left free.
TEST(ProgressLine, FitsANarrowTerminal) {
  TestFolder folder;
  WriteTwoTables(folder);
  fardel::PackOptions options;
  options.terminal = true;
  options.terminal_columns = ThirtyColumns;
  std::ostringstream out, terminal;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), options, fardel::NativePlatform(), out, terminal,
                                terminal),
            fardel::kExitOk);
  const std::string shown = terminal.str();
  ASSERT_NE(shown.find("\r0 of 16 tables"), std::string::npos) << shown;
  size_t drawn = 0;
  for (size_t from = 0; from < shown.size();) {
    const size_t end = std::min(shown.find_first_of("\r\n", from), shown.size());
    const std::string line = shown.substr(from, end - from);
    // Lines drawn leave room for an echoed "^C"; the clearing covers it.
    EXPECT_LE(line.size(), line.find_first_not_of(' ') == std::string::npos ? 29u : 27u) << line;
    drawn += end > from;
    from = end + 1;
  }
  EXPECT_GE(drawn, 2u) << shown;  // a line drawn and its clearing
}

TEST(ProgressLine, QuietShowsNoneOfIt) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.Write("Data/Co.DB", "companies");
  for (const bool terminal : {false, true}) {
    fardel::PackOptions options;
    options.terminal = terminal;
    options.quiet = true;
    std::ostringstream out, progress, err;
    EXPECT_EQ(fardel::PackCommand(folder.Path(), options, fardel::NativePlatform(), out, progress,
                                  err),
              fardel::kExitOk);
    EXPECT_EQ(progress.str() + err.str(), "");
    EXPECT_NE(out.str().find("1 record,"), std::string::npos);
  }
}

}  // namespace
}  // namespace fardel_test
