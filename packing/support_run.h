// The support file run: what pressing "Create Upload File" does.
//
// The locks of a run. The events are told, and the support file written, on
// the thread that calls the run; with jobs above 1 the compressor pool's
// workers compress ahead, and a large file is deflated on threads borrowed
// from the pool's thread budget. Each mutex guards the fields declared beside
// it: the compressor pool's (CompressorPool: what is claimed, waiting and
// taken), the thread budget's (ThreadBudget), and for each stream deflated on
// several threads its task queue's (TaskQueue) and its stream writer's
// (StreamWriter); the made files' list (MadeFiles) and, beside it, the
// outputs open through the platform that keeps it (MadeFilesPlatform); in
// fardel-cli the progress line's (ProgressLine) and the interrupt cleanup's
// (interrupt_cleanup.cpp). They nest in these orders only: the interrupt
// cleanup's, then the progress line's, then the made files' list (an
// interrupt clears the line and removes the made files under these three, and
// keeps them until the program ends); the made files' list, then the open
// outputs; a task queue's, then the thread budget's (the queue borrows its
// helper threads under its own lock). Every other lock is taken with no other
// of these held, and none is held while an event is told: a worker lets the
// pool's go before it borrows a thread and compresses, the writer lets its
// own go while it checks and writes, and under the made files' list the
// native platform makes, renames or removes a file, which takes no lock of
// these. The window adds none: the run's calls on the window's thread are
// messages it sends there and waits for.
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
