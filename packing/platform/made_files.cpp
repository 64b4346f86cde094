#include "made_files.h"

#include <algorithm>

namespace fardel {

std::unique_lock<std::mutex> MadeFiles::Lock() { return std::unique_lock<std::mutex>(mutex_); }

void MadeFiles::Add(Platform& os, const Place& at, File* output) {
  files_.push_back({&os, at, output});
}

void MadeFiles::Forget(const Place& at) {
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [&at](const Made& made) { return made.at == at; }),
               files_.end());
}

void MadeFiles::ForgetOutput(const File* output) {
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [output](const Made& made) { return made.output == output; }),
               files_.end());
}

void MadeFiles::ForgetFolder(const Folder* folder) {
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [folder](const Made& made) { return made.at.folder == folder; }),
               files_.end());
}

void MadeFiles::RemoveAllAndHold() {
  mutex_.lock();
  for (const Made& made : files_) {
    std::string ignored;
    if (made.output)
      made.os->DiscardOutput(made.output, &ignored);
    else
      made.os->RemoveFile(made.at, &ignored);
  }
  files_.clear();
}

// Never destroyed, and its lock with it: an interrupt's thread may lock it
// and remove the files while the program ends and its static objects go.
MadeFiles& ProcessMadeFiles() {
  static auto* made = new MadeFiles();
  return *made;
}

File* MadeFilesPlatform::CreateOutput(const Place& at, const Access& access,
                                            CreateFailure* why, std::string* error) {
  const auto recording = made_.Lock();
  File* file = inner().CreateOutput(at, access, why, error);
  if (!file) return nullptr;
  made_.Add(inner(), at, file);
  std::lock_guard<std::mutex> lock(outputs_mutex_);
  outputs_[file] = at;
  return file;
}

bool MadeFilesPlatform::PublishOutput(File* file, const Place& to, AtTheName existing,
                                      bool* taken, std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().PublishOutput(file, to, existing, taken, error)) return false;
  std::lock_guard<std::mutex> lock(outputs_mutex_);
  made_.Forget(outputs_[file]);
  return true;
}

bool MadeFilesPlatform::DiscardOutput(File* file, std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().DiscardOutput(file, error)) return false;
  std::lock_guard<std::mutex> lock(outputs_mutex_);
  made_.Forget(outputs_[file]);
  return true;
}

// An output still recorded when it is closed is one whose publishing or
// removal failed, and which the caller has named to the user. Its name may
// lead to another program's file by now (that may be why it failed), and
// once the handle is closed nothing can tell which, so an interrupt leaves
// that name alone.
bool MadeFilesPlatform::Close(File* file, std::string* error) {
  const auto recording = made_.Lock();
  made_.ForgetOutput(file);
  {
    std::lock_guard<std::mutex> lock(outputs_mutex_);
    outputs_.erase(file);
  }
  return inner().Close(file, error);
}

File* MadeFilesPlatform::MakeTempFile(const Folder* in, std::string* name, std::string* error) {
  const auto recording = made_.Lock();
  File* file = inner().MakeTempFile(in, name, error);
  if (!file) return nullptr;
  made_.Add(inner(), Place(in, *name), file);
  std::lock_guard<std::mutex> lock(outputs_mutex_);
  outputs_[file] = Place(in, *name);
  return file;
}

void MadeFilesPlatform::CloseFolder(Folder* folder) {
  {
    const auto recording = made_.Lock();
    made_.ForgetFolder(folder);
  }
  inner().CloseFolder(folder);
}

bool MadeFilesPlatform::RemoveFile(const Place& at, std::string* error) {
  const auto recording = made_.Lock();
  if (!inner().RemoveFile(at, error)) return false;
  made_.Forget(at);
  return true;
}

}  // namespace fardel
