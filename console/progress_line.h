// pack's progress on a terminal: one line, redrawn a few times a second
// and cleared at the end, in place of a line per table and per file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform.h"
#include "support_run.h"
#include "support_window.h"

namespace fardel {

struct ProgressFigures {
  unsigned tables_done = 0;  // of the sixteen
  uint64_t bytes_read = 0;
  uint64_t bytes_total = 0;  // of the table files, as listed before packing
  double seconds = 0;        // since packing began
};

// "3 of 16 tables, 12.5 of 40.0 MB, 8.1 MB/s, 0:03 left"; the rate and the
// time left once there is a second's worth of figures to go by.
std::string ProgressText(const ProgressFigures& figures);

// The terminal's width in columns, asked at each redraw; 0 when unknown.
using TerminalColumns = size_t (*)();

// The run's window and listener on a terminal. Messages and missing files
// are written above the line, which is cleared first. The line is cut from
// the right to fit the terminal's width, so that it never wraps, and an
// interrupt clears it.
class ProgressLine final : public SupportWindow, public PackListener {
 public:
  ProgressLine(Platform& os, std::ostream& terminal, std::ostream& err,
               TerminalColumns columns = nullptr);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Stops the redrawing and clears the line.
  void Finish();

  void ShowMessage(const char* text, const char* caption) override;
  void SetDoneDirCaption(const char*) override {}
  void SetDonePanelVisible(bool) override {}
  void SetPackPanelVisible(bool) override {}
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override {}
  void SetAppCursor(int) override {}

  void DatabaseFound(const std::string& db_prefix) override;
  void FilePacked(const PackedFile&) override {}
  void FileMissing(const MissingFile& file) override;

 private:
  void Redraw();
  void Draw();   // with mutex_ held
  void Clear();  // with mutex_ held
  size_t Fitted(size_t length) const;
  uint64_t TotalBytes(const std::string& db_prefix);

  Platform& os_;
  std::ostream& terminal_;
  std::ostream& err_;
  const TerminalColumns columns_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool finishing_ = false;
  std::thread redrawer_;
  std::atomic<unsigned> tables_started_{0};
  uint64_t bytes_total_ = 0;
  uint64_t bytes_at_start_ = 0;
  std::chrono::steady_clock::time_point start_;
  size_t shown_ = 0;  // characters of the line on the terminal
};

}  // namespace fardel
