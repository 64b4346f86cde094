// A count and its noun, as the tool's summaries say them.
#pragma once

#include <cstdint>
#include <string>

namespace fardel {

// "1 record", "2 records".
inline std::string Counted(uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace fardel
