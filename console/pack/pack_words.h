// The console's words for a run's end, made from the run's facts as the
// window makes its own: pack writes them to standard error.
#pragma once

#include <string>

#include "run_events.h"

namespace fardel {

// The reason a run made no support file, or the notes on a completed one,
// after the tool's name, with the folder named as the command line gave it;
// empty when there is nothing to tell.
std::string PackEndText(const RunReport& report);

}  // namespace fardel
