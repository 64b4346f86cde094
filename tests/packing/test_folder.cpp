/*
 * Provides the helpers the packing tests share: a temporary folder made under a random name and
 * removed with everything in it when destroyed, file access relative to that folder, a scoped
 * change of the working directory, a window that records each call it gets, a parser of support
 * file records, a zlib inflater and seeded byte generators. Every relative path is joined to the
 * canonical root, and Path("") gives the root itself. Parsing and inflating report problems as
 * non-fatal test failures and return what they have so far.
 */
#include "test_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "support_run.h"

namespace fardel_test {

TestFolder::TestFolder() {
  // The generator is shared by every folder, and the loop draws again until create_directory
  // reports a directory it made itself, so two live folders never share a root.
  static std::mt19937 seed(std::random_device{}());
  for (;;) {
    root_ = fs::temp_directory_path() / ("fardel-test-" + std::to_string(seed()));
    if (fs::create_directory(root_)) break;
  }
  // The run works with full paths as the platform gives them.
  root_ = fs::canonical(root_);
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  // Owner rights are added back first so remove_all can enter and delete folders a test made
  // unreadable or unwritable; errors are ignored so the destructor does not throw.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

std::string TestFolder::Path(const std::string& relative) const {
  return relative.empty() ? root_.string() : (root_ / relative).string();
}

void TestFolder::Write(const std::string& relative, const std::string& content) const {
  // Missing parent folders are made first, so "Data/Cust.DB" can be written into an empty root.
  fs::create_directories((root_ / relative).parent_path());
  std::ofstream file(root_ / relative, std::ios::binary | std::ios::trunc);
  file << content;
  // A failed assertion returns from Write only; the calling test goes on.
  ASSERT_TRUE(file.good()) << relative;
}

std::string TestFolder::Read(const std::string& relative) const {
  // A missing file yields an empty string rather than an error.
  std::ifstream file(root_ / relative, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool TestFolder::Exists(const std::string& relative) const {
  return fs::exists(root_ / relative);
}

void TestFolder::MakeFolder(const std::string& relative) const {
  fs::create_directories(root_ / relative);
}

// "Qor", up to four hexadecimal digits, ".TMP" in either case: Windows does
// not pad the number.
bool IsTempName(const std::string& name) {
  // With "Qor" and a four-character extension, sizes 9 to 11 leave two to four digits: "Qor1A.tmp"
  // passes, "Qor1.TMP" does not.
  if (name.size() < 9 || name.size() > 11 || name.compare(0, 3, "Qor") != 0) return false;
  const std::string extension = name.substr(name.size() - 4);
  if (extension != ".TMP" && extension != ".tmp") return false;
  for (size_t i = 3; i < name.size() - 4; ++i)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::vector<std::string> TestFolder::TempFiles() const {
  std::vector<std::string> names;
  // Only the root's own entries are looked at, not those of its subfolders.
  for (const auto& entry : fs::directory_iterator(root_)) {
    const std::string name = entry.path().filename().string();
    if (IsTempName(name)) names.push_back(name);
  }
  return names;
}

void TestFolder::WriteIni(const std::string& database_value) const {
  Write("Velmora.Ini", "[Settings]\r\nUser=Admin\r\n\r\n[Qor]\r\nDatabase=" +
                           database_value + "\r\nLanguage=EN\r\n");
}

InFolder::InFolder(const fs::path& folder) : previous_(fs::current_path()) {
  // The working directory belongs to the whole process, so the previous one is kept and restored
  // when this object goes out of scope.
  fs::current_path(folder);
}

InFolder::~InFolder() { fs::current_path(previous_); }

// Each method stores its argument and appends a short tag to calls, so tests can check the order
// of calls as well as the final state.
void RecordingWindow::ShowMessage(const char* text, const char* caption) {
  messages.push_back({text, caption});
  calls.push_back("message");
}

void RecordingWindow::SetDoneDirCaption(const char* text) {
  done_dir = text;
  calls.push_back("donedir");
}

void RecordingWindow::SetDonePanelVisible(bool visible) {
  done_visible = visible;
  calls.push_back(visible ? "done+" : "done-");
}

void RecordingWindow::SetPackPanelVisible(bool visible) {
  pack_visible = visible;
  calls.push_back(visible ? "pack+" : "pack-");
}

void RecordingWindow::SetDBNameCaption(const char* text) {
  descriptions.push_back(text);
  calls.push_back("dbname");
}

void RecordingWindow::RefreshPackPanel() {
  ++refreshes;
  calls.push_back("refresh");
}

void RecordingWindow::SetAppCursor(int value) {
  cursor = value;
  calls.push_back("cursor" + std::to_string(value));
}

std::vector<Record> ParseSupportFile(const std::string& bytes) {
  std::vector<Record> records;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) {
      ADD_FAILURE() << "truncated length at " << pos;
      break;
    }
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
    // A record is a four-byte little-endian length, a name ending in a zero byte, then that many
    // data bytes; bytes 10 27 00 00 give 10000.
    const uint32_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    pos += 4;
    const size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated name at " << pos;
      break;
    }
    Record record{bytes.substr(pos, end - pos), ""};
    pos = end + 1;
    // Compared as a remaining size, so a huge length cannot overflow pos.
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
  do {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    // Each round appends what inflate produced; any result other than Z_OK, such as Z_BUF_ERROR
    // when input ends early, stops the loop.
    result = inflate(&stream, Z_NO_FLUSH);
    content.append(out, sizeof out - stream.avail_out);
  } while (result == Z_OK);
  EXPECT_EQ(result, Z_STREAM_END) << "the zlib stream does not inflate";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes follow the zlib stream";
  inflateEnd(&stream);
  return content;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Each byte is the low eight bits of one draw, so the same seed gives the same bytes.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string TableLikeBytes(size_t size, unsigned seed) {
  static const char* const kWords[] = {"Smith", "Harbour", "Ltd", "Invoice", "Widget",
                                       "Blue", "Delivered", "Pending", "Mill Lane"};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    char record[64];
    // Each piece has fixed-width fields and is 45 characters long, well inside the buffer.
    snprintf(record, sizeof record, "%08u%-20s%06u2026-%02u-%02u ",
             static_cast<unsigned>(random() % 100000), kWords[random() % 9],
             static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 12 + 1),
             static_cast<unsigned>(random() % 28 + 1));
    bytes += record;
  }
  // The last piece is cut off: a size of 100 gives two whole pieces and 10 characters of a third.
  bytes.resize(size);
  return bytes;
}

}  // namespace fardel_test
