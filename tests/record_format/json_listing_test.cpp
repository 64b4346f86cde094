// list --json and verify --json: the document the desk's scripts read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command_outcome.h"
#include "exit_codes.h"
#include "read_commands.h"
#include "record_bytes.h"
#include "test_data.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

using nlohmann::json;
using fardel::ReadFormat;

using Command = int (*)(const std::string&, fardel::Platform&, std::ostream&, std::ostream&,
                        ReadFormat);

class JsonListing : public ::testing::TestWithParam<Command> {
 protected:
  CommandOutcome Run(const std::string& bytes, ReadFormat format) {
    folder.Write("in.dat", bytes);
    std::ostringstream out, err;
    const int code = GetParam()(folder.Path("in.dat"), fardel::NativePlatform(), out, err, format);
    return {code, out.str(), err.str()};
  }

  TestFolder folder;
};

std::string AdlerHex(const std::string& content) {
  const uLong adler = adler32(adler32(0, nullptr, 0),
                              reinterpret_cast<const Bytef*>(content.data()),
                              static_cast<uInt>(content.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", adler);
  return text;
}

// A zlib header, then a deflate block of the reserved type 3: inflate fails
// at its first byte.
const std::string kBadBlock = "\x78\xDA\xFF\x00";

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Names are bytes of the ANSI code page: each byte stands for the code point
// of its value, even where the bytes would read as UTF-8 ("\xC3\xA9").
TEST_P(JsonListing, GoodFileListsEveryRecordWithItsBytesAndNames) {
  const std::string customers = TableLikeBytes(70000, 4);
  const std::string first = RecordOf("\xC9tat.DB", ZlibOf("companies"));
  const std::string file =
      first + RecordOf("Cust.DB", ZlibOf(customers)) + RecordOf("\xC3\xA9\x80.PX", ZlibOf(""));
  const CommandOutcome outcome = Run(file, ReadFormat::kJson);
  // Intact, though of one table alone.
  ASSERT_EQ(outcome.code, fardel::kExitOk) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(IsAscii(outcome.out)) << outcome.out;
  EXPECT_NE(outcome.out.find(R"("\u00c9tat.DB")"), std::string::npos) << outcome.out;

  const json document = json::parse(outcome.out);
  EXPECT_EQ(document["file"], folder.Path("in.dat"));
  EXPECT_EQ(document["support_file"], true);
  EXPECT_EQ(document["good"], true);
  EXPECT_EQ(document["complete"], false);
  EXPECT_EQ(document["record_count"], 3);
  EXPECT_EQ(document["size_bytes"], file.size());
  EXPECT_EQ(document["inflated_bytes"], 9 + customers.size());
  EXPECT_EQ(document["compressed_bytes"],
            ZlibOf("companies").size() + ZlibOf(customers).size() + ZlibOf("").size());
  EXPECT_EQ(document["tables"][4], json({{"table", "Cust"}, {"files", {"Cust.DB"}}}));
  EXPECT_EQ(document["missing_tables"].size(), 15u);
  EXPECT_EQ(document["others"], json({"\u00C9tat.DB", "\u00C3\u00A9\u0080.PX"}));
  const json& records = document["records"];
  ASSERT_EQ(records.size(), 3u);
  const json expected[] = {
      {{"index", 0}, {"offset", 0}, {"name", "\u00C9tat.DB"}, {"table", nullptr},
       {"length", ZlibOf("companies").size()},
       {"compressed_bytes", ZlibOf("companies").size()}, {"inflated_bytes", 9},
       {"adler32", AdlerHex("companies")}, {"problem", nullptr}},
      {{"index", 1}, {"offset", first.size()}, {"name", "Cust.DB"}, {"table", "Cust"},
       {"length", ZlibOf(customers).size()}, {"compressed_bytes", ZlibOf(customers).size()}, {"inflated_bytes", customers.size()},
       {"adler32", AdlerHex(customers)}, {"problem", nullptr}},
      {{"index", 2}, {"offset", file.size() - RecordOf("\xC3\xA9\x80.PX", ZlibOf("")).size()},
       {"name", "\u00C3\u00A9\u0080.PX"}, {"table", nullptr}, {"length", ZlibOf("").size()},
       {"compressed_bytes", ZlibOf("").size()},
       {"inflated_bytes", 0}, {"adler32", "00000001"}, {"problem", nullptr}},
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i], expected[i]) << records[i].dump();
  const json empty = json::parse(Run("", ReadFormat::kJson).out);
  EXPECT_EQ(empty["records"], json::array());
  EXPECT_EQ(empty["good"], true);
  EXPECT_EQ(empty["complete"], false);
}

// Each problem is the text that the plain form reports for the same record,
// and the exit code is the plain form's.
TEST_P(JsonListing, DamagedRecordsCarryThePlainFormsProblem) {
  std::string bad_adler = ZlibOf("customers");
  bad_adler.back() ^= 1;
  const std::string file = RecordOf("Co.DB", ZlibOf("companies")) +
                           RecordOf("Cust.DB", bad_adler) + RecordOf("CON", ZlibOf("dev")) +
                           RecordOf("Party.DB", kBadBlock) + RecordOf("co.db", ZlibOf("twice")) +
                           std::string("\x05\x00\x00\x00", 4) + "Sched.DB";
  const CommandOutcome text = Run(file, ReadFormat::kText);
  const CommandOutcome outcome = Run(file, ReadFormat::kJson);
  EXPECT_EQ(outcome.code, fardel::kExitFailed);
  EXPECT_EQ(outcome.code, text.code);
  EXPECT_EQ(outcome.err, "");
  const json document = json::parse(outcome.out);
  EXPECT_EQ(document["good"], false);
  const json& records = document["records"];
  ASSERT_EQ(records.size(), 6u) << outcome.out;

  for (const json& record : records) {
    SCOPED_TRACE(record.dump());
    EXPECT_EQ(record["problem"].is_null(), record["index"] == 0);
    if (record["problem"].is_null()) continue;
    std::string name = record["name"];
    const std::string line = "record " + std::to_string(record["index"].get<int>()) +
                             " at offset " + std::to_string(record["offset"].get<int>()) + " (" +
                             name + "): " + record["problem"].get<std::string>() + "\n";
    EXPECT_NE(text.err.find(line), std::string::npos) << text.err;
  }
  // Content that inflated to its end has its size and check, whatever else
  // is wrong; content that did not has neither.
  EXPECT_EQ(records[1]["inflated_bytes"], 9);
  EXPECT_EQ(records[1]["adler32"], AdlerHex("customers"));
  EXPECT_EQ(records[2]["inflated_bytes"], 3);
  EXPECT_TRUE(records[3]["inflated_bytes"].is_null() && records[3]["adler32"].is_null());
  EXPECT_EQ(records[3]["compressed_bytes"], kBadBlock.size());
  EXPECT_NE(records[4]["problem"].get<std::string>().find("appears twice"), std::string::npos);
  // The record whose name never ends has no size that can be trusted.
  EXPECT_EQ(records[5]["name"], "Sched.DB");
  EXPECT_TRUE(records[5]["compressed_bytes"].is_null());
  EXPECT_TRUE(records[5]["inflated_bytes"].is_null() && records[5]["adler32"].is_null());
}

// The rest of a record's data missing after its stream broke off is the
// record's own problem, not a record of its own.
TEST_P(JsonListing, DataBeyondTheEndIsTheLastRecordsProblem) {
  const std::string file = RecordOf("Cust.DB", kBadBlock + std::string(1000, 'x')).substr(0, 200);
  const CommandOutcome text = Run(file, ReadFormat::kText);
  const json document = json::parse(Run(file, ReadFormat::kJson).out);
  ASSERT_EQ(document["records"].size(), 1u) << document.dump();
  const std::string problem = document["records"][0]["problem"];
  EXPECT_NE(problem.find("corrupt"), std::string::npos) << problem;
  EXPECT_NE(problem.find("beyond the end of the file"), std::string::npos) << problem;
  EXPECT_NE(text.err.find("beyond the end of the file"), std::string::npos) << text.err;
}

// Problem texts that repeat a name carry its bytes too: they are written as
// the name is, and the document stays ASCII.
TEST_P(JsonListing, ProblemsThatRepeatANameAreWrittenAsTheNameIs) {
  const std::string record = RecordOf("\xD6l.DB", ZlibOf("oil"));
  const std::string file = record + record + record;
  const CommandOutcome outcome = Run(file, ReadFormat::kJson);
  EXPECT_EQ(outcome.code, fardel::kExitFailed) << outcome.err;
  EXPECT_TRUE(IsAscii(outcome.out)) << outcome.out;
  const json document = json::parse(outcome.out);
  EXPECT_EQ(document["good"], false);
  ASSERT_EQ(document["records"].size(), 3u);
  for (const int index : {1, 2}) {
    const std::string problem = document["records"][index]["problem"];
    EXPECT_NE(problem.find("record 0 (\u00D6l.DB)"), std::string::npos) << problem;
  }
}

// Several files give an array of their documents, one a file in their
// order: one that is no support file, or cannot be read, says why in its
// own, not on stderr (where only the note of an empty file stands); the
// worst code counts.
TEST_P(JsonListing, SeveralFilesAreAnArrayOfTheirDocuments) {
  folder.Write("a.dat", RecordOf("Co.DB", ZlibOf("companies")));
  folder.Write("b.zip", std::string("PK\x03\x04", 4) + std::string(40, '\0'));
  folder.Write("c.dat", "");
  folder.MakeFolder("d");
  std::ostringstream out, err;
  const bool list = GetParam() == static_cast<Command>(&fardel::ListCommand);
  const std::vector<std::string> paths = {folder.Path("a.dat"), folder.Path("b.zip"),
                                          folder.Path("c.dat"), folder.Path("d"),
                                          folder.Path("none.dat")};
  const fardel::ReadOptions options{ReadFormat::kJson, false};
  const int code = list ? fardel::ListCommand(paths, fardel::NativePlatform(), out, err, options)
                        : fardel::VerifyCommand(paths, fardel::NativePlatform(), out, err, options);
  EXPECT_EQ(code, fardel::kExitFailed);
  const std::string said = err.str();
  EXPECT_EQ(said.rfind("fardel-cli: " + paths[2] + " is empty: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  const json documents = json::parse(out.str());
  ASSERT_TRUE(documents.is_array()) << out.str();
  ASSERT_EQ(documents.size(), paths.size()) << out.str();
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(documents[i]["file"], paths[i]);
  EXPECT_EQ(documents[0]["record_count"], 1);
  EXPECT_EQ(documents[0]["good"], true);
  EXPECT_EQ(documents[1], json({{"file", folder.Path("b.zip")},
                                {"support_file", false},
                                {"problem", folder.Path("b.zip") +
                                                " is a zip archive, not a support file: unzip "
                                                "it and give the SupportFile.dat inside"},
                                {"good", false}}));
  EXPECT_EQ(documents[2]["records"], json::array());
  EXPECT_EQ(documents[3]["support_file"], false);
  EXPECT_NE(documents[3]["problem"].get<std::string>().find("is a folder"), std::string::npos);
  EXPECT_TRUE(documents[4]["support_file"].is_null());
  EXPECT_EQ(documents[4]["good"], false);
  EXPECT_EQ(documents[4]["problem"].get<std::string>().rfind("cannot read " + paths[4] + ": ", 0),
            0u);
}

TEST_P(JsonListing, AFileThatCannotBeOpenedHasADocumentThatSaysWhy) {
  std::ostringstream out, err;
  EXPECT_EQ(GetParam()(folder.Path("none.dat"), fardel::NativePlatform(), out, err,
                       ReadFormat::kJson),
            fardel::kExitFailed);
  EXPECT_EQ(err.str(), "");
  const json document = json::parse(out.str());
  EXPECT_TRUE(document["support_file"].is_null());
  EXPECT_EQ(document["good"], false);
  EXPECT_NE(document["problem"].get<std::string>().find("cannot read"), std::string::npos);
}

const Command kList = &fardel::ListCommand;
const Command kVerify = &fardel::VerifyCommand;

// Named by the command, so that a case keeps its name from build to build.
INSTANTIATE_TEST_SUITE_P(ListAndVerify, JsonListing, ::testing::Values(kList, kVerify),
                         [](const ::testing::TestParamInfo<Command>& info) {
                           return info.param == kList ? "list" : "verify";
                         });

}  // namespace
}  // namespace fardel_test
