// The program's own deflate against zlib on one file: zlib on one thread (as
// the compressor calls it, in pieces of 10000 bytes), the program's deflate
// on one thread, on several, and what its check (inflating the stream again)
// costs. Every stream must be zlib's, byte for byte.
// Usage: deflate_engines FILE [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deflate/exact_deflate.h"
#include "deflate/stream_check.h"
#include "deflate_reference.h"

namespace {

using fardel_test::Bytes;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: deflate_engines FILE [THREADS]\n");
    return 2;
  }
  const unsigned threads = argc > 2 ? static_cast<unsigned>(atoi(argv[2])) : 2;
  FILE* file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 1;
  }
  Bytes data;
  unsigned char buffer[1 << 16];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
    data.insert(data.end(), buffer, buffer + got);
  fclose(file);

  auto start = Clock::now();
  const Bytes expected = fardel_test::ZlibStream(data);
  const double zlib_time = Since(start);

  start = Clock::now();
  const bool one_same = fardel_test::DeflateLikeZlib(data.data(), data.size(), 10000) == expected;
  const double one_time = Since(start);

  start = Clock::now();
  fardel::deflate9::StreamCheck check;
  const bool checks = check.Check(expected.data(), expected.size(), true, data.size());
  const double check_time = Since(start);

  start = Clock::now();
  const bool many_same = fardel_test::EngineStream(data, threads, {}, nullptr, 10000, SIZE_MAX) == expected;
  const double many_time = Since(start);

  printf("%zu bytes: zlib %.2f s; own deflate, one thread %.2f s (%.3f of zlib's), "
         "%u threads with its check %.2f s (%.2f times as fast as zlib); the check alone %.2f s\n",
         data.size(), zlib_time, one_time, one_time / zlib_time, threads, many_time,
         zlib_time / many_time, check_time);
  if (!one_same || !many_same || !checks) {
    printf("the streams differ from zlib's\n");
    return 1;
  }
  return 0;
}
