// A platform for the tests of a folder that opens but whose full path
// cannot be told.
#pragma once

#include <string>

#include "forwarding_platform.h"

namespace fardel_test {

// Forwards to the native platform, but cannot tell the full path of a
// folder it has opened.
class NoFullPath final : public fardel::ForwardingPlatform {
 public:
  NoFullPath() : ForwardingPlatform(fardel::NativePlatform()) {}
  std::string FullPathOf(const fardel::Folder*) override { return ""; }
};

}  // namespace fardel_test
