// The compressor reading a platform file and writing to a stdio stream of
// the caller's.
#pragma once

#include <cstdio>
#include <string>

#include "compressor.h"

namespace fardel_test {

// A file opened for reading through the native platform (null when it could
// not be), closed when it goes.
class InputFile : public fardel::FileHandle {
 public:
  explicit InputFile(const std::string& path);
  operator fardel::File*() const { return get(); }  // NOLINT: it stands for its file
};

// Compresses everything that remains in input and writes the zlib stream to
// output as fardel::CompressFile writes it to a sink, counting in read the
// bytes read. Neither stream is opened or closed here. A failed write of
// output is kWriteTemp, as the program's own sink gives it, in the native
// platform's words.
fardel::Result CompressToStream(fardel::File* input, FILE* output, fardel::ReadCounter& read);
// The same, for a caller that does not ask what was read.
fardel::Result CompressToStream(fardel::File* input, FILE* output);

}  // namespace fardel_test
