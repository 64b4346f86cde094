// The exit codes of fardel-cli, and how a command's code follows from what
// became of its output.
#pragma once

#include <ostream>
#include <string>

namespace fardel {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the job was not done
constexpr int kExitUsage = 2;
constexpr int kExitMissing = 3;  // support file written, table files missing from it
// Of list and verify: the support file is intact, but tables have no file
// in it. The same code as pack's, whose file it is.
constexpr int kExitIncomplete = kExitMissing;
constexpr int kExitNotASupportFile = 4;  // a folder, an archive, a text...
// Of pack: the database folder holds no table file, so no support file was
// made.
constexpr int kExitNoTableFiles = 5;
// Standard output's reader went away (list | head): as a program that a
// broken pipe ends, 128 + SIGPIPE, and nothing said.
constexpr int kExitOutputGone = 141;

// Of the exit codes of several files, the one to give: a damaged file or
// one that cannot be read before one that is no support file, before an
// incomplete one, before a good one.
int WorseExit(int first, int second);

// code, unless what was written to out did not all get there: then a
// message on err and kExitFailed.
int ExitAfterWriting(std::ostream& out, std::ostream& err, int code);

// The same for the read commands, which end quietly with kExitOutputGone
// when out's reader has gone.
int ExitAfterReading(std::ostream& out, std::ostream& err, int code);

// True when out failed because its reader has gone (a pipe to head).
bool OutputGone(std::ostream& out);
// The system's words for out's failure, where they are known; else empty.
std::string OutputErrorText(std::ostream& out);

}  // namespace fardel
