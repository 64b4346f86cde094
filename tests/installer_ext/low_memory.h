// Memory below 4 GiB, where the installation program's table must lie for
// its 4-byte addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace tamsel_test {

// Returns size bytes of read-write memory at an address that fits in 32 bits, or null when none
// can be had.
inline char* LowMemory(size_t size) {
#ifdef _WIN32
  // Tries addresses below 4 GiB from 0x10000000 upward, in 16 MiB steps, until one is free.
  for (uintptr_t at = 0x10000000; at < 0xF0000000u; at += 0x1000000) {
    void* p = VirtualAlloc(reinterpret_cast<void*>(at), size, MEM_RESERVE | MEM_COMMIT,
                           PAGE_READWRITE);
    if (p) return static_cast<char*>(p);
  }
  return nullptr;
#else
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  // MAP_32BIT asks Linux for a mapping in the low 2 GiB.
  flags |= MAP_32BIT;
#endif
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
}

inline uint32_t Address(const void* p) {
  // Drops the high half, so the result is whole only for memory from LowMemory.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace tamsel_test
