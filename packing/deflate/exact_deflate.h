// A level-9 zlib stream made without zlib's deflate, byte for byte the
// stream zlib makes, on one thread or on several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fardel::deflate {

// The zlib stream of data as zlib makes it at level 9 when it is handed the
// input piece bytes at a time (the last piece shorter), or all at once when
// piece is 0.
std::vector<uint8_t> DeflateLikeZlib(const uint8_t* data, size_t size, size_t piece);

}  // namespace fardel::deflate
