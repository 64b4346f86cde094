// The variable table that Velmora's installation program passes to the
// library. The layout is the installation program's and is the same in every
// build: addresses are 4 bytes, so a 64-bit caller places the slots in the
// low 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsel {

struct InstallerVariables {
  uint8_t reserved[8];   // the installation program's own
  uint32_t capacity;     // slots; the low 16 bits are read as a signed count
  uint32_t name_width;   // bytes from one name slot to the next
  uint32_t value_width;  // bytes from one value slot to the next
  uint32_t count;        // slots in use; the low 16 bits are compared, signed
  uint32_t names;        // address of name slot 0
  uint32_t values;       // address of value slot 0
};

static_assert(offsetof(InstallerVariables, capacity) == 8, "layout");
static_assert(offsetof(InstallerVariables, name_width) == 12, "layout");
static_assert(offsetof(InstallerVariables, value_width) == 16, "layout");
static_assert(offsetof(InstallerVariables, count) == 20, "layout");
static_assert(offsetof(InstallerVariables, names) == 24, "layout");
static_assert(offsetof(InstallerVariables, values) == 28, "layout");
static_assert(sizeof(InstallerVariables) == 32, "layout");

// The size of GetShortPath's working buffers.
constexpr size_t kPathBuffer = 272;

// Copies the value of variable `name` into buffer (of buffer_size bytes), or
// an empty string when there is no such variable or its value does not fit.
void GetVariable(char* buffer, size_t buffer_size, const char* name,
                 const InstallerVariables* table);

// Stores value as variable `name`: in place when the variable exists, else in
// a new slot at the end when one is free. A value or name that does not fit
// its slot is not stored. Returns whether the value was stored.
bool SetVariable(const char* value, const char* name, InstallerVariables* table);

// Makes the folder in MainDir (the folder it names, and each folder above it
// that is missing) and stores its short form in ShortDir.
void GetShortPathOf(InstallerVariables* table);

}  // namespace tamsel
