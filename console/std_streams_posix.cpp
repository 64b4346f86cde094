/*
 * POSIX streams have no text mode, so stdin and stdout come back unchanged; EPIPE marks a gone
 * reader.
 */
#include <unistd.h>

#include <cerrno>

#include "std_streams.h"

namespace fardel {

FILE* BinaryStandardInput() { return stdin; }

FILE* BinaryStandardOutput() { return stdout; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool ReaderHasGone(int error) { return error == EPIPE; }

}  // namespace fardel
