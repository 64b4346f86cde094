// What became of a stream the deflate was asked for: made whole, or the one
// fault that ended it.
#pragma once

namespace fardel::deflate9 {

enum class Status {
  kDone,
  kCannotRead,   // the input failed
  kCannotWrite,  // the output did not take the bytes
  // What was written must be thrown away: the stream did not inflate to the
  // input, or memory for it could not be had.
  kStreamCheckFailed,
  kNoMemory,
};

}  // namespace fardel::deflate9
