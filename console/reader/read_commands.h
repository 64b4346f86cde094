// The desk's commands of fardel-cli, which read support files: list, verify
// and extract.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform.h"

namespace fardel {

// How list and verify report: text lines, problems on err; or one JSON
// document on out.
enum class ReadFormat { kText, kJson };

struct ReadOptions {
  ReadFormat format = ReadFormat::kText;
  bool terminal = false;  // out is a terminal: a header row and aligned columns
  size_t columns = 0;     // the terminal's width, 0 when it is not known
  // An intact file with tables that have no file in it is incomplete
  // (kExitIncomplete), as a file that holds no table file always is.
  bool all_tables = false;
  bool quiet = false;           // verify: nothing on out, only the exit code and problems
  bool human_readable = false;  // list: sizes as ls -h gives them
};

// Each of paths in turn ("-" is standard input); the exit code is the worst
// of theirs.
int ListCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                std::ostream& err, const ReadOptions& options);
int VerifyCommand(const std::vector<std::string>& paths, Platform& os, std::ostream& out,
                  std::ostream& err, const ReadOptions& options);

constexpr uint64_t kDefaultMaxContent = uint64_t{4} << 30;

struct ExtractOptions {
  bool force = false;
  uint64_t max_content = kDefaultMaxContent;  // per record
  std::vector<std::string> names;  // the records to extract; every one when empty
  // Where the contents go instead of files in a folder (standard output),
  // one after the other; null for files.
  std::ostream* content_out = nullptr;
  bool quiet = false;  // no list of the files written, no summary
  // A record whose data is damaged keeps what inflated before the damage,
  // as NAME.partial.
  bool keep_partial = false;
};

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err);

}  // namespace fardel
