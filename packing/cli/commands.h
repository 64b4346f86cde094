// The commands of fardel-cli, callable in-process by tests and fuzzers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "../platform.h"

namespace fardel {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the job was not done
constexpr int kExitUsage = 2;
constexpr int kExitMissing = 3;  // support file written, table files missing or none found

constexpr uint64_t kDefaultMaxContent = uint64_t{4} << 30;

// Packs folder into folder/SupportFile.dat with jobs compressing threads.
// Descriptions and per-file progress go to progress; the summary to out;
// messages to err. The current directory is restored afterwards.
int PackCommand(const std::string& folder, unsigned jobs, Platform& os, std::ostream& out,
                std::ostream& progress, std::ostream& err);

int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                std::ostream& err);

int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                  std::ostream& err);

struct ExtractOptions {
  bool force = false;
  uint64_t max_content = kDefaultMaxContent;  // per record
};

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err);

// code, unless what was written to out did not all get there: then a
// message on err and kExitFailed.
int ExitAfterWriting(std::ostream& out, std::ostream& err, int code);

}  // namespace fardel
