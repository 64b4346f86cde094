// The compressor writing to a stdio stream of the caller's.
#pragma once

#include <cstdio>

#include "compressor.h"

namespace fardel_test {

// Compresses everything that remains in input and writes the zlib stream to
// output as fardel::CompressFile writes it to a sink. Neither stream is
// opened or closed here.
fardel::CompressResult CompressToStream(FILE* input, FILE* output);

}  // namespace fardel_test
