// The support file run: what pressing "Create Upload File" does.
#pragma once

#include <cstdint>
#include <string>

#include "chosen_folder.h"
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

// Runs the packer on the chosen folder, which must have been entered: the
// run names its files relative to it, and only shows its full path.
// With jobs above 1, that many threads compress the table files ahead of
// their turn; the support file is the same byte for byte. The events are
// told on the calling thread only. A support file larger than mail_limit
// bytes gets a note that it may be too large for e-mail.
RunReport RunSupportFile(const ChosenFolder& chosen, RunEvents& events, Platform& platform,
                         unsigned jobs = 1, uint64_t mail_limit = kMailLimitBytes);

constexpr unsigned kMaxJobs = 8;

// The number of processors, at most kMaxJobs.
unsigned DefaultJobs();

}  // namespace fardel
