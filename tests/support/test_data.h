// Made-up file contents for the packing and window tests.
#pragma once

#include <cstddef>
#include <string>

namespace fardel_test {

std::string RandomBytes(size_t size, unsigned seed);
// Text that compresses about as well as a table file.
std::string TableLikeBytes(size_t size, unsigned seed);
// Two letters drawn at random: zlib's level 9 follows its hash chains to
// their limit at almost every byte, and deflates them at a third of a
// megabyte a second on one core.
std::string SlowToDeflateBytes(size_t size, unsigned seed);

}  // namespace fardel_test
