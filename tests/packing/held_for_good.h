// Lists of made files for the tests that empty them as an interrupt does.
#pragma once

#include <deque>

#include "made_files.h"

namespace fardel_test {

// A list for one case. RemoveAllAndHold keeps its lock for good, so no list
// is destroyed; they stay where a leak check finds them reachable.
inline fardel::MadeFiles* HeldForGood() {
  static auto* lists = new std::deque<fardel::MadeFiles>();
  return &lists->emplace_back();
}

}  // namespace fardel_test
