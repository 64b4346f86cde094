// A platform that tells the files CreateOutput made (the support file, an
// extracted record's scratch file) from every other file, for a test that
// watches what is done to them.
#pragma once

#include <mutex>
#include <set>

#include "forwarding_platform.h"

namespace fardel_test {

class OutputWatch : public fardel::ForwardingPlatform {
 public:
  explicit OutputWatch(fardel::Platform& inner) : ForwardingPlatform(inner) {}

  fardel::File* CreateOutput(const fardel::Place& at, const fardel::Access& access,
                             fardel::CreateFailure* why, std::string* error) override {
    fardel::File* file = inner().CreateOutput(at, access, why, error);
    std::lock_guard<std::mutex> lock(mutex_);
    if (file) outputs_.insert(file);
    return file;
  }
  bool Write(fardel::File* file, const void* data, size_t size, fardel::WriteFailure* why,
             std::string* error) override {
    if (IsOutput(file)) OutputWritten(data, size);
    return inner().Write(file, data, size, why, error);
  }
  bool Close(fardel::File* file, std::string* error) override {
    if (IsOutput(file)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        outputs_.erase(file);
      }
      OutputClosed();
    }
    return inner().Close(file, error);
  }

 protected:
  // Told before an output is written, and as it is closed.
  virtual void OutputWritten(const void* /*data*/, size_t /*size*/) {}
  virtual void OutputClosed() {}

  bool IsOutput(fardel::File* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_.count(file) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<fardel::File*> outputs_;  // guarded by mutex_
};

}  // namespace fardel_test
