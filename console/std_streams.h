// Standard output as the read commands use it: written as bytes, and
// whether it is a terminal or a pipe whose reader has gone. One
// implementation per platform beside this header.
#pragma once

#include <cstdio>

namespace fardel {

// stdout, set to pass bytes as they are (binary mode on Windows).
FILE* BinaryStandardOutput();

// True when standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

// True when a failed write to standard output, whose errno was error (or
// has been since), failed because its reader has gone (list | head), which
// the tool takes quietly.
bool ReaderHasGone(int error);

}  // namespace fardel
