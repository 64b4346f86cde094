// A platform for the tests of a folder that is entered but whose full path
// cannot be told.
#pragma once

#include <string>

#include "forwarding_platform.h"

namespace fardel_test {

// Forwards to the native platform, but cannot tell the current directory
// once a folder has been entered.
class NoPathOnceEntered final : public fardel::ForwardingPlatform {
 public:
  NoPathOnceEntered() : ForwardingPlatform(fardel::NativePlatform()) {}
  bool EnterFolder(const std::string& path, std::string* error) override {
    entered_ = true;
    return inner().EnterFolder(path, error);
  }
  std::string CurrentFolder() override { return entered_ ? "" : inner().CurrentFolder(); }

 private:
  bool entered_ = false;
};

}  // namespace fardel_test
