// GetShortPath on made-up variable tables. The input lays out the table's
// fields and slots; the library must never read or write outside them.
// Folders it makes stay inside a scratch folder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "installer_variables.h"

namespace {

constexpr size_t kArena = 1 << 16;

struct Arena {
  char* base;
  std::string scratch;
};

Arena& TheArena() {
  static Arena arena = [] {
    char pattern[] = "/tmp/fardel-fuzz-tamsel-XXXXXX";
    Arena a;
    a.scratch = mkdtemp(pattern);
    // The table's 4-byte addresses need memory in the low 4 GiB; guard pages
    // on both sides catch any access beyond it.
    char* p = static_cast<char*>(mmap(nullptr, kArena + 2 * 4096, PROT_NONE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    if (p == MAP_FAILED) abort();
    mprotect(p + 4096, kArena, PROT_READ | PROT_WRITE);
    a.base = p + 4096;
    return a;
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
  Arena& arena = TheArena();
  if (chdir(arena.scratch.c_str()) != 0) abort();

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
  char* values = arena.base + kArena - values_size;
  char* names = values - names_size;
  memset(arena.base, 0, kArena);
  const size_t fill = size < names_size + values_size ? size : names_size + values_size;
  memcpy(names, data, fill);
  // Keep what GetShortPath makes inside the scratch folder: no absolute
  // paths, no climbing out.
  for (char* p = names; p < names + names_size + values_size; ++p)
    if (*p == '/' && (p == names || p[-1] == '\0')) *p = 'r';
  for (char* p = names; p + 1 < names + names_size + values_size; ++p)
    if (p[0] == '.' && p[1] == '.') p[0] = '_';
  table.names = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(names));
  table.values = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(values));

  tamsel::GetShortPathOf(&table);
  return 0;
}
