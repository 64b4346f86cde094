// Helpers for the packing tests: scratch folders, a recording window, and an
// independent reader of support files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support_window.h"

namespace fardel_test {

namespace fs = std::filesystem;

// A fresh folder that is removed again with everything in it.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const fs::path& root() const { return root_; }
  std::string Path(const std::string& relative = "") const;
  void Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;
  // Names in the folder that the packer's temporary files would have.
  std::vector<std::string> TempFiles() const;

  // Velmora.Ini naming database_value, as Velmora writes it.
  void WriteIni(const std::string& database_value) const;

 private:
  fs::path root_;
};

// Makes the folder the current directory for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder);
  ~InFolder();

 private:
  fs::path previous_;
};

struct Message {
  std::string text;
  std::string caption;
};

class RecordingWindow final : public fardel::SupportWindow {
 public:
  void ShowMessage(const char* text, const char* caption) override;
  void SetDoneDirCaption(const char* text) override;
  void SetDonePanelVisible(bool visible) override;
  void SetPackPanelVisible(bool visible) override;
  void SetDBNameCaption(const char* text) override;
  void RefreshPackPanel() override;
  void SetAppCursor(int cursor) override;

  std::vector<Message> messages;
  std::vector<std::string> descriptions;  // DBName captions, in order
  int refreshes = 0;
  std::string done_dir;
  bool done_visible = false;
  bool pack_visible = false;
  int cursor = fardel::kCursorDefault;
  std::vector<std::string> calls;  // every operation, in order
};

struct Record {
  std::string name;
  std::string data;  // the zlib stream as stored
};

// Splits a support file into its records; fails the test on a malformed one.
std::vector<Record> ParseSupportFile(const std::string& bytes);
std::string Inflate(const std::string& zlib_stream);
std::string RandomBytes(size_t size, unsigned seed);
// Text that compresses about as well as a table file.
std::string TableLikeBytes(size_t size, unsigned seed);

}  // namespace fardel_test
