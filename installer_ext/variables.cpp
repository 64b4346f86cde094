#include <cstring>

#include "installer_variables.h"

namespace tamsel {
namespace {

// "%", up to 29 characters of name, "%" and the terminator.
constexpr size_t kKeySize = 32;
constexpr size_t kMaxName = kKeySize - 3;

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

int16_t LowSigned(uint32_t field) { return static_cast<int16_t>(field & 0xFFFF); }

char* Slot(uint32_t base, uint32_t width, int index) {
  return reinterpret_cast<char*>(static_cast<uintptr_t>(base) +
                                 static_cast<uintptr_t>(width) * static_cast<uintptr_t>(index));
}

// A table that can be read at all: a null pointer, a zero width, or a count
// that is negative or beyond the capacity means nothing in it can be trusted.
bool IsUsable(const InstallerVariables* table) {
  return table && table->name_width > 0 && table->value_width > 0 && table->names != 0 &&
         table->values != 0 && LowSigned(table->count) >= 0 &&
         LowSigned(table->count) <= LowSigned(table->capacity);
}

bool BuildKey(const char* name, char key[kKeySize]) {
  const size_t length = strlen(name);
  if (length > kMaxName) return false;
  key[0] = '%';
  memcpy(key + 1, name, length);
  key[length + 1] = '%';
  key[length + 2] = '\0';
  return true;
}

// Whether the name slot holds key, letters compared without regard to case.
// The slot is read no further than its width.
bool SlotHolds(const char* slot, uint32_t width, const char* key) {
  size_t i = 0;
  for (; key[i] != '\0'; ++i)
    if (i >= width || FoldCase(slot[i]) != FoldCase(key[i])) return false;
  return i == width || slot[i] == '\0';
}

int Find(const char* key, const InstallerVariables* table) {
  const int count = LowSigned(table->count);
  for (int i = 0; i < count; ++i)
    if (SlotHolds(Slot(table->names, table->name_width, i), table->name_width, key)) return i;
  return -1;
}

}  // namespace

void GetVariable(char* buffer, size_t buffer_size, const char* name,
                 const InstallerVariables* table) {
  if (buffer_size == 0) return;
  buffer[0] = '\0';
  char key[kKeySize];
  if (!IsUsable(table) || !BuildKey(name, key)) return;
  const int index = Find(key, table);
  if (index < 0) return;
  const char* value = Slot(table->values, table->value_width, index);
  const size_t length = strnlen(value, table->value_width);
  // A value without its terminator in the slot, or one longer than the
  // buffer, is not taken.
  if (length == table->value_width || length >= buffer_size) return;
  memcpy(buffer, value, length + 1);
}

bool SetVariable(const char* value, const char* name, InstallerVariables* table) {
  char key[kKeySize];
  if (!IsUsable(table) || !BuildKey(name, key)) return false;
  const size_t value_size = strlen(value) + 1;
  if (value_size > table->value_width) return false;

  int index = Find(key, table);
  if (index < 0) {
    index = LowSigned(table->count);
    if (index >= LowSigned(table->capacity) || strlen(key) + 1 > table->name_width) return false;
    memcpy(Slot(table->names, table->name_width, index), key, strlen(key) + 1);
    table->count += 1;
  }
  memcpy(Slot(table->values, table->value_width, index), value, value_size);
  return true;
}

}  // namespace tamsel
