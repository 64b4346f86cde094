#include "test_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace fardel_test {

TestFolder::TestFolder() {
  static std::mt19937 seed(std::random_device{}());
  for (;;) {
    root_ = fs::temp_directory_path() / ("fardel-test-" + std::to_string(seed()));
    if (fs::create_directory(root_)) break;
  }
  // The run works with full paths as the platform gives them.
  root_ = fs::canonical(root_);
}

namespace {

// Removes folder and everything below it, as far as it can. Each folder's
// names are all read before the first is removed: under Wine,
// fs::remove_all, which removes names while it reads them, once went round
// a name it had removed, stat after stat, for as long as the test ran.
void RemoveTree(const fs::path& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::vector<fs::path> names;
  for (fs::directory_iterator entry(folder, ignored), end; !ignored && entry != end;
       entry.increment(ignored))
    names.push_back(entry->path());
  for (const fs::path& name : names) {
    if (fs::is_directory(fs::symlink_status(name, ignored)))
      RemoveTree(name);
    else
      fs::remove(name, ignored);
  }
  fs::remove(folder, ignored);
}

}  // namespace

TestFolder::~TestFolder() { RemoveTree(root_); }

std::string TestFolder::Path(const std::string& relative) const {
  return relative.empty() ? root_.string() : (root_ / relative).string();
}

void TestFolder::Write(const std::string& relative, const std::string& content) const {
  fs::create_directories((root_ / relative).parent_path());
  std::ofstream file(root_ / relative, std::ios::binary | std::ios::trunc);
  file << content;
  ASSERT_TRUE(file.good()) << relative;
}

std::string TestFolder::Read(const std::string& relative) const {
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
  if (name.size() < 9 || name.size() > 11 || name.compare(0, 3, "Qor") != 0) return false;
  const std::string extension = name.substr(name.size() - 4);
  if (extension != ".TMP" && extension != ".tmp") return false;
  for (size_t i = 3; i < name.size() - 4; ++i)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::vector<std::string> TestFolder::TempFiles() const {
  std::vector<std::string> names;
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
  fs::current_path(folder);
}

InFolder::~InFolder() { fs::current_path(previous_); }

OpenedFolder::OpenedFolder(const std::string& path) {
  std::string error;
  folder_ = fardel::NativePlatform().OpenFolder(path, &error);
  EXPECT_NE(folder_, nullptr) << path << ": " << error;
}

OpenedFolder::~OpenedFolder() {
  if (folder_) fardel::NativePlatform().CloseFolder(folder_);
}

}  // namespace fardel_test
