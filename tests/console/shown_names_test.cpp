// Names that reach a terminal: every text form the tool writes shows a
// name's control bytes and its bytes that are not UTF-8 as \xNN, and keeps
// its UTF-8 letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "command_outcome.h"
#include "commands.h"
#include "forwarding_platform.h"
#include "record_bytes.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

struct OddName {
  const char* what;
  std::string raw, shown;
  bool control;  // a C0 or DEL byte, which extract refuses and Windows cannot hold
};

const OddName kOddNames[] = {
    {"CSI byte", "a\x9B" "31m.DB", "a\\x9B31m.DB", false},
    {"NEL byte", "b\x85.DB", "b\\x85.DB", false},
    {"escape", "c\x1B[2J.DB", "c\\x1B[2J.DB", true},
    {"DEL", "d\x7F.DB", "d\\x7F.DB", true},
    {"lone lead byte", "e\xC3(.DB", "e\\xC3(.DB", false},
    {"ANSI letters", "\xC9t\xE9.DB", "\\xC9t\\xE9.DB", false},
    {"CSI in UTF-8", "f\xC2\x9B.DB", "f\\xC2\\x9B.DB", false},
    {"overlong slash", "g\xC0\xAF.DB", "g\\xC0\\xAF.DB", false},
    {"UTF-8 letters", "caf\xC3\xA9 \xE2\x82\xAC.DB", "caf\xC3\xA9 \xE2\x82\xAC.DB", false},
};

void PrintTo(const OddName& name, std::ostream* out) { *out << name.what; }

// Printable ASCII, tabs and line ends, and the UTF-8 letters of the table:
// nothing a terminal could take for a control.
bool TerminalSafe(std::string text) {
  for (const char* letter : {"\xC3\xA9", "\xE2\x82\xAC"})
    for (size_t at; (at = text.find(letter)) != std::string::npos;) text.erase(at, strlen(letter));
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F);
  });
}

void ExpectShown(const std::string& form, const std::string& text, const OddName& name) {
  EXPECT_NE(text.find(name.shown), std::string::npos) << form << ":\n" << text;
  EXPECT_TRUE(TerminalSafe(text)) << form << ":\n" << text;
}

class ShownNames : public ::testing::TestWithParam<OddName> {
 protected:
  CommandOutcome Read(const std::string& bytes, const char* command,
                      fardel::ReadFormat format = fardel::ReadFormat::kText) {
    folder.Write("in.dat", bytes);
    std::ostringstream out, err;
    const std::string path = folder.Path("in.dat");
    const int code =
        std::string(command) == "list"
            ? fardel::ListCommand(path, fardel::NativePlatform(), out, err, format)
            : fardel::VerifyCommand(path, fardel::NativePlatform(), out, err, format);
    return {code, out.str(), err.str()};
  }
  TestFolder folder;
};

// A record with a bad check, then the name twice: the listing's line, the
// problem with the record and "has it already" each carry the name.
TEST_P(ShownNames, ListAndVerifyInBothForms) {
  const OddName& name = GetParam();
  std::string bad = ZlibOf("x");
  bad.back() ^= 1;
  const std::string file = RecordOf(name.raw, bad) + RecordOf(name.raw, ZlibOf("y")) +
                           RecordOf(name.raw, ZlibOf("z"));
  for (const char* command : {"list", "verify"}) {
    SCOPED_TRACE(command);
    const CommandOutcome text = Read(file, command);
    ExpectShown("out", text.out + text.err, name);
    EXPECT_TRUE(TerminalSafe(text.out)) << text.out;
    if (!name.control) {
      EXPECT_NE(text.err.find("(" + name.shown + ") has it already"), std::string::npos)
          << text.err;
    }
    const CommandOutcome json = Read(file, command, fardel::ReadFormat::kJson);
    EXPECT_TRUE(TerminalSafe(json.out)) << json.out;
    EXPECT_EQ(json.err, "");
  }
}

// The list of written names, and a name that cannot be created in a folder
// whose own name is odd too.
TEST_P(ShownNames, ExtractsListAndItsProblems) {
  const OddName& name = GetParam();
  if (name.control) return;  // refused before it is written: shown above
  folder.Write("in.dat", RecordOf(name.raw, ZlibOf("content")) + RecordOf("ok.DB", ZlibOf("ok")));
#ifdef _WIN32
  // The test folder makes its names from UTF-8 there, the tool from ANSI.
  const std::string odd_dir = "boxdir";
#else
  const std::string odd_dir = "box\x9B" "dir";
#endif
  const std::string dir = folder.Path(odd_dir);
  folder.MakeFolder(odd_dir);
  std::ostringstream out, err;
  EXPECT_EQ(fardel::ExtractCommand(folder.Path("in.dat"), dir, {}, fardel::NativePlatform(), out,
                                   err),
            fardel::kExitOk)
      << err.str();
  ExpectShown("written", out.str(), name);
  std::ostringstream again_out, again_err;
  EXPECT_EQ(fardel::ExtractCommand(folder.Path("in.dat"), dir, {}, fardel::NativePlatform(),
                                   again_out, again_err),
            fardel::kExitFailed);
  ExpectShown("cannot create", again_err.str(), name);
  EXPECT_NE(again_err.str().find(odd_dir == "boxdir" ? "boxdir" : "box\\x9Bdir"), std::string::npos)
      << again_err.str();
}

// Cannot open the table file of the name given, as when Velmora holds it.
class HoldingPlatform final : public fardel::ForwardingPlatform {
 public:
  explicit HoldingPlatform(std::string held)
      : ForwardingPlatform(fardel::NativePlatform()), held_(std::move(held)) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    if (at.name == held_) {
      *error = "held";
      return nullptr;
    }
    return inner().Open(what, at, why, error);
  }

 private:
  const std::string held_;
};

// The packed file's line, the missing file's line and the closing note.
TEST_P(ShownNames, PacksProgressAndNotes) {
  const OddName& name = GetParam();
#ifdef _WIN32
  GTEST_SKIP() << "the test folder writes its names from UTF-8 on Windows, the run lists ANSI";
#endif
  folder.WriteIni("Data");
  folder.Write("Data/Co." + name.raw, "packed");
  folder.Write("Data/Cust." + name.raw, "held");
  HoldingPlatform platform("Cust." + name.raw);
  std::ostringstream out, progress, err;
  EXPECT_EQ(fardel::PackCommand(folder.Path(), fardel::PackOptions(), platform, out, progress, err),
            fardel::kExitMissing)
      << err.str();
  ExpectShown("progress", progress.str(), name);
  EXPECT_NE(progress.str().find("Cust." + name.shown + ": MISSING"), std::string::npos)
      << progress.str();
  ExpectShown("notes", err.str(), name);
  EXPECT_TRUE(TerminalSafe(out.str())) << out.str();
}

INSTANTIATE_TEST_SUITE_P(OddNames, ShownNames, ::testing::ValuesIn(kOddNames),
                         [](const ::testing::TestParamInfo<OddName>& info) {
                           std::string test_name = info.param.what;
                           std::replace(test_name.begin(), test_name.end(), ' ', '_');
                           std::replace(test_name.begin(), test_name.end(), '-', '_');
                           return test_name;
                         });

}  // namespace
}  // namespace fardel_test
