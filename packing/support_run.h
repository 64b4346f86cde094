// The support file run: what pressing "Create Upload File" does.
#pragma once

#include <cstdint>
#include <string>

#include "fardel_config.h"
#include "platform.h"
#include "run_events.h"

namespace fardel {

// Many mail services refuse attachments larger than this; a larger support
// file gets a note in the message at the run's end.
constexpr uint64_t kMailLimitBytes = uint64_t{FARDEL_MAIL_LIMIT_MB} << 20;

struct TableEntry {
  const char* base_name;
  const char* description;
};

// The tables in the order their records appear in the support file.
extern const TableEntry kTables[kTableCount];

// How a run works: with jobs above 1, that many threads compress the table
// files ahead of their turn, and the support file is the same byte for
// byte. A support file larger than mail_limit bytes gets a note that it may
// be too large for e-mail.
struct RunSettings {
  unsigned jobs = 1;
  uint64_t mail_limit = kMailLimitBytes;
};

// Runs the packer on the folder at path (full, or relative to the current
// directory), which the platform opens once: every file of the run is named
// in that open folder, and its full path is only shown. A folder that
// cannot be used is the run's outcome, with its words. The events are told
// on the calling thread only.
RunReport RunSupportFile(const std::string& folder, const RunSettings& settings,
                         RunEvents& events, Platform& platform);

constexpr unsigned kMaxJobs = 8;

// The number of processors, at most kMaxJobs.
unsigned DefaultJobs();

}  // namespace fardel
