// The pack command of fardel-cli: the run, with its progress on the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform.h"
#include "support_run.h"

namespace fardel {

struct PackOptions {
  unsigned jobs = 1;  // compressing threads
  bool quiet = false;     // no progress: only problems and the summary
  bool terminal = false;  // progress goes to a terminal: one line, redrawn
  size_t (*terminal_columns)() = nullptr;  // its width, 0 when unknown
  uint64_t mail_limit = kMailLimitBytes;  // a larger support file gets a note
};

// Packs folder into folder/SupportFile.dat. Descriptions and per-file
// progress go to progress; the summary to out; messages to err.
int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err);

}  // namespace fardel
