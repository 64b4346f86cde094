// The commands of fardel-cli, callable in-process by tests and fuzzers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform.h"
#include "support_run.h"

namespace fardel {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the job was not done
constexpr int kExitUsage = 2;
constexpr int kExitMissing = 3;  // support file written, table files missing or none found

constexpr uint64_t kDefaultMaxContent = uint64_t{4} << 30;

struct PackOptions {
  unsigned jobs = 1;  // compressing threads
  bool quiet = false;     // no progress: only problems and the summary
  bool terminal = false;  // progress goes to a terminal: one line, redrawn
  size_t (*terminal_columns)() = nullptr;  // its width, 0 when unknown
  uint64_t mail_limit = kMailLimitBytes;  // a larger support file gets a note
};

// Packs folder into folder/SupportFile.dat. Descriptions and per-file
// progress go to progress; the summary to out; messages to err. The current
// directory is restored afterwards.
int PackCommand(const std::string& folder, const PackOptions& options, Platform& os,
                std::ostream& out, std::ostream& progress, std::ostream& err);

// How list and verify report: text lines, problems on err; or one JSON
// document on out.
enum class ReadFormat { kText, kJson };

int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                std::ostream& err, ReadFormat format = ReadFormat::kText);

int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                  std::ostream& err, ReadFormat format = ReadFormat::kText);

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
