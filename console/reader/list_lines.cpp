#include "list_lines.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include "counted.h"

namespace fardel {
namespace {

// The widths of the aligned columns before the name, and the least room
// left for a name for the columns to be aligned at all; on a narrower
// terminal the values stand a blank apart.
constexpr int kSizeWidth = 12;
constexpr int kCheckWidth = 14;
constexpr size_t kAlignedBeforeName = 2 * kSizeWidth + 2 + kCheckWidth;
constexpr size_t kLeastNameRoom = 12;
const char kCut[] = "...";

// The pieces of a shown name that take one column each, or four for an
// escaped byte (\xNN): a name is only cut between them.
std::vector<std::string> Glyphs(const std::string& shown) {
  std::vector<std::string> glyphs;
  for (size_t at = 0; at < shown.size();) {
    size_t length = 1;
    const unsigned char c = static_cast<unsigned char>(shown[at]);
    if (c == '\\' && at + 1 < shown.size() && shown[at + 1] == 'x') length = 4;
    else if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    glyphs.push_back(shown.substr(at, length));
    at += length;
  }
  return glyphs;
}

size_t ColumnsOf(const std::vector<std::string>& glyphs, size_t from, size_t to) {
  size_t columns = 0;
  for (size_t i = from; i < to; ++i) columns += glyphs[i][0] == '\\' ? glyphs[i].size() : 1;
  return columns;
}

// The name in at most room columns, its middle given up for "...", so that
// its start and its extension stay.
std::string CutToFit(const std::string& shown, size_t room) {
  const std::vector<std::string> glyphs = Glyphs(shown);
  if (ColumnsOf(glyphs, 0, glyphs.size()) <= room || room <= sizeof kCut) return shown;
  const size_t keep = room - (sizeof kCut - 1);
  size_t head = 0, tail = glyphs.size(), used = 0;
  // The tail, with the extension, takes the smaller half.
  while (tail > head) {
    const size_t width = ColumnsOf(glyphs, tail - 1, tail);
    if (used + width > keep / 2) break;
    used += width;
    --tail;
  }
  while (head < tail) {
    const size_t width = ColumnsOf(glyphs, head, head + 1);
    if (used + width > keep) break;
    used += width;
    ++head;
  }
  std::string cut;
  for (size_t i = 0; i < head; ++i) cut += glyphs[i];
  cut += kCut;
  for (size_t i = tail; i < glyphs.size(); ++i) cut += glyphs[i];
  return cut;
}

}  // namespace

std::string HumanSize(uint64_t bytes) {
  static const char kUnits[] = "KMGTPE";
  if (bytes < 1024) return std::to_string(bytes);
  size_t unit = 0;
  uint64_t scale = 1024;
  while (unit + 1 < sizeof kUnits - 1 && bytes / scale >= 1024) scale *= 1024, ++unit;
  const uint64_t whole = bytes / scale, rest = bytes % scale;
  // Rounded up, as ls does: a size is never shown as less than it is.
  const uint64_t tenths = whole * 10 + (rest * 10 + scale - 1) / scale;
  if (tenths < 100)
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + kUnits[unit];
  const uint64_t up = whole + (rest ? 1 : 0);
  if (up >= 1024 && unit + 1 < sizeof kUnits - 1) return std::string("1.0") + kUnits[unit + 1];
  return std::to_string(up) + kUnits[unit];
}

Lines::Lines(std::ostream& out, const LinesLayout& layout) : out_(out), layout_(layout) {
  aligned_ = layout_.terminal &&
             (layout_.columns == 0 || layout_.columns >= kAlignedBeforeName + kLeastNameRoom + 1);
  if (layout_.terminal) Write("INFLATED", "COMPRESSED", "CHECK", "NAME");
}

std::string Lines::SizeColumn(uint64_t bytes) const {
  return layout_.human_readable ? HumanSize(bytes) : std::to_string(bytes);
}

std::string Lines::Size(uint64_t bytes) const {
  if (layout_.human_readable && bytes >= 1024) return HumanSize(bytes);
  return Counted(bytes, "byte");
}

void Lines::Row(uint64_t inflated, uint64_t compressed, const char* check,
                const std::string& name) {
  Write(SizeColumn(inflated), SizeColumn(compressed), check, name);
}

void Lines::Write(const std::string& inflated, const std::string& compressed,
                  const std::string& check, const std::string& name) {
  if (!layout_.terminal) {
    out_ << inflated << "\t" << compressed << "\t" << check << "\t" << name << "\n";
    return;
  }
  std::ostringstream row;
  if (aligned_)
    row << std::setw(kSizeWidth) << inflated << std::setw(kSizeWidth) << compressed << "  "
        << std::left << std::setw(kCheckWidth) << check;
  else
    row << inflated << " " << compressed << " " << check << " ";
  const std::string before = row.str();
  // The last column stays free: a terminal wraps a line that fills it.
  const size_t room = layout_.columns > before.size() + 1 ? layout_.columns - before.size() - 1 : 0;
  out_ << before << (layout_.columns ? CutToFit(name, room) : name) << "\n";
}

}  // namespace fardel
