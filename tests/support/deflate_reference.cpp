/*
 * Builds the one-thread reference stream. It writes a zlib header, feeds the input to a LazyParse
 * piece bytes at a time, with a Run into a BlockEncoder after each piece and one closing Run with
 * true. It then writes a trailer holding the Adler-32 of the whole input, computed in bounded
 * steps.
 */
#include "deflate_reference.h"

#include <memory>

#include "block_encoder.h"
#include "huffman_block.h"

namespace fardel_test {

using fardel::deflate9::BitWriter;
using fardel::deflate9::BlockEncoder;
using fardel::deflate9::LazyParse;
FARDEL_COUNTED(using fardel::deflate9::ParseCounts;)
using fardel::deflate9::PutStreamHeader;
using fardel::deflate9::PutStreamTrailer;

namespace {

uLong AdlerOf(const uint8_t* data, size_t size) {
  uLong adler = adler32(0, nullptr, 0);
  // adler32 takes at most uInt bytes at a time.
  for (size_t done = 0; done < size;) {
    // Steps of at most 1 << 30 keep each length within uInt, whatever size_t allows.
    const size_t step = std::min<size_t>(size - done, 1u << 30);
    adler = adler32(adler, data + done, static_cast<uInt>(step));
    done += step;
  }
  return adler;
}

}  // namespace

Bytes DeflateLikeZlib(const uint8_t* data, size_t size, size_t piece
                      FARDEL_COUNTED(, ParseCounts* counts)) {
  BitWriter out;
  PutStreamHeader(out);
  auto parse = std::make_unique<LazyParse>(piece);
  BlockEncoder sink(out);
  // With piece 0 the whole input is one step. A size of 0 skips the loop entirely, so only the
  // closing Run is made.
  const size_t step = piece ? piece : size;
  for (size_t done = 0; done < size; done += step) {
    parse->Feed(data + done, std::min(step, size - done));
    parse->Run(sink, false);
  }
  parse->Run(sink, true);
  FARDEL_COUNTED(if (counts) *counts = parse->Counts();)
  PutStreamTrailer(static_cast<uint32_t>(AdlerOf(data, size)), out);
  return out.TakeWholeBytes();
}

}  // namespace fardel_test
