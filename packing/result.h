// What became of a step below the run, in one shape for every layer: the
// chosen folder, the deflate on threads, the compressor, the table packer
// and its pool. A
// result gives only the kind of fault and the system's words for its cause;
// the words for the user are the run's (run_texts.h).
#pragma once

#include <string>

namespace fardel {

enum class Fault {
  kNone,
  // The table file gets no record; the other files are still packed.
  kNameTooLong,
  kCannotOpen,
  kCannotRead,      // the input could not be read to its end
  kCannotCompress,  // zlib failed: set-up, deflate or finishing
  kTooLarge,        // the compressed form exceeds what a record holds
  // A stream made on several threads that is forgotten, and that zlib makes
  // again: it did not inflate to its input, or memory for it could not be
  // had. Neither leaves the compressor.
  kStreamCheckFailed,
  kNoMemory,
  // The support file cannot be completed.
  kCannotWrite,  // an output did not take every byte; its sink tells which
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
      case Fault::kCannotRead:
      case Fault::kCannotCompress:
      case Fault::kTooLarge:
      case Fault::kStreamCheckFailed:
      case Fault::kNoMemory:
        return false;
      case Fault::kCannotWrite:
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
