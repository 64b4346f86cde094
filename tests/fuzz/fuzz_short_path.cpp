// GetShortPath on made-up variable tables. The input lays out the table's
// fields and slots; the library must never read or write outside them.
// The file system it sees is the tests' stand-in (fake_os.h), with Windows
// paths, as tamsel.dll sees them: whatever folder the input names, nothing
// is made on the disk.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_os.h"
#include "installer_variables.h"

namespace {

constexpr size_t kArena = 1 << 16;

char* TheArena() {
  static char* const arena = [] {
    // The table's 4-byte addresses need memory in the low 4 GiB; guard pages
    // on both sides catch any access beyond it.
    char* p = static_cast<char*>(mmap(nullptr, kArena + 2 * 4096, PROT_NONE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    if (p == MAP_FAILED) abort();
    mprotect(p + 4096, kArena, PROT_READ | PROT_WRITE);
    return p + 4096;
  }();
  return arena;
}

uint32_t Take(const uint8_t*& data, size_t& size, uint32_t limit) {
  uint32_t v = 0;
  for (int i = 0; i < 2 && size > 0; ++i, --size) v = v << 8 | *data++;
  return limit ? v % limit : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* const arena = TheArena();
  // Each input starts on a file system that holds only a drive.
  tamsel_test::FakeOs() = tamsel_test::FakeOsState();
  tamsel_test::FakeOs().folders.insert("C:");

  tamsel::InstallerVariables table = {};
  table.capacity = Take(data, size, 0) | (Take(data, size, 0) << 16);
  table.name_width = Take(data, size, 64);
  table.value_width = Take(data, size, 400);
  table.count = Take(data, size, 0) | (Take(data, size, 0) << 16);
  // The slots fill the arena from its end backwards, so that the last slot
  // the table claims ends exactly at the guard page.
  const uint64_t capacity = static_cast<int16_t>(table.capacity & 0xFFFF) > 0
                                ? static_cast<uint64_t>(static_cast<int16_t>(table.capacity & 0xFFFF))
                                : 0;
  const uint64_t names_size = capacity * table.name_width;
  const uint64_t values_size = capacity * table.value_width;
  if (names_size + values_size > kArena) return 0;
  char* values = arena + kArena - values_size;
  char* names = values - names_size;
  memset(arena, 0, kArena);
  const size_t fill = size < names_size + values_size ? size : names_size + values_size;
  memcpy(names, data, fill);
  table.names = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(names));
  table.values = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(values));

  tamsel::GetShortPathOf(&table);
  return 0;
}
