// SupportFile.dat: a plain sequence of records, no header, no trailer.
//
//   offset 0      4 bytes  length n of data, unsigned 32-bit little-endian
//   offset 4      name     the file's bare name, then one 0x00 byte
//   after name    n bytes  the file's content as one zlib stream (RFC 1950)
#pragma once

#include <cstddef>
#include <cstdint>

namespace fardel {

constexpr const char kSupportFileName[] = "SupportFile.dat";
// A run writes the support file under its name with this suffix, until it
// is complete.
constexpr const char kPartSuffix[] = ".part";
constexpr size_t kMaxRecordName = 255;
constexpr uint64_t kMaxRecordData = 0xFFFFFFFFu;

inline void EncodeRecordLength(uint32_t length, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(length >> (8 * i));
}

// The bytes a record takes: its length, its name with the 0x00, its data.
constexpr uint64_t RecordSize(size_t name_length, uint64_t data_length) {
  return 4 + name_length + 1 + data_length;
}

inline uint32_t DecodeRecordLength(const unsigned char in[4]) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace fardel
