// pack's progress on a terminal: one line, redrawn a few times a second
// and cleared at the end, in place of a line per table and per file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "run_events.h"
#include "threads/thread.h"

namespace fardel {

struct ProgressFigures {
  unsigned tables_done = 0;  // of kTableCount
  uint64_t bytes_read = 0;
  uint64_t bytes_total = 0;  // of the table files, as listed before packing
  double seconds = 0;        // since packing began
};

// "3 of 16 tables, 12.5 of 40.0 MB, 8.1 MB/s, 0:03 left"; the rate and the
// time left once there is a second's worth of figures to go by.
std::string ProgressText(const ProgressFigures& figures);
// The same within width characters: on a narrow terminal the rate goes
// first, then the bytes, then words; the tables done and the time left stay.
std::string ProgressText(const ProgressFigures& figures, size_t width);

// The terminal's width in columns, asked at each redraw; 0 when unknown.
using TerminalColumns = size_t (*)();

// The run's events on a terminal. Missing files are written above the line,
// which is cleared first, and the line is cleared at the run's end. The line is cut from
// the right to fit the terminal's width, so that it never wraps, and an
// interrupt clears it.
class ProgressLine final : public RunEvents {
 public:
  ProgressLine(std::ostream& terminal, std::ostream& err, TerminalColumns columns = nullptr);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Stops the redrawing and clears the line.
  void Finish();

  void TablesListed(const TableListing& tables, const BytesRead& read) override;
  void TableStarted(size_t index, const char* description) override;
  void FileMissing(const MissingFile& file) override;
  // The line is cleared at the run's end, and none is drawn after it: what
  // is told of the end comes after.
  void RunEnded(const RunReport& report) override;

 private:
  void Redraw();
  void Draw();   // with mutex_ held
  void Clear();  // with mutex_ held
  // Of length characters, those that fit; kept of the columns left for an
  // echo may be taken.
  size_t Fitted(size_t length, size_t kept = 0) const;

  // Fixed once constructed.
  std::ostream& terminal_;  // written with mutex_ held
  std::ostream& err_;       // written with mutex_ held
  const TerminalColumns columns_;

  // Set by TablesListed on the run's thread before the redrawer starts,
  // and only read after that, on any thread.
  uint64_t bytes_total_ = 0;  // of the table files, as the run listed them
  BytesRead read_;  // the run's count, which its threads add to as the redraws poll it
  std::chrono::steady_clock::time_point start_;

  // Counted by the run's thread, read by the redraws without the lock.
  std::atomic<unsigned> tables_started_{0};

  // Guarded by mutex_; finished_ is signalled when finishing_ is set. The
  // interrupt's cleanup takes the lock and keeps it.
  std::mutex mutex_;
  std::condition_variable finished_;
  bool finishing_ = false;
  size_t shown_ = 0;  // characters of the line on the terminal

  // Started by TablesListed and joined by Finish, on the run's thread.
  Thread redrawer_;
};

}  // namespace fardel
