// The deflate of the program's own against zlib on arbitrary input: the same
// stream, byte for byte, on one thread and on several.
//
// The first four bytes choose the chunks, the threads and how often the rest
// is repeated, with a byte changed in each copy: short inputs so reach block
// boundaries, slides of the window and parses that keep out of step.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deflate/exact_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ZlibStream(const Bytes& data) {
  z_stream stream = {};
  if (deflateInit(&stream, 9) != Z_OK) abort();
  Bytes out;
  unsigned char buffer[10000];
  auto run = [&](int flush) {
    int result;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  };
  for (size_t done = 0; done < data.size(); done += 10000) {
    stream.next_in = const_cast<Bytef*>(data.data()) + done;
    stream.avail_in = static_cast<uInt>(std::min<size_t>(10000, data.size() - done));
    run(Z_NO_FLUSH);
  }
  stream.avail_in = 0;
  run(Z_FINISH);
  deflateEnd(&stream);
  return out;
}

class Input final : public fardel::deflate9::DeflateInput {
 public:
  Input(const Bytes& data, size_t step) : data_(data), step_(step) {}
  bool Read(uint8_t* out, size_t size, size_t* got) override {
    *got = std::min({size, step_, data_.size() - position_});
    memcpy(out, data_.data() + position_, *got);
    position_ += *got;
    return true;
  }

 private:
  const Bytes& data_;
  const size_t step_;
  size_t position_ = 0;
};

class Output final : public fardel::deflate9::DeflateOutput {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fardel::deflate9::ParallelDeflateLayout layout;
  layout.chunk = 1024 + 256 * size_t{data[0]};
  layout.overlap = 8 + data[1] % 1000;
  const unsigned threads = 1 + data[2] % 3;
  const unsigned copies = 1 + data[3] % 64;
  Bytes input;
  for (unsigned c = 0; c < copies; c++) {
    input.insert(input.end(), data + 4, data + size);
    if (!input.empty()) input[input.size() / (c + 2)] ^= static_cast<uint8_t>(c);
  }

  const Bytes expected = ZlibStream(input);
  if (fardel::deflate9::DeflateLikeZlib(input.data(), input.size(), 10000) != expected) abort();
  Input in(input, 1 + size * 37);
  Output out;
  if (fardel::deflate9::DeflateOnThreads(in, out, 10000, threads, layout) !=
      fardel::deflate9::ParallelDeflateResult::kOk)
    abort();
  if (out.bytes != expected) abort();
  return 0;
}
