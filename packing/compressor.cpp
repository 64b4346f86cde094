#include "compressor.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>

#include "deflate/exact_deflate.h"

namespace fardel {
namespace {

constexpr size_t kChunk = 10000;

// Atomic: every compressing thread counts into it while the run's end
// reads it.
std::atomic<uint64_t> failed_checks{0};

// The word, a line feed, then zlib's own text, which ends the diagnostic.
void ReportZlibError(const char* what, const z_stream& stream) {
  fprintf(stderr, "%s\n%s", what, stream.msg ? stream.msg : "");
}

// The zlib stream being made, its output buffer and where full pieces go.
struct ZlibDeflation {
  z_stream stream = {};
  unsigned char out[kChunk];
  CompressSink* sink;
  ReadCounter* read;
  CompressResult result;

  // Both record a failure in result and return false for it.
  bool Wrote(size_t size) {
    if (sink->Write(out, size, &result.error)) return true;
    result.status = CompressStatus::kWriteError;
    return false;
  }
  bool GiveUp(const char* what) {
    ReportZlibError(what, stream);
    result.status = CompressStatus::kCompressError;
    return false;
  }
};

// Writes the full output buffer and points the stream at it again.
bool FlushFullBuffer(ZlibDeflation* d) {
  if (!d->Wrote(kChunk)) return false;
  d->stream.next_out = d->out;
  d->stream.avail_out = kChunk;
  return true;
}

// Feeds one buffer of input through deflate, writing each piece of output
// as soon as the output buffer fills. The first call for the buffer and the
// calls repeated while its input remains have words of their own.
bool DeflateBuffer(ZlibDeflation* d) {
  const char* what = "compress error";
  do {
    if (deflate(&d->stream, Z_NO_FLUSH) != Z_OK) return d->GiveUp(what);
    if (d->stream.avail_out == 0 && !FlushFullBuffer(d)) return false;
    what = "compress error 2";
  } while (d->stream.avail_in > 0);
  return true;
}

bool FinishStream(ZlibDeflation* d) {
  int result;
  do {
    result = deflate(&d->stream, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) return d->GiveUp("compress error 3");
    if (d->stream.avail_out == 0 && !FlushFullBuffer(d)) return false;
  } while (result != Z_STREAM_END);

  const size_t pending = kChunk - d->stream.avail_out;
  return pending == 0 || d->Wrote(pending);
}

void CompressStreams(ZlibDeflation* d, FILE* input) {
  unsigned char in[kChunk];
  d->stream.next_out = d->out;
  d->stream.avail_out = kChunk;

  for (;;) {
    errno = 0;
    const size_t got = fread(in, 1, kChunk, input);
    if (got == 0) break;
    d->read->Add(got);
    d->stream.next_in = in;
    d->stream.avail_in = static_cast<uInt>(got);
    if (!DeflateBuffer(d)) return;
  }
  // A failed read must not pass for the end of the file.
  if (ferror(input)) {
    d->result = {CompressStatus::kReadError, errno};
    return;
  }
  FinishStream(d);
}

}  // namespace

CompressResult CompressFile(FILE* input, CompressSink& output, ReadCounter& read) {
  ZlibDeflation d;
  d.sink = &output;
  d.read = &read;
  if (deflateInit(&d.stream, 9) != Z_OK) {
    d.GiveUp("compress error");
    return d.result;
  }
  CompressStreams(&d, input);
  // deflateEnd reports Z_DATA_ERROR for a stream left unfinished, which the
  // status above already accounts for.
  if (deflateEnd(&d.stream) == Z_STREAM_ERROR && d.result.status == CompressStatus::kOk)
    d.result.status = CompressStatus::kCompressError;
  return d.result;
}

namespace {

class FileInput final : public deflate9::DeflateInput {
 public:
  FileInput(FILE* file, ReadCounter& counter) : file_(file), counter_(counter) {}
  bool Read(uint8_t* data, size_t size, size_t* got) override {
    errno = 0;
    *got = fread(data, 1, size, file_);
    counter_.Add(*got);
    read_ += *got;
    if (!ferror(file_)) return true;
    error_ = errno;
    return false;
  }
  uint64_t read() const { return read_; }
  int error() const { return error_; }

 private:
  FILE* file_;
  ReadCounter& counter_;
  uint64_t read_ = 0;
  int error_ = 0;
};

class SinkOutput final : public deflate9::DeflateOutput {
 public:
  explicit SinkOutput(CompressSink& sink) : sink_(sink) {}
  bool Write(const uint8_t* data, size_t size) override { return sink_.Write(data, size, &error_); }
  int error() const { return error_; }

 private:
  CompressSink& sink_;
  int error_ = 0;
};

}  // namespace

ThreadedDeflate DeflateFileOnThreads(FILE* input, CompressSink& output, ThreadBudget& threads,
                                     ReadCounter& read, int* error) {
  FileInput in(input, read);
  SinkOutput out(output);
  ThreadedDeflate failed = ThreadedDeflate::kCheckFailed;
  switch (deflate9::DeflateOnThreads(in, out, kChunk, threads)) {
    case deflate9::ParallelDeflateResult::kOk: return ThreadedDeflate::kOk;
    case deflate9::ParallelDeflateResult::kReadFailed:
      *error = in.error();
      return ThreadedDeflate::kReadFailed;
    case deflate9::ParallelDeflateResult::kWriteFailed:
      *error = out.error();
      return ThreadedDeflate::kWriteFailed;
    case deflate9::ParallelDeflateResult::kCheckFailed: break;
    case deflate9::ParallelDeflateResult::kOutOfMemory:
      failed = ThreadedDeflate::kOutOfMemory;
      break;
  }
  // What was read is read again.
  read.TakeBack(in.read());
  return failed;
}

CompressResult CompressOnThreads(FILE* input, CompressSink& output, ThreadBudget& threads,
                                 ReadCounter& read, ThreadedEngine engine) {
  int error = 0;
  switch (engine(input, output, threads, read, &error)) {
    case ThreadedDeflate::kOk: return {};
    case ThreadedDeflate::kReadFailed: return {CompressStatus::kReadError, error};
    case ThreadedDeflate::kWriteFailed: return {CompressStatus::kWriteError, error};
    case ThreadedDeflate::kCheckFailed:
      failed_checks.fetch_add(1, std::memory_order_relaxed);
      break;
    case ThreadedDeflate::kOutOfMemory: break;
  }
  if (!output.Restart(&error)) return {CompressStatus::kWriteError, error};
  errno = 0;
  if (fseek(input, 0, SEEK_SET) != 0) return {CompressStatus::kReadError, errno};
  return CompressFile(input, output, read);
}

uint64_t StreamsThatFailedTheirCheck() { return failed_checks.load(std::memory_order_relaxed); }

}  // namespace fardel
