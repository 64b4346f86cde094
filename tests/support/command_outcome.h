// What a command of fardel-cli gave when a test called it, and the read
// commands called on a single file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "read_commands.h"

namespace fardel_test {

struct CommandOutcome {
  int code;  // the exit code
  std::string out, err;
};

}  // namespace fardel_test

namespace fardel {

inline int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                       std::ostream& err, ReadFormat format = ReadFormat::kText) {
  return ListCommand(std::vector<std::string>{path}, os, out, err, ReadOptions{format, false});
}
inline int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                         std::ostream& err, ReadFormat format = ReadFormat::kText) {
  return VerifyCommand(std::vector<std::string>{path}, os, out, err, ReadOptions{format, false});
}

}  // namespace fardel
