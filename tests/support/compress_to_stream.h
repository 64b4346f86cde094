// The compressor writing to a stdio stream of the caller's.
#pragma once

#include <cstdio>

#include "compressor.h"

namespace fardel_test {

// Compresses everything that remains in input and writes the zlib stream to
// output as fardel::CompressFile writes it to a sink, counting in read the
// bytes read. Neither stream is opened or closed here. A failed write of
// output is kCannotWrite, in the native platform's words.
fardel::Result CompressToStream(FILE* input, FILE* output, fardel::ReadCounter& read);
// The same, for a caller that does not ask what was read.
fardel::Result CompressToStream(FILE* input, FILE* output);

}  // namespace fardel_test
