#pragma once

// The support desk's address, shown on the completion face and passed to
// Velmora's mail program.
constexpr char kSupportAddress[] = "support@velmora.example";
