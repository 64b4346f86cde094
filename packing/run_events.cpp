/*
 * Sums the listing's file sizes, and reads the run's shared byte counter, or zero without one.
 */
#include "run_events.h"

#include "read_counter.h"

namespace fardel {

uint64_t TableListing::TotalBytes() const {
  uint64_t total = 0;
  for (const ListedFile& file : files) total += file.bytes;
  return total;
}

uint64_t BytesRead::SoFar() const { return counter_ ? counter_->SoFar() : 0; }

}  // namespace fardel
