#include "support_file_kind.h"

#include <algorithm>

#include "record_names.h"
#include "support_format.h"
#include "table_catalogue.h"

namespace fardel {
namespace {

struct Magic {
  size_t offset;
  const char* bytes;
  size_t size;
  const char* what;
};

// Archives and compressed files, by the magic number each starts with, in
// full: gzip's with its one method, the cabinet's with the reserved bytes
// after it (bzip2's, with its block size, is told apart below).
constexpr Magic kMagics[] = {
    {0, "PK\x03\x04", 4, "a zip archive"},
    {0, "PK\x05\x06", 4, "a zip archive"},
    {0, "\x1F\x8B\x08", 3, "a gzip file"},
    {0, "\x28\xB5\x2F\xFD", 4, "a zstd file"},
    {0, "\xFD" "7zXZ\0", 6, "an xz file"},
    {0, "7z\xBC\xAF\x27\x1C", 6, "a 7-Zip archive"},
    {0, "Rar!\x1A\x07", 6, "a RAR archive"},
    {0, "MSCF\0\0\0\0", 8, "a cabinet archive"},
    {0, "\x04\x22\x4D\x18", 4, "an lz4 file"},
    {257, "ustar", 5, "a tar archive"},
};

bool IsBzip2(const std::string& start) {
  return start.size() >= 4 && start.compare(0, 3, "BZh") == 0 && start[3] >= '1' &&
         start[3] <= '9';
}

const char* ArchiveKind(const std::string& start) {
  for (const Magic& magic : kMagics)
    if (start.size() >= magic.offset + magic.size &&
        start.compare(magic.offset, magic.size, magic.bytes, magic.size) == 0)
      return magic.what;
  return IsBzip2(start) ? "a bzip2 file" : nullptr;
}

// The smallest zlib stream: its header, an empty block, the Adler-32.
constexpr uint64_t kLeastZlibStream = 2 + 2 + 4;

// Whether the file starts as pack starts a support file: a length the
// file can hold, the name of a table's file that extract would take, and
// the zlib header of pack's compression. Such a file is read as a support
// file, whatever magic number its length's bytes happen to make.
bool StartsAsPackWrites(const std::string& start) {
  const size_t name_end = start.size() < 4 ? std::string::npos : start.find('\0', 4);
  if (name_end == std::string::npos || name_end > 4 + kMaxRecordName) return false;
  const std::string name = start.substr(4, name_end - 4);
  if (TableOf(name) == kNoTable || UnsafeNameReason(name)) return false;
  const uint32_t length =
      DecodeRecordLength(reinterpret_cast<const unsigned char*>(start.data()));
  // A file shorter than the bytes looked at is all there: the record fits.
  if (length < kLeastZlibStream ||
      (start.size() < kKindBytes && RecordSize(name.size(), length) > start.size()))
    return false;
  return start.size() >= name_end + 3 && start.compare(name_end + 1, 2, "\x78\xDA") == 0;
}

// What the desk does with the file it was given instead.
std::string UnpackStep(const char* what) {
  if (std::string(what) == "a zip archive") return "unzip it and give the SupportFile.dat inside";
  if (std::string(what) == "a gzip file")
    return "unpack it (gzip -d) and give the SupportFile.dat it holds";
  return "unpack it and give the SupportFile.dat inside";
}

// Letters, blanks and line ends, in any ASCII-based encoding.
bool LooksLikeText(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x20 ? byte != 0x7F : c == '\t' || c == '\n' || c == '\r' || c == '\f';
  });
}

}  // namespace

std::string NotASupportFile(const std::string& start) {
  if (StartsAsPackWrites(start)) return "";
  if (const char* what = ArchiveKind(start))
    return std::string(what) + ", not a support file: " + UnpackStep(what);
  // Every record's name ends with a 0x00 within its first bytes, after
  // the four of its length, which may hold any byte.
  const size_t first_record = 4 + kMaxRecordName + 1;
  const std::string head = start.substr(0, first_record);
  if (head.find('\0', 4) != std::string::npos || head.empty()) return "";
  if (LooksLikeText(head))
    return "a text file, not a support file: ask for the SupportFile.dat that fardel made";
  if (head.size() < first_record) return "";  // a support file cut short, maybe
  return "not a support file (no record name ends in its first " +
         std::to_string(first_record) + " bytes): ask for the SupportFile.dat that fardel made";
}

}  // namespace fardel
