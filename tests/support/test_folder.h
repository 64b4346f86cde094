// Scratch folders for the packing tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"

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

// The folder at path, opened through the native platform for as long as
// this lives, as a run opens its folders.
class OpenedFolder {
 public:
  explicit OpenedFolder(const std::string& path);
  ~OpenedFolder();
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  const fardel::Folder* get() const { return folder_; }
  fardel::Place At(const std::string& name) const { return fardel::Place(folder_, name); }

 private:
  fardel::Folder* folder_ = nullptr;
};

// Makes the folder the current directory for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder);
  ~InFolder();

 private:
  fs::path previous_;
};

}  // namespace fardel_test
