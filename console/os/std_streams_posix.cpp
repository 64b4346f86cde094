#include <unistd.h>

#include "console_os.h"

namespace fardel {

const char* StandardOutputLineEnd() { return "\n"; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace fardel
