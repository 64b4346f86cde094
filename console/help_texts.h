// The help texts of fardel-cli: the program's, and each command's.
#pragma once

#include <string>

namespace fardel {

extern const char kUsage[];
// Of list and verify, after their own.
extern const char kJsonHelp[];
extern const std::string kListHelp;
extern const std::string kVerifyHelp;
std::string PackHelp();
std::string ExtractHelp();

}  // namespace fardel
