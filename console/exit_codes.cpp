/*
 * Turns what became of standard output into the tool's exit code, and ranks codes so that several
 * files yield the worst.
 */
#include "exit_codes.h"

#include "standard_output.h"

namespace fardel {
namespace {

// The rank of an exit code among those of files: higher is worse.
int Rank(int code) {
  // Any other code, kExitFailed, kExitUsage and kExitNoTableFiles among them, ranks 3;
  // kExitIncomplete is kExitMissing, so 3 itself ranks 1.
  switch (code) {
    case kExitOk: return 0;
    case kExitIncomplete: return 1;
    case kExitNotASupportFile: return 2;
    case kExitOutputGone: return 4;
    default: return 3;
  }
}

}  // namespace

// Ties keep first: WorseExit(kExitIncomplete, kExitNotASupportFile) compares rank 1 with 2 and
// gives 4.
int WorseExit(int first, int second) { return Rank(second) > Rank(first) ? second : first; }

int ExitAfterWriting(std::ostream& out, std::ostream& err, int code) {
  if (out.flush()) return code;
  err << "fardel-cli: cannot write to standard output\n";
  return kExitFailed;
}

int ExitAfterReading(std::ostream& out, std::ostream& err, int code) {
  // A flush that failed for another reason falls to ExitAfterWriting, whose flush of the failed
  // stream fails too and gives kExitFailed.
  if (code == kExitOutputGone || (!out.flush() && OutputGone(out))) return kExitOutputGone;
  return ExitAfterWriting(out, err, code);
}

bool OutputGone(std::ostream& out) {
  const auto* standard = dynamic_cast<const StandardOutput*>(out.rdbuf());
  return !out && standard && standard->reader_gone();
}

std::string OutputErrorText(std::ostream& out) {
  const auto* standard = dynamic_cast<const StandardOutput*>(out.rdbuf());
  return standard ? standard->error() : "";
}

}  // namespace fardel
