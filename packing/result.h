// What became of a step of packing a table file, in one shape for the
// compressor, the table packer and its pool. A result gives only the kind
// of fault and the system's words for its cause; the front ends word it for
// the user (run_texts.h for the window).
#pragma once

#include <string>

namespace fardel {

enum class Fault {
  kNone,
  // The table file gets no record; the other files are still packed.
  kNameTooLong,
  kCannotOpen,      // for another cause than the two below
  kNotPermitted,    // the user has no right to read it
  kInUse,           // another program holds it open
  kCannotRead,      // the input could not be read to its end
  kCannotCompress,  // zlib failed: set-up, deflate or finishing
  kTooLarge,        // the compressed form exceeds what a record holds
  // A stream of the program's deflate that is forgotten, and that zlib
  // makes again: it did not inflate to its input, or memory for it could
  // not be had. Neither leaves the compressor.
  kStreamCheckFailed,
  kNoMemory,
  // The support file cannot be completed.
  kMakeTemp,
  kWriteTemp,
  kReadTempBack,
  kWriteOutput,
};

struct Result {
  Fault code = Fault::kNone;
  // The system's words for the cause; may be empty. For kCannotCompress
  // and kNoMemory, the diagnostic of zlib's when zlib failed (compressor.h).
  std::string detail;

  bool ok() const { return code == Fault::kNone; }

  bool StopsTheRun() const {
    switch (code) {
      case Fault::kNone:
      case Fault::kNameTooLong:
      case Fault::kCannotOpen:
      case Fault::kNotPermitted:
      case Fault::kInUse:
      case Fault::kCannotRead:
      case Fault::kCannotCompress:
      case Fault::kTooLarge:
      case Fault::kStreamCheckFailed:
      case Fault::kNoMemory:
        return false;
      case Fault::kMakeTemp:
      case Fault::kWriteTemp:
      case Fault::kReadTempBack:
      case Fault::kWriteOutput:
        return true;
    }
    return true;
  }
};

}  // namespace fardel
