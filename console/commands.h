// The commands of fardel-cli, callable in-process by tests and fuzzers: the
// desk's readers, the packer, and the exit codes they share.
#pragma once

#include "exit_codes.h"
#include "pack_command.h"
#include "read_commands.h"
