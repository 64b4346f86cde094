#include "compressor.h"

#include <zlib.h>

namespace fardel {
namespace {

constexpr size_t kChunk = 10000;

// The word, a line feed, then zlib's own text, which ends the diagnostic.
void ReportZlibError(const char* what, const z_stream& stream) {
  fprintf(stderr, "%s\n%s", what, stream.msg ? stream.msg : "");
}

// Writes the full output buffer and points the stream at it again.
bool FlushFullBuffer(z_stream* stream, unsigned char* out, FILE* output) {
  if (fwrite(out, 1, kChunk, output) != kChunk) return false;
  stream->next_out = out;
  stream->avail_out = kChunk;
  return true;
}

// Feeds one buffer of input through deflate, writing each piece of output
// as soon as the output buffer fills. The first call for the buffer and the
// calls repeated while its input remains have words of their own.
CompressStatus DeflateInput(z_stream* stream, unsigned char* out,
                            FILE* output) {
  const char* what = "compress error";
  do {
    if (deflate(stream, Z_NO_FLUSH) != Z_OK) {
      ReportZlibError(what, *stream);
      return CompressStatus::kCompressError;
    }
    if (stream->avail_out == 0 && !FlushFullBuffer(stream, out, output))
      return CompressStatus::kWriteError;
    what = "compress error 2";
  } while (stream->avail_in > 0);
  return CompressStatus::kOk;
}

CompressStatus FinishStream(z_stream* stream, unsigned char* out,
                            FILE* output) {
  int result;
  do {
    result = deflate(stream, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) {
      ReportZlibError("compress error 3", *stream);
      return CompressStatus::kCompressError;
    }
    if (stream->avail_out == 0 && !FlushFullBuffer(stream, out, output))
      return CompressStatus::kWriteError;
  } while (result != Z_STREAM_END);

  const size_t pending = kChunk - stream->avail_out;
  if (pending > 0 && fwrite(out, 1, pending, output) != pending)
    return CompressStatus::kWriteError;
  return CompressStatus::kOk;
}

CompressStatus CompressStreams(z_stream* stream, FILE* input, FILE* output) {
  unsigned char in[kChunk];
  unsigned char out[kChunk];
  stream->next_out = out;
  stream->avail_out = kChunk;

  for (;;) {
    const size_t got = fread(in, 1, kChunk, input);
    if (got == 0) break;
    stream->next_in = in;
    stream->avail_in = static_cast<uInt>(got);
    const CompressStatus status = DeflateInput(stream, out, output);
    if (status != CompressStatus::kOk) return status;
  }
  // A failed read must not pass for the end of the file.
  if (ferror(input)) return CompressStatus::kReadError;
  return FinishStream(stream, out, output);
}

}  // namespace

CompressStatus CompressFile(FILE* input, FILE* output) {
  z_stream stream = {};
  if (deflateInit(&stream, 9) != Z_OK) {
    ReportZlibError("compress error", stream);
    return CompressStatus::kCompressError;
  }
  CompressStatus status = CompressStreams(&stream, input, output);
  // deflateEnd reports Z_DATA_ERROR for a stream left unfinished, which the
  // status above already accounts for.
  if (deflateEnd(&stream) == Z_STREAM_ERROR && status == CompressStatus::kOk)
    status = CompressStatus::kCompressError;
  return status;
}

}  // namespace fardel
