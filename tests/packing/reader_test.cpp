// The support desk's side: list, verify and extract, on good and hostile
// support files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

#include "cli/commands.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

// Compresses at level 9 into a buffer sized by compressBound, then trims it to the length
// compress2 wrote back into size.
std::string ZlibOf(const std::string& content) {
  uLongf size = compressBound(content.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
            reinterpret_cast<const Bytef*>(content.data()), content.size(), 9);
  out.resize(size);
  return out;
}

// Builds one record: the data's length as 4 little-endian bytes, the name, a 0x00, then the data.
// For 300 bytes of data the length bytes are 0x2C, 0x01, 0x00, 0x00; the name is not counted.
std::string RecordOf(const std::string& name, const std::string& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  std::string record = {static_cast<char>(n), static_cast<char>(n >> 8),
                        static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
  return record + name + std::string(1, '\0') + data;
}

struct Outcome {
  int code;
  std::string out, err;
};

class Reader : public ::testing::Test {
 protected:
  // Each call rewrites in.dat, so one fixture can verify several byte strings in turn.
  Outcome Verify(const std::string& bytes) {
    folder.Write("in.dat", bytes);
    std::ostringstream out, err;
    const int code = fardel::VerifyCommand(folder.Path("in.dat"), fardel::NativePlatform(), out, err);
    return {code, out.str(), err.str()};
  }
  // Extraction goes into box/target, so BoxEntries also sees anything written beside or above the
  // target.
  Outcome Extract(const std::string& bytes, fardel::ExtractOptions options = {}) {
    folder.Write("in.dat", bytes);
    folder.MakeFolder("box/target");
    std::ostringstream out, err;
    const int code = fardel::ExtractCommand(folder.Path("in.dat"), folder.Path("box/target"),
                                            options, fardel::NativePlatform(), out, err);
    return {code, out.str(), err.str()};
  }
  // Every entry below box/, so that nothing escaping the target goes unseen.
  std::vector<std::string> BoxEntries() {
    std::vector<std::string> names;
    // Paths relative to box in '/' form, so the expected lists match on every platform.
    for (const auto& e : fs::recursive_directory_iterator(folder.Path("box")))
      names.push_back(fs::relative(e.path(), folder.Path("box")).generic_string());
    // Sorted because the directory iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
  }

  TestFolder folder;
};

TEST_F(Reader, GoodFileVerifiesAndLists) {
  // The second record holds empty content, so verify and list must accept zero inflated bytes. The
  // list line is name, compressed size, inflated size 9 for "companies", and the Adler-32 result.
  const std::string file = RecordOf("Co.DB", ZlibOf("companies")) + RecordOf("Co.PX", ZlibOf(""));
  const Outcome verify = Verify(file);
  EXPECT_EQ(verify.code, fardel::kExitOk) << verify.err;
  EXPECT_NE(verify.out.find("good, 2 records"), std::string::npos);

  std::ostringstream out, err;
  EXPECT_EQ(fardel::ListCommand(folder.Path("in.dat"), fardel::NativePlatform(), out, err),
            fardel::kExitOk);
  EXPECT_NE(out.str().find("Co.DB\t" + std::to_string(ZlibOf("companies").size()) +
                           "\t9\tadler-32 good"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("2 records"), std::string::npos);
}

TEST_F(Reader, EmptyFileIsAGoodSupportFile) {
  EXPECT_EQ(Verify("").code, fardel::kExitOk);
}

// Each damaged record follows one good record, so the report must name record 1 at an offset equal
// to the good record's length.
TEST_F(Reader, DamagedFilesAreReportedWithIndexAndOffset) {
  const std::string good = RecordOf("Co.DB", ZlibOf("companies"));
  std::string bad_adler = ZlibOf("customers");
  // The zlib stream ends with its Adler-32, so flipping the last byte leaves inflation intact but
  // the checksum wrong.
  bad_adler.back() ^= 1;
  std::string corrupt = ZlibOf(TableLikeBytes(5000, 1));
  // Only the record name is required for this case, since the kind of deflate error depends on
  // which bytes the flip hits.
  corrupt[corrupt.size() / 2] ^= 0x55;
  // In "length beyond the end", 12 bytes are 4 of length, 7 of "Cust.DB" and the 0x00, so none of
  // the declared data is present.
  const struct {
    const char* what;
    std::string second_record;
    const char* report;
  } cases[] = {
      {"truncated length", std::string("\x05\x00", 2), "truncated record"},
      {"name without its 0x00", std::string("\x05\x00\x00\x00", 4) + "Cust.DB", "no terminating"},
      {"name longer than 255", RecordOf(std::string(256, 'n'), ZlibOf("x")), "longer than 255"},
      {"length beyond the end", RecordOf("Cust.DB", ZlibOf("x")).substr(0, 12), "beyond the end"},
      {"not a zlib stream", RecordOf("Cust.DB", "plain text"), "not a zlib stream"},
      {"corrupt deflate data", RecordOf("Cust.DB", corrupt), "Cust.DB"},
      {"bad Adler-32", RecordOf("Cust.DB", bad_adler), "Adler-32 does not match"},
      {"stream cut short", RecordOf("Cust.DB", ZlibOf(RandomBytes(3000, 2)).substr(0, 1000)),
       "cut short"},
      {"bytes after the stream", RecordOf("Cust.DB", ZlibOf("x") + "extra"), "bytes follow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Verify(good + c.second_record);
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_NE(outcome.err.find("record 1 at offset " + std::to_string(good.size())),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.report), std::string::npos) << outcome.err;
  }
}

TEST_F(Reader, ExtractWritesEachFile) {
  const Outcome outcome = Extract(RecordOf("Co.DB", ZlibOf("companies")) +
                                  RecordOf("Cust.DB", ZlibOf(TableLikeBytes(70000, 3))));
  EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "companies");
  EXPECT_EQ(folder.Read("box/target/Cust.DB"), TableLikeBytes(70000, 3));
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/Co.DB", "target/Cust.DB"}));
}

TEST_F(Reader, ExtractRefusesNamesThatAreNotPlainFileNames) {
  const std::vector<std::string> names = {"..",  ".",     "../x",   "..\\x", "/tmp/x", "C:x",
                                         "C:\\x", "sub/x", "a\nb",   "a\x7f",  ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A good "ok" record follows each bad name, so the refusal must skip only record 0 and
    // extraction must go on.
    const Outcome outcome = Extract(RecordOf(name, ZlibOf("evil")) + RecordOf("ok", ZlibOf("ok")));
    EXPECT_EQ(outcome.code, fardel::kExitFailed);
    EXPECT_NE(outcome.err.find("record 0"), std::string::npos) << outcome.err;
    EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/ok"}));
    // Removing ok lets the next iteration extract it again without meeting an existing file.
    fs::remove(folder.Path("box/target/ok"));
  }
}

// Without force an existing file is kept and the error points to --force; with force it is
// overwritten.
TEST_F(Reader, ExtractKeepsExistingFilesUnlessForced) {
  folder.Write("box/target/Co.DB", "mine");
  Outcome outcome = Extract(RecordOf("Co.DB", ZlibOf("theirs")));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("--force"), std::string::npos) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "mine");

  fardel::ExtractOptions force;
  force.force = true;
  outcome = Extract(RecordOf("Co.DB", ZlibOf("theirs")), force);
  EXPECT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "theirs");
}

