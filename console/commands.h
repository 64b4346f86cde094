// The commands of fardel-cli, callable in-process by tests and fuzzers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform.h"
#include "support_run.h"

namespace fardel {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the job was not done
constexpr int kExitUsage = 2;
constexpr int kExitMissing = 3;  // support file written, table files missing or none found
// Of list and verify: the support file is intact, but tables have no file
// in it. The same code as pack's, whose file it is.
constexpr int kExitIncomplete = kExitMissing;
constexpr int kExitNotASupportFile = 4;  // a folder, an archive, a text...
// Standard output's reader went away (list | head): as a program that a
// broken pipe ends, 128 + SIGPIPE, and nothing said.
constexpr int kExitOutputGone = 141;

// Of the exit codes of several files, the one to give: a damaged file or
// one that cannot be read before one that is no support file, before an
// incomplete one, before a good one.
int WorseExit(int first, int second);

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

struct ReadOptions {
  ReadFormat format = ReadFormat::kText;
  bool terminal = false;  // out is a terminal: a header row and aligned columns
};

// Each of paths in turn ("-" is standard input); the exit code is the worst
// of theirs.
int ListCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, const ReadOptions& options);
int VerifyCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                  std::ostream& err, const ReadOptions& options);

inline int ListCommand(const std::string& path, Platform& os, std::ostream& out,
                       std::ostream& err, ReadFormat format = ReadFormat::kText) {
  return ListCommand(std::vector<std::string>{path}, os, out, err, ReadOptions{format, false});
}
inline int VerifyCommand(const std::string& path, Platform& os, std::ostream& out,
                         std::ostream& err, ReadFormat format = ReadFormat::kText) {
  return VerifyCommand(std::vector<std::string>{path}, os, out, err, ReadOptions{format, false});
}

struct ExtractOptions {
  bool force = false;
  uint64_t max_content = kDefaultMaxContent;  // per record
  std::vector<std::string> names;  // the records to extract; every one when empty
  // Where the contents go instead of files in a folder (standard output),
  // one after the other; null for files.
  FILE* content_out = nullptr;
  bool quiet = false;  // no list of the files written, no summary
};

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err);

// code, unless what was written to out did not all get there: then a
// message on err and kExitFailed.
int ExitAfterWriting(std::ostream& out, std::ostream& err, int code);

// The same for the read commands, which end quietly with kExitOutputGone
// when out's reader has gone.
int ExitAfterReading(std::ostream& out, std::ostream& err, int code);

}  // namespace fardel
