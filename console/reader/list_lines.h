// list's lines: one row a record, and the sizes as the rows and the totals
// give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace fardel {

// A size as ls -h and du -h give it: bytes up to 1023, then K, M, G... of
// 1024, with one decimal below 10, rounded up ("1.5K", "12M").
std::string HumanSize(uint64_t bytes);

struct LinesLayout {
  bool terminal = false;        // a header row and aligned columns
  size_t columns = 0;           // the terminal's width; 0 when it is not known
  bool human_readable = false;  // sizes as HumanSize gives them
};

// On a terminal a header row and columns aligned, narrowed to the
// terminal's width, a long name cut in its middle so that no row wraps;
// for a pipe columns split by tabs, whole. The sizes come as pack prints
// them, inflated first; the name last, as it may hold anything.
class Lines {
 public:
  Lines(std::ostream& out, const LinesLayout& layout);
  // name as Printable shows it.
  void Row(uint64_t inflated, uint64_t compressed, const char* check, const std::string& name);
  // "1.5K" or "1234 bytes", as the totals say a size.
  std::string Size(uint64_t bytes) const;

 private:
  void Write(const std::string& inflated, const std::string& compressed, const std::string& check,
             const std::string& name);
  std::string SizeColumn(uint64_t bytes) const;

  std::ostream& out_;
  const LinesLayout layout_;
  bool aligned_ = false;  // padded columns, or values a blank apart
};

}  // namespace fardel
