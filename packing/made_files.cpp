#include "made_files.h"

#include <algorithm>
#include <cstdio>

namespace fardel {

std::unique_lock<std::mutex> MadeFiles::Lock() { return std::unique_lock<std::mutex>(mutex_); }

void MadeFiles::Add(const std::string& path) { paths_.push_back(path); }

void MadeFiles::Forget(const std::string& path) {
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

void MadeFiles::RemoveAllAndHold() {
  mutex_.lock();
  for (const std::string& path : paths_) std::remove(path.c_str());
  paths_.clear();
}

// Never destroyed, and its lock with it: an interrupt's thread may lock it
// and remove the files while the program ends and its static objects go.
MadeFiles& ProcessMadeFiles() {
  static auto* made = new MadeFiles();
  return *made;
}

OutputFile* MadeFilesPlatform::CreateOutput(const std::string& path, bool* held_elsewhere,
                                            std::string* error) {
  const auto recording = made_.Lock();
  OutputFile* file = inner().CreateOutput(path, held_elsewhere, error);
  if (file) made_.Add(path);
  return file;
}

bool MadeFilesPlatform::MakeTempFile(std::string* name, std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().MakeTempFile(name, error)) return false;
  made_.Add(*name);
  return true;
}

// Reading makes nothing, so it need not wait for an interrupt's removal.
FILE* MadeFilesPlatform::OpenStream(const std::string& path, const char* mode,
                                    std::string* error) {
  std::unique_lock<std::mutex> recording;
  if (mode[0] != 'r') recording = made_.Lock();
  return inner().OpenStream(path, mode, error);
}

bool MadeFilesPlatform::RemoveFile(const std::string& path, std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().RemoveFile(path, error)) return false;
  made_.Forget(path);
  return true;
}

bool MadeFilesPlatform::RenameOver(const std::string& from, const std::string& to,
                                   std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().RenameOver(from, to, error)) return false;
  made_.Forget(from);
  return true;
}

}  // namespace fardel
