#include "support_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "support_format.h"

namespace fardel {
namespace {

constexpr size_t kInChunk = 16384;
// Read from the source at a time, so that a byte at a time costs no call.
constexpr size_t kBufferBytes = 1 << 16;
constexpr size_t kOutChunk = 32768;
constexpr const char kReadFailed[] = "the support file could not be read";

// RFC 1950 header: method 8 (deflate), window up to 32 KiB, no preset
// dictionary, check bits valid.
bool IsZlibHeader(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 &&
         ((cmf << 8) | flg) % 31 == 0;
}

uLong StoredAdler(const unsigned char trailer[4]) {
  return static_cast<uLong>(trailer[0]) << 24 | static_cast<uLong>(trailer[1]) << 16 |
         static_cast<uLong>(trailer[2]) << 8 | trailer[3];
}

// A record whose length runs past the data the file holds.
std::string BeyondTheEnd(uint64_t length, uint64_t data_bytes) {
  return "the length " + std::to_string(length) + " reaches beyond the end of the file (" +
         std::to_string(data_bytes) + " bytes of data follow)";
}

const char* StatusText(InflateStatus status) {
  switch (status) {
    case InflateStatus::kOk: return "ok";
    case InflateStatus::kBadHeader: return "data is not a zlib stream; reading stops here";
    case InflateStatus::kPastEnd: return "the length reaches beyond the end of the file";
    case InflateStatus::kBadData: return "zlib stream is corrupt";
    case InflateStatus::kTruncated: return "zlib stream is cut short";
    case InflateStatus::kTrailingBytes: return "bytes follow the end of the zlib stream";
    case InflateStatus::kBadChecksum: return "Adler-32 does not match the content";
    case InflateStatus::kTooLarge: return "content exceeds the size limit";
    case InflateStatus::kSinkFailed: return "content could not be written";
    case InflateStatus::kReadError: return kReadFailed;
  }
  return "unknown";
}

}  // namespace

// The raw deflate stream after the zlib header, with the Adler-32 of what it
// gave so far.
struct SupportFileReader::Inflation {
  Inflation() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflation() {
    if (ready) inflateEnd(&stream);
  }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;

