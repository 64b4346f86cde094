// How the desk's commands tell a support file from what is none by its
// first bytes, and what they say when reading it fails part way.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "command_outcome.h"
#include "exit_codes.h"
#include "forwarding_platform.h"
#include "read_commands.h"
#include "record_bytes.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

using nlohmann::json;

// A zlib stream of exactly length bytes, its content in stored blocks, with
// the header pack's compression writes.
std::string StoredZlibStream(uint64_t length) {
  constexpr uint64_t kMostStored = 65535;
  uint64_t content = length - 6;
  for (int settle = 0; settle < 4; ++settle)
    content = length - 6 - 5 * std::max<uint64_t>(1, (content + kMostStored - 1) / kMostStored);
  const std::string bytes(content, 'v');
  std::string stream = "\x78\xDA";
  uint64_t at = 0;
  do {
    const uint64_t block = std::min(kMostStored, content - at);
    const bool last = at + block == content;
    const uint16_t size = static_cast<uint16_t>(block);
    stream += static_cast<char>(last ? 1 : 0);
    for (const uint16_t half : {size, static_cast<uint16_t>(~size)}) {
      stream += static_cast<char>(half & 0xFF);
      stream += static_cast<char>(half >> 8);
    }
    stream.append(bytes, at, block);
    at += block;
  } while (at < content);
  const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                              static_cast<uInt>(bytes.size()));
  for (int shift = 24; shift >= 0; shift -= 8) stream += static_cast<char>(adler >> shift);
  return stream;
}

uint32_t LengthOf(const std::string& magic) {
  uint32_t length = 0;
  for (size_t i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(magic[i])) << (8 * i);
  return length;
}

// Every table but Co, one small record each.
std::string TheOtherTables() {
  std::string records;
  for (size_t t = 1; t < 16; ++t)
    records += RecordOf(std::string(kTableTexts[t].base_name) + ".DB", ZlibOf("t"));
  return records;
}

class FileStart : public ::testing::Test {
 protected:
  CommandOutcome Run(bool list, fardel::ReadFormat format, fardel::Platform& os) {
    std::ostringstream out, err;
    const fardel::ReadOptions options{format, false};
    const std::vector<std::string> paths = {folder.Path("in.dat")};
    const int code = list ? fardel::ListCommand(paths, os, out, err, options)
                          : fardel::VerifyCommand(paths, os, out, err, options);
    return {code, out.str(), err.str()};
  }

  TestFolder folder;
};

