// Standard output as the commands write it: through the platform's own
// handle on it, which makes a write that a signal interrupted again, and
// tells a reader that has gone (list | head) from any other failure.
#pragma once

#include <streambuf>
#include <string>

#include "platform.h"

namespace fardel {

class StandardOutput final : public std::streambuf {
 public:
  // Writes to out, a handle of os on standard output that the caller keeps
  // open for as long as this lives. Each '\n' is written as line_end (the
  // console's own line end for text; "\n" for bytes as they are). What
  // before holds, when given, is written out before anything of this.
  StandardOutput(Platform& os, File* out, std::string line_end, StandardOutput* before = nullptr);
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Why the last write failed: the system's words, and whether the reader
  // has gone; empty and false while every write got there.
  const std::string& error() const { return error_; }
  bool reader_gone() const { return reader_gone_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool Flush();

  Platform& os_;
  File* const out_;
  const std::string line_end_;
  StandardOutput* const before_;
  std::string pending_;
  bool failed_ = false;
  std::string error_;
  bool reader_gone_ = false;
};

}  // namespace fardel
