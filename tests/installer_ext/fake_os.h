#pragma once

#include <set>
#include <string>
#include <vector>

namespace tamsel_test {

struct FakeOsState {
  std::set<std::string> folders;  // the folders that exist
  std::vector<std::string> made;  // MakeFolder calls, in order
  std::string current;            // the current directory
  bool can_make = true;           // false: every MakeFolder fails
};

FakeOsState& FakeOs();

}  // namespace tamsel_test
