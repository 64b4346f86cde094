// The program's own deflate against zlib on one file: zlib on one thread (as
// the compressor calls it, in pieces of 10000 bytes), the program's parse on
// one thread, what its check (inflating the stream again) costs, and the
// deflate on threads at each count given, with the serial part of each run
// and what Amdahl's law makes of the one-thread run's. Every stream must be
// zlib's, byte for byte. With --small, zlib against the program's deflate on
// one thread (with its check) on the first bytes of the file, at sizes of a
// few bytes to a few hundred kilobytes, each many times over.
// Usage: deflate_engines FILE [THREADS...]      (2 when none is given)
//        deflate_engines FILE --small
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "deflate/exact_deflate.h"
#include "deflate_reference.h"
#include "stream_check.h"

namespace {

using fardel_test::Bytes;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the whole process so far, user and system.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double SerialSeconds(const fardel::deflate9::ParallelDeflateCounts& c) {
  return c.reading + c.joining + c.appending + c.ending;
}

double Amdahl(double serial_share, double cores) {
  return 1 / (serial_share + (1 - serial_share) / cores);
}

Bytes ReadFile(const char* path) {
  Bytes data;
  FILE* file = fopen(path, "rb");
  if (!file) {
    perror(path);
    exit(1);
  }
  unsigned char buffer[1 << 16];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
    data.insert(data.end(), buffer, buffer + got);
  fclose(file);
  return data;
}

// Seconds per stream of zlib and of the program's deflate on the calling
// thread, taken in turns, on the first size bytes of data.
int SmallFiles(const Bytes& data) {
  printf("%9s %12s %12s %7s\n", "bytes", "zlib us", "own us", "of zlib");
  bool same = true;
  for (size_t size : {size_t{0}, size_t{100}, size_t{1000}, size_t{4000}, size_t{16000},
                      size_t{64000}, size_t{256000}}) {
    const Bytes part(data.begin(), data.begin() + static_cast<ptrdiff_t>(std::min(size, data.size())));
    const int reps = static_cast<int>(std::max<size_t>(20, 20000000 / (part.size() + 20000)));
    double zlib = 0, own = 0;
    for (int round = 0; round < 2; round++) {
      auto start = Clock::now();
      for (int i = 0; i < reps; i++) same = !fardel_test::ZlibStream(part).empty() && same;
      zlib += Since(start);
      start = Clock::now();
      for (int i = 0; i < reps; i++) same = !fardel_test::OneThreadStream(part).empty() && same;
      own += Since(start);
    }
    same = fardel_test::OneThreadStream(part) == fardel_test::ZlibStream(part) && same;
    printf("%9zu %12.1f %12.1f %7.3f\n", part.size(), zlib / reps / 2 * 1e6, own / reps / 2 * 1e6,
           own / zlib);
  }
  if (!same) printf("the streams differ from zlib's\n");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: deflate_engines FILE [THREADS...]\n");
    return 2;
  }
  if (argc == 3 && strcmp(argv[2], "--small") == 0) return SmallFiles(ReadFile(argv[1]));
  std::vector<unsigned> thread_counts;
  for (int i = 2; i < argc; i++) thread_counts.push_back(static_cast<unsigned>(atoi(argv[i])));
  if (thread_counts.empty()) thread_counts.push_back(2);
  const Bytes data = ReadFile(argv[1]);

  auto start = Clock::now();
  const Bytes expected = fardel_test::ZlibStream(data);
  const double zlib_time = Since(start);

  start = Clock::now();
  bool same = fardel_test::DeflateLikeZlib(data.data(), data.size(), 10000) == expected;
  const double one_time = Since(start);

  // The program's path on one thread: the parse, the check and the writes.
  start = Clock::now();
  {
    fardel_test::MemoryInput in(data, 10000);
    fardel_test::MemoryOutput out;
    same = fardel::deflate9::DeflateOnOneThread(in, out, 10000) == fardel::deflate9::Status::kDone &&
           out.bytes == expected && same;
  }
  const double serial_time = Since(start);

  start = Clock::now();
  fardel::deflate9::StreamCheck check;
  same = check.Check(expected.data(), expected.size(), true, data.size()) && same;
  const double check_time = Since(start);

  printf("%zu bytes: zlib %.2f s; own deflate, one thread %.2f s (%.3f of zlib's), with its "
         "check and writes %.2f s (%.3f); the check alone %.2f s\n",
         data.size(), zlib_time, one_time, one_time / zlib_time, serial_time,
         serial_time / zlib_time, check_time);
  printf("on threads, with the check: threads, elapsed s (times as fast as zlib), processor s; "
         "serial part s: reading, joining, appending, ending (their share); the writer s\n");
  double one_thread_share = -1;
  for (const unsigned threads : thread_counts) {
    fardel::deflate9::ParallelDeflateCounts counts;
    const double cpu_start = ProcessorSeconds();
    start = Clock::now();
    same = fardel_test::EngineStream(data, threads, {}, 10000, SIZE_MAX, &counts) == expected && same;
    const double elapsed = Since(start);
    const double cpu = ProcessorSeconds() - cpu_start;
    const double serial = SerialSeconds(counts);
    if (threads == 1) one_thread_share = serial / elapsed;
    printf("%2u %7.2f (%5.2f) %7.2f; %.3f %.3f %.3f %.3f (%.3f); %.3f\n", threads, elapsed,
           zlib_time / elapsed, cpu, counts.reading, counts.joining, counts.appending, counts.ending,
           serial / elapsed, counts.writing);
  }
  if (one_thread_share >= 0)
    printf("serial share on one thread %.4f; Amdahl foretells 4 cores %.2f, 8 cores %.2f, "
           "16 cores %.2f times the one thread's speed\n",
           one_thread_share, Amdahl(one_thread_share, 4), Amdahl(one_thread_share, 8),
           Amdahl(one_thread_share, 16));
  if (!same) {
    printf("the streams differ from zlib's\n");
    return 1;
  }
  return 0;
}
