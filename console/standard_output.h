// Standard output as the commands write it: through the platform's own
// handle on it, which makes a write that a signal interrupted again, and
// tells a reader that has gone (list | head) from any other failure.
#pragma once

#include <ostream>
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

// Standard output as a program writes it, through os for as long as this
// lives: text through std::cout, with the console's line end, and bytes as
// they are through content(), written after the text before them.
class StandardStreams {
 public:
  explicit StandardStreams(Platform& os);
  // Whatever std::cout still holds is written before its buffer goes.
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Why standard output could not be opened; empty when it was.
  const std::string& error() const { return error_; }
  std::ostream& content() { return content_; }

 private:
  OpenFailure why_ = OpenFailure::kOther;
  std::string error_;
  FileHandle file_;
  StandardOutput text_, bytes_;
  std::ostream content_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace fardel
