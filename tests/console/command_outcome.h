// What a command of fardel-cli gave when a test called it.
#pragma once

#include <string>

namespace fardel_test {

struct CommandOutcome {
  int code;  // the exit code
  std::string out, err;
};

}  // namespace fardel_test