// A support file whose first record's length makes another format's magic
// number is read as the support file it is; a start that pack cannot have
// written is still named for what it is.
TEST_F(FileStart, ASupportFileIsKnownByItsOwnFormatBeforeAnyMagicNumber) {
  const struct {
    const char* what;
    std::string magic;  // the first four bytes, the first record's length
    bool whole;         // the record is all there; else the file is cut short after it starts
  } cases[] = {
      {"gzip", std::string("\x1F\x8B\x08\x00", 4), true},
      {"zip", "PK\x03\x04", true},
      {"an empty zip", "PK\x05\x06", false},
      {"bzip2", "BZh9", false},
      {"bzip2's letters without a block size", std::string("BZh\x00", 4), true},
      {"zstd", "\x28\xB5\x2F\xFD", false},
      {"lz4", "\x04\x22\x4D\x18", false},
      {"a cabinet's letters", "MSCF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t length = LengthOf(c.magic);
    const std::string data = c.whole ? StoredZlibStream(length) : StoredZlibStream(5000);
    std::string first = RecordOf("Co.DB", data);
    first.replace(0, 4, c.magic);
    folder.Write("in.dat", first + (c.whole ? TheOtherTables() : ""));
    for (const bool list : {true, false}) {
      SCOPED_TRACE(list ? "list" : "verify");
      const CommandOutcome text = Run(list, fardel::ReadFormat::kText, fardel::NativePlatform());
      EXPECT_EQ(text.err.find(" is a"), std::string::npos) << text.err;
      const CommandOutcome doc = Run(list, fardel::ReadFormat::kJson, fardel::NativePlatform());
      const json document = json::parse(doc.out);
      EXPECT_EQ(document["support_file"], true) << doc.out.substr(0, 400);
      ASSERT_FALSE(document["records"].empty());
      EXPECT_EQ(document["records"][0]["name"], "Co.DB");
      EXPECT_EQ(document["records"][0]["length"], length);
      if (c.whole) {
        EXPECT_EQ(text.code, fardel::kExitOk) << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(doc.code, fardel::kExitOk);
        EXPECT_EQ(document["good"], true);
        EXPECT_EQ(document["complete"], true);
      } else {
        // Read as the support file it starts as, cut short.
        EXPECT_EQ(text.code, fardel::kExitFailed);
        EXPECT_NE(text.err.find("record 0 at offset 0 (Co.DB): the length " +
                                std::to_string(length) + " reaches beyond the end of the file"),
                  std::string::npos)
            << text.err;
        EXPECT_EQ(document["good"], false);
      }
    }
  }
}

// Where the start is not pack's, the magic number names the file, and only
// in full.
TEST_F(FileStart, AStartThatPackCannotHaveWrittenIsNamedByItsMagicNumberInFull) {
  const std::string record = RecordOf("Co.DB", ZlibOf("companies"));
  const struct {
    const char* what;
    std::string bytes;
    const char* said;  // empty: read as a support file
  } cases[] = {
      {"gzip, its name no table's", std::string("\x1F\x8B\x08\x00", 4) + "notes.txt" +
                                        std::string(1, '\0') + "\x78\xDA" + std::string(600, 'g'),
       " is a gzip file, not a support file"},
      {"gzip, no zlib header after the name",
       std::string("\x1F\x8B\x08\x00", 4) + "Co.DB" + std::string(1, '\0') + std::string(600, 'g'),
       " is a gzip file, not a support file"},
      {"zip of a support file", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + record,
       " is a zip archive, not a support file"},
      {"bzip2", "BZh91AY&SY" + std::string(600, 'b'), " is a bzip2 file"},
      {"gzip's two bytes alone", std::string("\x1F\x8B\x09\x00", 4) + record, ""},
      {"bzip2's letters alone", std::string("BZh\x00", 4) + record, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("in.dat", c.bytes);
    const CommandOutcome text = Run(true, fardel::ReadFormat::kText, fardel::NativePlatform());
    const CommandOutcome doc = Run(false, fardel::ReadFormat::kJson, fardel::NativePlatform());
    const json document = json::parse(doc.out);
    if (*c.said) {
      EXPECT_EQ(text.code, fardel::kExitNotASupportFile);
      EXPECT_EQ(text.err, "fardel-cli: " + folder.Path("in.dat") + text.err.substr(text.err.find(" is a")));
      EXPECT_NE(text.err.find(c.said), std::string::npos) << text.err;
      EXPECT_EQ(doc.code, fardel::kExitNotASupportFile);
      EXPECT_EQ(document["support_file"], false);
      EXPECT_NE(document["problem"].get<std::string>().find(c.said), std::string::npos);
    } else {
      EXPECT_EQ(text.err.find(" is a"), std::string::npos) << text.err;
      EXPECT_EQ(document["support_file"], true);
    }
  }
}

// Reads fail from the given call of Read on.
class FailingReads final : public fardel::ForwardingPlatform {
 public:
  explicit FailingReads(int failing_call)
      : ForwardingPlatform(fardel::NativePlatform()), failing_call_(failing_call) {}
  bool Read(fardel::File* file, void* data, size_t size, size_t* got,
            std::string* error) override {
    if (++calls_ >= failing_call_) {
      *got = 0;
      *error = "Input/output error";
      return false;
    }
    return ForwardingPlatform::Read(file, data, size, got, error);
  }

 private:
  const int failing_call_;
  int calls_ = 0;
};

// A read that fails is told as the failure it is: reading stopped after
// the bytes it got, with the system's words; no size of the file is given,
// since none was seen, and the file is not judged by the bytes it gave.
TEST_F(FileStart, AFailedReadIsToldAsSuchNeverAsTheFilesSize) {
  const std::string file = RecordOf("Co.DB", ZlibOf(RandomBytes(840000, 5))) + TheOtherTables();
  folder.Write("in.dat", file);
  for (const int failing_call : {1, 2, 3, 5}) {
    SCOPED_TRACE(failing_call);
    FailingReads text_os(failing_call);
    const CommandOutcome text = Run(true, fardel::ReadFormat::kText, text_os);
    EXPECT_EQ(text.code, fardel::kExitFailed);
    EXPECT_EQ(text.out.find("the file is"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("; reading stopped after "), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("the support file could not be read: Input/output error"),
              std::string::npos)
        << text.err;
    EXPECT_EQ(text.err.find(" is "), std::string::npos) << text.err;
    FailingReads json_os(failing_call);
    const CommandOutcome doc = Run(true, fardel::ReadFormat::kJson, json_os);
    const json document = json::parse(doc.out);
    EXPECT_EQ(doc.code, fardel::kExitFailed);
    EXPECT_TRUE(document["size_bytes"].is_null()) << doc.out.substr(0, 400);
    EXPECT_LT(document["read_bytes"].get<uint64_t>(), file.size());
    EXPECT_EQ(document["good"], false);
    FailingReads verify_os(failing_call);
    const CommandOutcome verify = Run(false, fardel::ReadFormat::kText, verify_os);
    EXPECT_EQ(verify.code, fardel::kExitFailed);
    EXPECT_NE(verify.out.find(": BAD, 1 problem"), std::string::npos) << verify.out;
  }
}

}  // namespace
}  // namespace fardel_test