// Names that differ only in case count as one, so the second is refused, the first's content
// stays, and box holds only target and that file.
TEST_F(Reader, ExtractTakesADuplicateNameOnlyOnce) {
  const Outcome outcome =
      Extract(RecordOf("Co.DB", ZlibOf("first")) + RecordOf("CO.db", ZlibOf("second")));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("twice"), std::string::npos);
  EXPECT_EQ(folder.Read("box/target/Co.DB"), "first");
  EXPECT_EQ(BoxEntries().size(), 2u);
}

// 8 MiB of zeros compresses to very little but inflates far past the 1 MiB max_content limit.
TEST_F(Reader, ExtractStopsAnInflationBombAtTheLimit) {
  fardel::ExtractOptions options;
  options.max_content = 1 << 20;
  const Outcome outcome =
      Extract(RecordOf("bomb", ZlibOf(std::string(8 << 20, '\0'))) + RecordOf("ok", ZlibOf("ok")),
              options);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("--max-bytes"), std::string::npos) << outcome.err;
  // Nothing half-written is left; the next record still comes out.
  EXPECT_EQ(BoxEntries(), (std::vector<std::string>{"target", "target/ok"}));
}

// A stream cut to 30000 of its bytes inflates partway before failing; nothing of Cust.DB may stay
// in target.
TEST_F(Reader, ExtractLeavesNothingOfADamagedRecord) {
  const Outcome outcome = Extract(RecordOf("Cust.DB", ZlibOf(RandomBytes(50000, 4)).substr(0, 30000)));
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_NE(outcome.err.find("cut short"), std::string::npos) << outcome.err;
  EXPECT_EQ(BoxEntries(), std::vector<std::string>{"target"});
}

}  // namespace
}  // namespace fardel_test
