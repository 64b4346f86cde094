// An operating system of the test's own for GetShortPath, with Windows
// paths: it records the folders made and answers from a set of folders.
#include "fake_os.h"

#include "tamsel_os.h"

namespace tamsel {

const char kSeparator = '\\';
const bool kLeadingSeparatorIsRoot = false;

bool ChangeDirectory(const char* path) {
  if (!tamsel_test::FakeOs().folders.count(path)) return false;
  tamsel_test::FakeOs().current = path;
  return true;
}

void MakeFolder(const char* path) {
  tamsel_test::FakeOs().made.push_back(path);
  if (tamsel_test::FakeOs().can_make) tamsel_test::FakeOs().folders.insert(path);
}

bool ShortPathOf(const char* path, char* buffer, size_t buffer_size) {
  if (!tamsel_test::FakeOs().folders.count(path)) return false;
  const std::string short_form = std::string("SHORT:") + path;
  if (short_form.size() >= buffer_size) return false;
  short_form.copy(buffer, short_form.size());
  buffer[short_form.size()] = '\0';
  return true;
}

}  // namespace tamsel

namespace tamsel_test {

FakeOsState& FakeOs() {
  static FakeOsState state;
  return state;
}

}  // namespace tamsel_test
