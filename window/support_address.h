#pragma once

#include "fardel_config.h"

// The support desk's address, shown on the completion face and passed to
// Velmora's mail program; set when the program is built.
constexpr char kSupportAddress[] = FARDEL_SUPPORT_ADDRESS;
