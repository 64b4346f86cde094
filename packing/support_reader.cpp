/*
 * Reads a support file record by record and inflates each record's data. NextHeader parses a
 * length field and a 0x00-terminated name, and InflateData turns that record's zlib data into
 * content for a sink, checking the header, a size cap and the Adler-32 trailer. ReadData stops
 * every read at the current record's end, using data_left_ and position_, so the next NextHeader
 * can skip whatever InflateData left unread. Calls go NextHeader, then optionally InflateData,
 * repeated until NextHeader returns false.
 */
#include "support_reader.h"

#include <zlib.h>

#include "support_format.h"

namespace fardel {
namespace {

constexpr size_t kInChunk = 16384;
constexpr size_t kOutChunk = 32768;

// RFC 1950 header: method 8 (deflate), window up to 32 KiB, no preset
// dictionary, check bits valid.
bool IsZlibHeader(unsigned char cmf, unsigned char flg) {
  // Example: 0x78 0x9C passes, since method 8, CINFO 7 (a 32 KiB window) and 0x789C = 30876 = 31 ×
  // 996.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 &&
         ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

std::string InflateResult::Describe() const {
  switch (status) {
    case InflateStatus::kOk: return "ok";
    case InflateStatus::kBadHeader: return "data is not a zlib stream";
    case InflateStatus::kBadData: return "zlib stream is corrupt";
    case InflateStatus::kTruncated: return "zlib stream is cut short";
    case InflateStatus::kTrailingBytes: return "bytes follow the end of the zlib stream";
    case InflateStatus::kBadChecksum: return "Adler-32 does not match the content";
    case InflateStatus::kTooLarge: return "content exceeds the size limit";
    case InflateStatus::kSinkFailed: return "content could not be written";
    case InflateStatus::kReadError: return "the support file could not be read";
  }
  return "unknown";
}

SupportFileReader::SupportFileReader(FILE* file, uint64_t file_size)
    : file_(file), file_size_(file_size) {}

size_t SupportFileReader::ReadData(unsigned char* buffer, size_t size) {
  // Keeps reads inside the current record, so a record's data never runs into the next header.
  if (size > data_left_) size = static_cast<size_t>(data_left_);
  const size_t got = size ? fread(buffer, 1, size, file_) : 0;
  data_left_ -= got;
  position_ += got;
  return got;
}

bool SupportFileReader::NextHeader(RecordHeader* header, std::string* problem) {
  unsigned char scratch[kInChunk];
  // Drains what InflateData left of the previous record, or all of it when InflateData was not
  // called, so the length field is read at the record boundary.
  while (data_left_ > 0)
    if (ReadData(scratch, sizeof scratch) == 0) {
      *problem = "the support file could not be read";
      return false;
    }
  problem->clear();
  // A false return with an empty problem is a clean end of file; any other false leaves a
  // description in problem.
  if (position_ >= file_size_) return false;

  header->index = next_index_++;
  header->offset = position_;
  header->name.clear();
  unsigned char length[4];
  const size_t got = fread(length, 1, sizeof length, file_);
  position_ += got;
  if (got != sizeof length) {
    *problem = "truncated record: only " + std::to_string(got) +
               " bytes of its length field";
    return false;
  }
  header->length = DecodeRecordLength(length);

  for (;;) {
    const int c = fgetc(file_);
    if (c == EOF) {
      *problem = "the name has no terminating 0x00 before the end of the file";
      return false;
    }
    ++position_;
    if (c == 0) break;
    // The check comes before the push, so a name of exactly kMaxRecordName bytes is accepted.
    if (header->name.size() == kMaxRecordName) {
      *problem = "the name is longer than 255 bytes";
      return false;
    }
    header->name.push_back(static_cast<char>(c));
  }
  // The first test keeps file_size_ - position_ from wrapping around when a short file_size_ was
  // given.
  if (position_ > file_size_ || header->length > file_size_ - position_) {
    *problem = "the length " + std::to_string(header->length) +
               " reaches beyond the end of the file (" +
               std::to_string(file_size_ - position_) + " bytes left)";
    return false;
  }
  data_left_ = header->length;
  return true;
}

InflateResult SupportFileReader::InflateData(const ContentSink& sink,
                                             uint64_t max_content) {
  InflateResult result;
  unsigned char in[kInChunk];
  unsigned char out[kOutChunk];

  if (data_left_ < 2) {
    result.status = InflateStatus::kTruncated;
    return result;
  }
  ReadData(in, 2);
  // The two header bytes are checked here and not passed to zlib, because the stream below is
  // opened as raw deflate.
  if (!IsZlibHeader(in[0], in[1])) {
    result.status = InflateStatus::kBadHeader;
    return result;
  }

  z_stream stream = {};
  // The negative window bits ask for raw deflate with no header or trailer handling, so the
  // Adler-32 is computed and compared by hand below.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    result.status = InflateStatus::kBadData;
    return result;
  }
  uLong adler = adler32(0, nullptr, 0);
  int ret = Z_OK;
  while (ret != Z_STREAM_END && result.status == InflateStatus::kOk) {
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(ReadData(in, sizeof in));
      stream.next_in = in;
      if (stream.avail_in == 0) {
        // ferror separates a failing read from data that simply ended before Z_STREAM_END.
        result.status = ferror(file_) ? InflateStatus::kReadError
                                      : InflateStatus::kTruncated;
        break;
      }
    }
    stream.next_out = out;
    stream.avail_out = sizeof out;
    ret = inflate(&stream, Z_NO_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END) {
      result.status = InflateStatus::kBadData;
      break;
    }
    const size_t produced = sizeof out - stream.avail_out;
    adler = adler32(adler, out, static_cast<uInt>(produced));
    result.inflated += produced;
    // The limit is checked on the running total after each chunk, so at most one chunk past
    // max_content is produced, and that chunk never reaches the sink.
    if (result.inflated > max_content)
      result.status = InflateStatus::kTooLarge;
    else if (sink && produced > 0 && !sink(out, produced))
      result.status = InflateStatus::kSinkFailed;
  }

  // What inflate left unread, plus the rest of the record, is the trailer.
  unsigned char trailer[4];
  size_t have = 0;
  if (result.status == InflateStatus::kOk) {
    // Bytes already read into in but not consumed by inflate come first in the trailer.
    while (have < 4 && stream.avail_in > 0) {
      trailer[have++] = *stream.next_in++;
      --stream.avail_in;
    }
    have += ReadData(trailer + have, 4 - have);
    if (have < 4) {
      result.status = InflateStatus::kTruncated;
    } else if (stream.avail_in > 0 || data_left_ > 0) {
      result.status = InflateStatus::kTrailingBytes;
    } else {
      // The stored checksum is big-endian.
      const uLong stored = static_cast<uLong>(trailer[0]) << 24 |
                           static_cast<uLong>(trailer[1]) << 16 |
                           static_cast<uLong>(trailer[2]) << 8 | trailer[3];
      if (stored != adler) result.status = InflateStatus::kBadChecksum;
    }
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace fardel
