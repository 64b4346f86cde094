/*
 * Compresses an opened file into a caller's stdio stream by giving fardel::CompressFile a sink
 * that fwrites each piece and refuses any restart. InputFile opens a path for reading through the
 * native platform; the two-argument CompressToStream keeps its read count to itself.
 */
#include "compress_to_stream.h"

#include <cerrno>

#include "platform.h"

namespace fardel_test {
namespace {

class StreamSink final : public fardel::CompressSink {
 public:
  explicit StreamSink(FILE* output) : output_(output) {}
  fardel::Result Write(const unsigned char* data, size_t size) override {
    // Cleared so that Failed reports only an errno set by this fwrite.
    errno = 0;
    if (fwrite(data, 1, size, output_) == size) return {};
    return Failed(errno);
  }
  fardel::Result Restart() override {
    return Failed(ESPIPE);  // a caller's stream cannot be taken back
  }

 private:
  static fardel::Result Failed(int error) {
    return {fardel::Fault::kWriteTemp, fardel::NativePlatform().ErrnoText(error)};
  }

  FILE* output_;
};

}  // namespace

InputFile::InputFile(const std::string& path)
    : FileHandle(fardel::NativePlatform()) {
  std::string ignored;
  fardel::OpenFailure why;
  // The reasons for a failed open are discarded.
  Reset(fardel::NativePlatform().Open(fardel::OpenFor::kReadListed, path, &why, &ignored));
}

fardel::Result CompressToStream(fardel::File* input, FILE* output, fardel::ReadCounter& read) {
  StreamSink sink(output);
  return fardel::CompressFile(fardel::NativePlatform(), input, sink, read);
}

fardel::Result CompressToStream(fardel::File* input, FILE* output) {
  fardel::ReadCounter read;
  return CompressToStream(input, output, read);
}

}  // namespace fardel_test
