#include "standard_output.h"

#include <iostream>

#include "console_os.h"

namespace fardel {
namespace {

// What is held before it is written, as a C library buffers a pipe: a
// reader that goes away is found out soon, by the next write.
constexpr size_t kHeld = 4096;

}  // namespace

StandardOutput::StandardOutput(Platform& os, File* out, std::string line_end,
                               StandardOutput* before)
    : os_(os), out_(out), line_end_(std::move(line_end)), before_(before) {}

StandardOutput::~StandardOutput() { Flush(); }

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize StandardOutput::xsputn(const char* data, std::streamsize size) {
  if (failed_) return 0;
  for (std::streamsize i = 0; i < size; ++i) {
    if (data[i] == '\n')
      pending_ += line_end_;
    else
      pending_ += data[i];
  }
  if (pending_.size() >= kHeld && !Flush()) return 0;
  return size;
}

int StandardOutput::sync() { return Flush() ? 0 : -1; }

// Once a write has failed, nothing more is written: what follows would be
// read without what came before it.
bool StandardOutput::Flush() {
  if (failed_) return false;
  if (before_ && !before_->Flush()) return false;
  if (pending_.empty()) return true;
  WriteFailure why = WriteFailure::kOther;
  failed_ = !os_.Write(out_, pending_.data(), pending_.size(), &why, &error_);
  reader_gone_ = failed_ && why == WriteFailure::kReaderGone;
  pending_.clear();
  return !failed_;
}

StandardStreams::StandardStreams(Platform& os)
    : file_(os, os.Open(OpenFor::kStandardOutput, {}, &why_, &error_)),
      text_(os, file_.get(), StandardOutputLineEnd()),
      bytes_(os, file_.get(), "\n", &text_),
      content_(&bytes_) {
  if (file_) previous_ = std::cout.rdbuf(&text_);
}

StandardStreams::~StandardStreams() {
  if (!file_) return;
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

}  // namespace fardel
