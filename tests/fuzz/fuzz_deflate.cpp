// The deflate of the program's own against zlib on arbitrary input: the same
// stream, byte for byte, on one thread and on several.
//
// The first four bytes choose the chunks, the threads and how often the rest
// is repeated, with a byte changed in each copy: short inputs so reach block
// boundaries, slides of the window and parses that keep out of step.
#include <cstdlib>

#include "deflate/exact_deflate.h"
#include "deflate_reference.h"

using fardel_test::Bytes;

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

  const Bytes expected = fardel_test::ZlibStream(input);
  if (fardel::deflate9::DeflateLikeZlib(input.data(), input.size(), 10000) != expected) abort();
  fardel_test::MemoryInput in(input, 1 + size * 37);
  fardel_test::MemoryOutput out;
  if (fardel::deflate9::DeflateOnThreads(in, out, 10000, threads, layout) !=
      fardel::deflate9::ParallelDeflateResult::kOk)
    abort();
  if (out.bytes != expected) abort();
  return 0;
}
