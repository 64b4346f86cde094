// The deflate of the program's own against zlib: the same stream, byte for
// byte, on the calling thread alone and split on one thread and on several.
//
// The first byte chooses the form of the rest. Even: the next three choose
// the chunks, the threads and how often the rest is repeated, with a byte
// changed in each copy, so that short inputs reach block boundaries, slides
// of the window and parses that keep out of step. Odd: the rest is a recipe
// for an input of up to 4 MB (deflate_edges.h), which reaches the slides at
// piece ends that only inputs of megabytes have.
#include <cstdlib>
#include <cstring>

#include "deflate/exact_deflate.h"
#include "deflate_edges.h"
#include "deflate_reference.h"

using fardel_test::Bytes;

namespace {

struct Plan {
  Bytes input;
  unsigned threads;
  fardel::deflate9::ParallelDeflateLayout layout;
};

bool Repeated(const uint8_t* data, size_t size, Plan* plan) {
  if (size < 4) return false;
  plan->layout.chunk = 1024 + 256 * size_t{data[1]};
  plan->layout.overlap = 8 + data[2] % 1000;
  plan->threads = 1 + data[3] % 3;
  const unsigned copies = 1 + data[0] / 2 % 64;
  for (unsigned c = 0; c < copies; c++) {
    plan->input.insert(plan->input.end(), data + 4, data + size);
    if (!plan->input.empty()) plan->input[plan->input.size() / (c + 2)] ^= static_cast<uint8_t>(c);
  }
  return true;
}

bool FromRecipe(const uint8_t* data, size_t size, Plan* plan) {
  if (size < 16) return false;
  static const size_t kPeriods[] = {0, 32506, 32768, 65536, 10000, 258, 3};
  static const size_t kRuns[] = {0, 4096, 10000, 65536, 262144};
  fardel_test::EdgeRecipe recipe;
  memcpy(&recipe.seed, data + 1, 4);
  recipe.size = (size_t{1} << 18) * (1 + data[5] % 16);
  recipe.random_head = data[6] | size_t{data[7]} << 8;
  const size_t period = kPeriods[data[8] % 7];
  recipe.period = period > 16 ? period + data[9] % 16 - 8 : period;
  recipe.switch_every = (size_t{1} << 16) * (data[10] % 8);
  recipe.runs_every = kRuns[data[11] % 5];
  recipe.plant_lost_heads = data[12] & 1;
  plan->threads = 1 + data[13] % 4;
  plan->layout.chunk = size_t{1} << (11 + data[14] % 8);
  plan->layout.overlap = 8 + (size_t{data[15]} << 4);
  plan->input = fardel_test::Expand(recipe);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plan plan;
  if (size == 0 || !(data[0] & 1 ? FromRecipe(data, size, &plan) : Repeated(data, size, &plan)))
    return 0;
  const Bytes& input = plan.input;
  const Bytes expected = fardel_test::ZlibStream(input);
  if (fardel_test::DeflateLikeZlib(input.data(), input.size(), 10000) != expected) abort();
  if (fardel_test::OneThreadStream(input, 10000, 1 + size * 37) != expected) abort();
  if (fardel_test::EngineStream(input, plan.threads, plan.layout, 10000, 1 + size * 37) !=
      expected)
    abort();
  return 0;
}
