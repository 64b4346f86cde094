/*
 * Builds made-up contents from a seeded mt19937, so the same size and seed always give the same
 * bytes: random bytes, fixed-width text records resembling a table file, and a random mix of two
 * letters.
 */
#include "test_data.h"

#include <cstdio>
#include <random>

namespace fardel_test {

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Each byte keeps the low eight bits of one draw.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string TableLikeBytes(size_t size, unsigned seed) {
  static const char* const kWords[] = {"Smith", "Harbour", "Ltd", "Invoice", "Widget",
                                       "Blue", "Delivered", "Pending", "Mill Lane"};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    char record[64];
    // Each record is 45 characters: eight digits, a word padded to twenty, six digits and a date
    // with month 1 to 12 and day 1 to 28, then a space.
    snprintf(record, sizeof record, "%08u%-20s%06u2026-%02u-%02u ",
             static_cast<unsigned>(random() % 100000), kWords[random() % 9],
             static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 12 + 1),
             static_cast<unsigned>(random() % 28 + 1));
    bytes += record;
  }
  // The last record usually runs past size, so it is cut.
  bytes.resize(size);
  return bytes;
}

std::string SlowToDeflateBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, 'a');
  // The lowest bit of each draw picks the letter.
  for (char& byte : bytes) byte = random() & 1 ? 'b' : 'a';
  return bytes;
}

}  // namespace fardel_test
