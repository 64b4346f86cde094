#include "run_events.h"

#include "compressor.h"

namespace fardel {

uint64_t TableListing::TotalBytes() const {
  uint64_t total = 0;
  for (const ListedFile& file : files) total += file.bytes;
  return total;
}

BytesRead::BytesRead() : at_start_(BytesCompressed()) {}

uint64_t BytesRead::SoFar() const { return BytesCompressed() - at_start_; }

}  // namespace fardel
