// What the console tool undoes on the terminal when an interrupt ends it,
// before the made files are removed: the progress line is cleared.
#pragma once

#include <functional>

namespace fardel {

// Sets what an interrupt does first; an empty function for nothing. The
// cleanup runs on the interrupt's thread and may keep what it locks, since
// the program ends after it.
void SetInterruptCleanup(std::function<void()> cleanup);

// Runs the cleanup set, if any: for the platform's interrupt handler.
void RunInterruptCleanup();

}  // namespace fardel