  z_stream stream = {};
  bool ready = false;
  uLong adler = adler32(0, nullptr, 0);
  unsigned char in[kInChunk];
};

std::string InflateResult::Describe() const {
  if (status == InflateStatus::kReadError)
    return read_failure.empty() ? kReadFailed : std::string(kReadFailed) + ": " + read_failure;
  if (!beyond_end) return StatusText(status);
  const std::string past_end = BeyondTheEnd(length, data_bytes);
  if (status == InflateStatus::kPastEnd) return past_end;
  return std::string(StatusText(status)) + "; " + past_end;
}

SupportFileReader::SupportFileReader(ByteSource& source, std::string start)
    : source_(source), buffered_(std::move(start)) {}

// True when bytes wait in the buffer, read anew once it is all taken.
bool SupportFileReader::Fill() {
  if (taken_ < buffered_.size()) return true;
  if (ended_) return false;
  buffered_.resize(kBufferBytes);
  taken_ = 0;
  size_t got = 0;
  read_failed_ = !source_.Read(reinterpret_cast<unsigned char*>(&buffered_[0]), kBufferBytes, &got);
  buffered_.resize(read_failed_ ? 0 : got);
  ended_ = buffered_.empty();
  return !ended_;
}

size_t SupportFileReader::Read(unsigned char* buffer, size_t size) {
  size_t done = 0;
  while (done < size && Fill()) {
    const size_t part = std::min(size - done, buffered_.size() - taken_);
    std::memcpy(buffer + done, buffered_.data() + taken_, part);
    taken_ += part;
    done += part;
  }
  return done;
}

int SupportFileReader::ReadByte() {
  return Fill() ? static_cast<unsigned char>(buffered_[taken_++]) : EOF;
}

size_t SupportFileReader::ReadData(unsigned char* buffer, size_t size) {
  if (size > data_left_) size = static_cast<size_t>(data_left_);
  const size_t got = size ? Read(buffer, size) : 0;
  data_left_ -= got;
  position_ += got;
  return got;
}

std::string SupportFileReader::ReadFailedText() const {
  const std::string why = source_.ReadFailure();
  return why.empty() ? kReadFailed : std::string(kReadFailed) + ": " + why;
}

// The input gave out inside a record's data: nothing follows.
InflateStatus SupportFileReader::InputEnded() {
  stopped_ = true;
  return read_failed_ ? InflateStatus::kReadError : InflateStatus::kPastEnd;
}

bool SupportFileReader::NextHeader(RecordHeader* header, std::string* problem) {
  problem->clear();
  if (stopped_ || !SkipData(problem)) return false;
  if (off_its_length_ && LengthImplausible(*header, problem)) return false;
  off_its_length_ = false;
  header->index = next_index_++;
  header->offset = position_;
  header->name.clear();
  return ReadLength(header, problem) && ReadName(header, problem);
}

bool SupportFileReader::SkipData(std::string* problem) {
  unsigned char scratch[kInChunk];
  while (data_left_ > 0)
    if (ReadData(scratch, sizeof scratch) == 0) {
      stopped_ = true;
      *problem = read_failed_ ? ReadFailedText() : BeyondTheEnd(length_, length_ - data_left_);
      return false;
    }
  return true;
}

// Called where the previous record's length ends, after its stream ended
// elsewhere: the length is to blame when no header follows there.
bool SupportFileReader::LengthImplausible(const RecordHeader& previous, std::string* problem) {
  if (HeaderFollows()) return false;
  stopped_ = true;
  *problem = "the length " + std::to_string(previous.length) +
             " is implausible: no record's header follows where it ends, at offset " +
             std::to_string(position_);
  if (stream_end_) *problem += "; its zlib stream ends at offset " + std::to_string(stream_end_);
  *problem += "; reading stops here";
  return true;
}

// Whether the bytes ahead have the shape of a record's header: a length, a
// name that ends in 0x00 within the longest name's bytes, a zlib header.
// The end of the file counts as one too. Nothing is taken.
bool SupportFileReader::HeaderFollows() {
  const size_t available = Peek(4 + kMaxRecordName + 1 + 2);
  if (available == 0) return true;
  const char* ahead = buffered_.data() + taken_;
  const void* end = available > 4 ? std::memchr(ahead + 4, 0, available - 4) : nullptr;
  if (!end) return false;
  const size_t name_end = static_cast<size_t>(static_cast<const char*>(end) - ahead);
  return name_end > 4 && name_end + 2 < available &&
         IsZlibHeader(static_cast<unsigned char>(ahead[name_end + 1]),
                      static_cast<unsigned char>(ahead[name_end + 2]));
}

// Makes up to size bytes wait in the buffer, fewer only where the input
// ends; returns how many wait.
size_t SupportFileReader::Peek(size_t size) {
  if (buffered_.size() - taken_ >= size || ended_) return buffered_.size() - taken_;
  buffered_.erase(0, taken_);
  taken_ = 0;
  while (buffered_.size() < size && !ended_) {
    const size_t had = buffered_.size();
    buffered_.resize(had + kBufferBytes);
    size_t got = 0;
    read_failed_ = !source_.Read(reinterpret_cast<unsigned char*>(&buffered_[had]), kBufferBytes,
                                 &got);
    buffered_.resize(had + (read_failed_ ? 0 : got));
    ended_ = read_failed_ || got == 0;
  }
  return std::min(size, buffered_.size());
}

bool SupportFileReader::ReadLength(RecordHeader* header, std::string* problem) {
  unsigned char length[4];
  const size_t got = Read(length, sizeof length);
  position_ += got;
  if (got == sizeof length) {
    header->length = DecodeRecordLength(length);
    return true;
  }
  stopped_ = true;
  if (read_failed_)
    *problem = ReadFailedText();
  else if (got > 0)
    *problem = "truncated record: only " + std::to_string(got) + " bytes of its length field";
  return false;  // with no problem: the file ends between records
}

bool SupportFileReader::ReadName(RecordHeader* header, std::string* problem) {
  stopped_ = true;  // unless the name is well-formed
  for (;;) {
    const int c = ReadByte();
    if (c == EOF) {
      *problem = read_failed_ ? ReadFailedText()
                               : "the name has no terminating 0x00 before the end of the file";
      return false;
    }
    ++position_;
    if (c == 0) break;
    if (header->name.size() == kMaxRecordName) {
      // Not shown: 255 bytes that are no name are of no help.
      header->name.clear();
      *problem = "the name is longer than " + std::to_string(kMaxRecordName) + " bytes";
      return false;
    }
    header->name.push_back(static_cast<char>(c));
  }
  stopped_ = false;
  length_ = header->length;
  data_left_ = header->length;
  return true;
}

InflateResult SupportFileReader::InflateData(const ContentSink& sink,
                                             uint64_t max_content) {
  InflateResult result;
  stream_end_ = 0;
  result.status = ReadZlibHeader();
  if (result.status == InflateStatus::kOk) InflateStream(sink, max_content, &result);
  result.stream_end = stream_end_;
  // A stream that ends before the record does, or a record that ends
  // before its stream does: one of the two is wrong, the length or the data.
  off_its_length_ = result.status == InflateStatus::kTrailingBytes ||
                    result.status == InflateStatus::kTruncated;
  ReadRestOfRecord(&result);
  if (result.status == InflateStatus::kReadError) result.read_failure = source_.ReadFailure();
  return result;
}

void SupportFileReader::InflateStream(const ContentSink& sink, uint64_t max_content,
                                      InflateResult* result) {
  Inflation inflation;
  result->status = inflation.ready
                       ? InflateBody(inflation, sink, max_content, &result->inflated)
                       : InflateStatus::kBadData;
  result->adler32 = static_cast<uint32_t>(inflation.adler);
  if (result->status == InflateStatus::kOk) result->status = CheckTrailer(inflation);
}

// Reads what is left of the record's data, which tells whether the file
// holds all of it.
void SupportFileReader::ReadRestOfRecord(InflateResult* result) {
  unsigned char scratch[kInChunk];
  while (!stopped_ && data_left_ > 0)
    if (ReadData(scratch, sizeof scratch) == 0) InputEnded();
  result->length = length_;
  result->data_bytes = length_ - data_left_;
  // Past data that is no zlib stream nothing is read, its length unknown.
  if (data_left_ == 0 || result->status == InflateStatus::kBadHeader) return;
  result->beyond_end = true;
  // Bytes that the file does not hold cannot follow the stream, nor be read.
  if (result->status == InflateStatus::kOk || result->status == InflateStatus::kTrailingBytes)
    result->status = read_failed_ ? InflateStatus::kReadError : InflateStatus::kPastEnd;
}

InflateStatus SupportFileReader::ReadZlibHeader() {
  unsigned char header[2];
  const size_t got = ReadData(header, sizeof header);
  if (got == sizeof header && IsZlibHeader(header[0], header[1])) return InflateStatus::kOk;
  if (got < sizeof header && data_left_ > 0) return InputEnded();
  stopped_ = true;
  return InflateStatus::kBadHeader;
}

InflateStatus SupportFileReader::InflateBody(Inflation& inflation, const ContentSink& sink,
                                             uint64_t max_content, uint64_t* inflated) {
  z_stream& stream = inflation.stream;
  unsigned char out[kOutChunk];
  int ret = Z_OK;
  while (ret != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(ReadData(inflation.in, sizeof inflation.in));
      stream.next_in = inflation.in;
      if (stream.avail_in == 0)
        return data_left_ > 0 ? InputEnded() : InflateStatus::kTruncated;
    }
    stream.next_out = out;
    stream.avail_out = sizeof out;
    ret = inflate(&stream, Z_NO_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END) return InflateStatus::kBadData;
    const size_t produced = sizeof out - stream.avail_out;
    inflation.adler = adler32(inflation.adler, out, static_cast<uInt>(produced));
    *inflated += produced;
    if (*inflated > max_content) return InflateStatus::kTooLarge;
    if (sink && produced > 0 && !sink(out, produced)) return InflateStatus::kSinkFailed;
  }
  return InflateStatus::kOk;
}

// What inflate left unread, plus the rest of the record, is the trailer.
InflateStatus SupportFileReader::CheckTrailer(Inflation& inflation) {
  z_stream& stream = inflation.stream;
  unsigned char trailer[4];
  size_t have = 0;
  while (have < sizeof trailer && stream.avail_in > 0) {
    trailer[have++] = *stream.next_in++;
    --stream.avail_in;
  }
  have += ReadData(trailer + have, sizeof trailer - have);
  if (have < sizeof trailer)
    return data_left_ > 0 ? InputEnded() : InflateStatus::kTruncated;
  if (stream.avail_in > 0 || data_left_ > 0) {
    stream_end_ = position_ - stream.avail_in;
    return InflateStatus::kTrailingBytes;
  }
  return StoredAdler(trailer) == inflation.adler ? InflateStatus::kOk
                                                 : InflateStatus::kBadChecksum;
}

}  // namespace fardel
