/*
 * Reads support files without the packer's code, as a run of records, each a four-byte
 * little-endian data length, a NUL-ended name and that many bytes of data, and inflates a record's
 * stored zlib stream back to its content. Both report bad input as non-fatal gtest failures and
 * still return what they got.
 */
#include "support_file_parser.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

namespace fardel_test {

// Each malformed record stops the loop but keeps the records before it; empty input gives an empty
// list with no failure.
std::vector<Record> ParseSupportFile(const std::string& bytes) {
  std::vector<Record> records;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) {
      ADD_FAILURE() << "truncated length at " << pos;
      break;
    }
    // The cast through unsigned char keeps a byte above 0x7F from spreading sign bits into the
    // length.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
    const uint32_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    pos += 4;
    // The name ends at the first NUL after the length.
    const size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated name at " << pos;
      break;
    }
    Record record{bytes.substr(pos, end - pos), ""};
    pos = end + 1;
    // Written as remaining against length, so the check cannot wrap; pos is at most the size here.
    if (bytes.size() - pos < length) {
      ADD_FAILURE() << "data beyond the end for " << record.name;
      break;
    }
    record.data = bytes.substr(pos, length);
    pos += length;
    records.push_back(record);
  }
  return records;
}

std::string Inflate(const std::string& zlib_stream) {
  z_stream stream = {};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlib_stream.data()));
  stream.avail_in = static_cast<uInt>(zlib_stream.size());
  std::string content;
  char out[16384];
  int result;
  // Each pass appends whatever the 16 KiB buffer received; the loop ends on Z_STREAM_END or on any
  // error, including Z_BUF_ERROR for a stream cut short.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    result = inflate(&stream, Z_NO_FLUSH);
    content.append(out, sizeof out - stream.avail_out);
  } while (result == Z_OK);
  EXPECT_EQ(result, Z_STREAM_END) << "the zlib stream does not inflate";
  // Input left over means bytes were stored after the stream had ended.
  EXPECT_EQ(stream.avail_in, 0u) << "bytes follow the zlib stream";
  inflateEnd(&stream);
  return content;
}

}  // namespace fardel_test
