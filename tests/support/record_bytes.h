// Support-file records made by hand, good or damaged, for the reader's tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace fardel_test {

// compressBound gives the largest size the stream could take, and compress2 writes the real size
// back into size, so the resize trims the unused tail; level 9 is the strongest setting.
inline std::string ZlibOf(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
            reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()), 9);
  out.resize(size);
  return out;
}

// The length is stored as four bytes, lowest first, followed by the name, one NUL and the data;
// data of 300 bytes starts the record with 0x2C, 0x01, 0x00, 0x00.
inline std::string RecordOf(const std::string& name, const std::string& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  std::string record = {static_cast<char>(n), static_cast<char>(n >> 8),
                        static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
  return record + name + std::string(1, '\0') + data;
}

}  // namespace fardel_test
