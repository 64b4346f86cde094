#include "compressor.h"

#include <zlib.h>

#include "deflate/exact_deflate.h"

namespace fardel {
namespace {

constexpr size_t kChunk = 10000;

// The word, a line feed, then zlib's own text, which ends the diagnostic.
std::string ZlibDiagnostic(const char* what, const z_stream& stream) {
  return std::string(what) + "\n" + (stream.msg ? stream.msg : "");
}

// A failed read of the input, in the platform's words.
Result ReadFailed(const std::string& error) { return {Fault::kCannotRead, error}; }

// The zlib stream being made, its output buffer and where full pieces go.
struct ZlibDeflation {
  z_stream stream = {};
  unsigned char out[kChunk];
  Platform* os;
  CompressSink* sink;
  ReadCounter* read;
  Result result;

  // Both record a failure in result and return false for it.
  bool Wrote(size_t size) {
    result = sink->Write(out, size);
    return result.ok();
  }
  bool GiveUp(const char* what, int code = Z_STREAM_ERROR) {
    result = {code == Z_MEM_ERROR ? Fault::kNoMemory : Fault::kCannotCompress,
              ZlibDiagnostic(what, stream)};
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

void CompressStreams(ZlibDeflation* d, File* input) {
  unsigned char in[kChunk];
  d->stream.next_out = d->out;
  d->stream.avail_out = kChunk;

  std::string error;
  for (;;) {
    size_t got = 0;
    // A failed read must not pass for the end of the file.
    if (!d->os->Read(input, in, kChunk, &got, &error)) {
      d->result = ReadFailed(error);
      return;
    }
    if (got == 0) break;
    d->read->Add(got);
    d->stream.next_in = in;
    d->stream.avail_in = static_cast<uInt>(got);
    if (!DeflateBuffer(d)) return;
  }
  FinishStream(d);
}

}  // namespace

Result CompressFile(Platform& os, File* input, CompressSink& output, ReadCounter& read) {
  ZlibDeflation d;
  d.os = &os;
  d.sink = &output;
  d.read = &read;
  const int started = deflateInit(&d.stream, 9);
  if (started != Z_OK) {
    d.GiveUp("compress error", started);
    return d.result;
  }
  CompressStreams(&d, input);
  // deflateEnd reports Z_DATA_ERROR for a stream left unfinished, which the
  // result above already accounts for.
  if (deflateEnd(&d.stream) == Z_STREAM_ERROR && d.result.ok())
    d.result = {Fault::kCannotCompress, ""};
  return d.result;
}

namespace {

// Both keep the result of their last failure, which the deflate reports
// only by its kind.
class FileInput final : public deflate9::DeflateInput {
 public:
  FileInput(Platform& os, File* file, ReadCounter& counter)
      : os_(os), file_(file), counter_(counter) {}
  // Fills the buffer unless the file ends first.
  bool Read(uint8_t* data, size_t size, size_t* got) override {
    *got = 0;
    std::string error;
    bool ok = true;
    while (*got < size) {
      size_t part = 0;
      ok = os_.Read(file_, data + *got, size - *got, &part, &error);
      if (!ok || part == 0) break;
      *got += part;
    }
    counter_.Add(*got);
    read_ += *got;
    if (!ok) failure_ = ReadFailed(error);
    return ok;
  }
  uint64_t read() const { return read_; }
  const Result& failure() const { return failure_; }

 private:
  Platform& os_;
  File* file_;
  ReadCounter& counter_;
  uint64_t read_ = 0;
  Result failure_;
};

class SinkOutput final : public deflate9::DeflateOutput {
 public:
  explicit SinkOutput(CompressSink& sink) : sink_(sink) {}
  bool Write(const uint8_t* data, size_t size) override {
    failure_ = sink_.Write(data, size);
    return failure_.ok();
  }
  const Result& failure() const { return failure_; }

 private:
  CompressSink& sink_;
  Result failure_;
};

}  // namespace

Result DeflateFile(Platform& os, File* input, uint64_t told_size, CompressSink& output,
                   ThreadBudget* threads, ReadCounter& read) {
  FileInput in(os, input, read);
  SinkOutput out(output);
  using deflate9::Status;
  const Status made = threads && threads->size() > 1 && told_size >= kSplitFrom
                          ? deflate9::DeflateOnThreads(in, out, kChunk, *threads)
                          : deflate9::DeflateOnOneThread(in, out, kChunk);
  switch (made) {
    case Status::kDone: return Result();
    case Status::kCannotRead: return in.failure();
    case Status::kCannotWrite: return out.failure();
    case Status::kStreamCheckFailed:
    case Status::kNoMemory: break;
  }
  // What was read of a stream to be forgotten is read again.
  read.TakeBack(in.read());
  return {made == Status::kNoMemory ? Fault::kNoMemory : Fault::kStreamCheckFailed, ""};
}

Result CompressStream(Platform& os, File* input, uint64_t told_size, CompressSink& output,
                      ThreadBudget* threads, ReadCounter& read, Remade* remade,
                      DeflateEngine engine) {
  *remade = Remade::kNo;
  const Result made = engine(os, input, told_size, output, threads, read);
  if (made.code != Fault::kStreamCheckFailed && made.code != Fault::kNoMemory) return made;
  *remade = made.code == Fault::kStreamCheckFailed ? Remade::kFailedCheck : Remade::kNoMemory;
  // The stream is forgotten, and zlib makes it again.
  const Result restarted = output.Restart();
  if (!restarted.ok()) return restarted;
  std::string error;
  if (!os.Rewind(input, &error)) return ReadFailed(error);
  return CompressFile(os, input, output, read);
}

}  // namespace fardel
