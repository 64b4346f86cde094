#include "progress_line.h"

#include <algorithm>
#include <cstdio>

#include "interrupt_cleanup.h"
#include "printable.h"
#include "run_texts.h"

namespace fardel {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// The columns that a terminal's echo of Ctrl+C ("^C") takes.
constexpr size_t kEchoRoom = 2;

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
  return text;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<unsigned long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string ProgressText(const ProgressFigures& figures) {
  return ProgressText(figures, std::string::npos);
}

// From the whole line to the least: the rate goes first, then the bytes,
// then words, so that the tables done and the time left stay longest.
std::string ProgressText(const ProgressFigures& figures, size_t width) {
  const std::string done = std::to_string(figures.tables_done);
  const std::string tables = done + " of " + std::to_string(kTableCount) + " tables";
  const std::string bytes =
      ", " + Megabytes(figures.bytes_read) + " of " + Megabytes(figures.bytes_total) + " MB";
  std::string rate, left;
  if (figures.seconds >= 1 && figures.bytes_read > 0) {
    const double per_second = static_cast<double>(figures.bytes_read) / figures.seconds;
    rate = ", " + Megabytes(static_cast<uint64_t>(per_second)) + " MB/s";
    // Files that grew since they were listed leave no time to count down.
    const uint64_t bytes_left =
        figures.bytes_total > figures.bytes_read ? figures.bytes_total - figures.bytes_read : 0;
    left = ", " + Duration(static_cast<double>(bytes_left) / per_second) + " left";
  }
  const std::string short_tables = done + "/" + std::to_string(kTableCount);
  for (const std::string& text :
       {tables + bytes + rate + left, tables + bytes + left, tables + left,
        short_tables + " tables" + left, short_tables + left})
    if (text.size() <= width) return text;
  return (short_tables + left).substr(0, width);
}

ProgressLine::ProgressLine(std::ostream& terminal, std::ostream& err, TerminalColumns columns)
    : terminal_(terminal), err_(err), columns_(columns) {
  // The lock is kept, so that no redraw follows.
  SetInterruptCleanup([this] {
    mutex_.lock();
    Clear();
  });
}

ProgressLine::~ProgressLine() {
  SetInterruptCleanup(nullptr);
  Finish();
}

void ProgressLine::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  finished_.notify_all();
  redrawer_.Join();
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
}

void ProgressLine::TablesListed(const TableListing& tables, const BytesRead& read) {
  bytes_total_ = tables.TotalBytes();
  read_ = read;
  start_ = std::chrono::steady_clock::now();
  // Drawn once at once, so that a run over before the first redraw shows
  // its line too.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Draw();
  }
  // Without its thread, the line stays as first drawn.
  redrawer_.Start([this] { Redraw(); });
}

void ProgressLine::Redraw() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!finished_.wait_for(lock, kRedrawEvery, [this] { return finishing_; })) Draw();
}

void ProgressLine::Draw() {
  ProgressFigures figures;
  const unsigned started = tables_started_;
  figures.tables_done = started > 0 ? started - 1 : 0;
  figures.bytes_read = read_.SoFar();
  figures.bytes_total = bytes_total_;
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string text = ProgressText(figures, Fitted(std::string::npos));
  // Blanks over what is left of a longer line before.
  const size_t blanks = Fitted(shown_) > text.size() ? Fitted(shown_) - text.size() : 0;

  terminal_ << '\r' << text << std::string(blanks, ' ') << std::flush;
  shown_ = text.size();
}

// Blanks over the line and the "^C" a terminal may have echoed after it.
void ProgressLine::Clear() {
  if (shown_ == 0) return;
  terminal_ << '\r' << std::string(Fitted(shown_ + kEchoRoom, kEchoRoom), ' ') << '\r'
            << std::flush;
  shown_ = 0;
}

// Of length characters, those that fit on the terminal's line with the
// last column left free, since a character there makes some terminals
// wrap, and room kept for the "^C" that the terminal echoes on an
// interrupt, so that it never wraps the line either.
size_t ProgressLine::Fitted(size_t length, size_t kept) const {
  const size_t columns = columns_ ? columns_() : 0;
  if (columns == 0) return length;
  const size_t usable = columns > kEchoRoom + 1 - kept ? columns - 1 - (kEchoRoom - kept) : 0;
  return std::min(length, usable);
}

void ProgressLine::RunEnded(const RunReport&) { Finish(); }

void ProgressLine::TableStarted(size_t, const char*) { ++tables_started_; }

void ProgressLine::FileMissing(const MissingFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
  terminal_ << "  " << Printable(file.name) << ": MISSING, " << Printable(MissingReason(file)) << "\n"
            << std::flush;
}

}  // namespace fardel
