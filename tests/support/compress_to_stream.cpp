#include "compress_to_stream.h"

#include <cerrno>

namespace fardel_test {
namespace {

class StreamSink final : public fardel::CompressSink {
 public:
  explicit StreamSink(FILE* output) : output_(output) {}
  bool Write(const unsigned char* data, size_t size, int* error) override {
    errno = 0;
    if (fwrite(data, 1, size, output_) == size) return true;
    *error = errno;
    return false;
  }
  bool Restart(int* error) override {
    *error = ESPIPE;  // a caller's stream cannot be taken back
    return false;
  }

 private:
  FILE* output_;
};

}  // namespace

fardel::CompressResult CompressToStream(FILE* input, FILE* output, fardel::ReadCounter& read) {
  StreamSink sink(output);
  return fardel::CompressFile(input, sink, read);
}

fardel::CompressResult CompressToStream(FILE* input, FILE* output) {
  fardel::ReadCounter read;
  return CompressToStream(input, output, read);
}

}  // namespace fardel_test
