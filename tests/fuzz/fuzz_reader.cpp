// The support desk's reader on arbitrary support files: list, verify (plain
// and JSON), and extract into a scratch folder. Nothing may crash, hang or be written
// outside the scratch folder, and the three agree on whether the file is
// sound.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "command_outcome.h"
#include "commands.h"

namespace {

const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    // Within the temporary folder that tools/fuzz.sh gives the target.
    std::string pattern = (std::filesystem::temp_directory_path() / "fardel-fuzz-reader-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = (Scratch() / "input.dat").string();
  const std::filesystem::path out = Scratch() / "out";
  FILE* f = fopen(input.c_str(), "wb");
  fwrite(data, 1, size, f);
  fclose(f);
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);

  fardel::Platform& os = fardel::NativePlatform();
  std::ostringstream sink;
  const int listed = fardel::ListCommand(input, os, sink, sink);
  const int verified = fardel::VerifyCommand(input, os, sink, sink);
  // list and verify must agree on what the file is: good, incomplete,
  // damaged or no support file.
  if (listed != verified) abort();
  // The JSON form goes by the same rules, and its writer never throws.
  using fardel::ReadFormat;
  if (fardel::ListCommand(input, os, sink, sink, ReadFormat::kJson) != listed) abort();
  if (fardel::VerifyCommand(input, os, sink, sink, ReadFormat::kJson) != verified) abort();

  // Inputs are small: this limit stops no record that verify passed.
  fardel::ExtractOptions options;
  options.max_content = 1 << 26;
  const int extracted = fardel::ExtractCommand(input, out.string(), options, os, sink, sink);
  // An intact file is extracted whole, an incomplete one too.
  const bool intact = verified == fardel::kExitOk || verified == fardel::kExitIncomplete;
  if ((extracted == fardel::kExitOk) != intact) abort();
  // Everything extracted is a plain file directly in the target folder.
  for (const auto& entry : std::filesystem::directory_iterator(Scratch()))
    if (entry.path() != out && entry.path().string() != input) abort();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
    if (entry.path().parent_path() != out || !entry.is_regular_file()) abort();
  return 0;
}
