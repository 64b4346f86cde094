/*
 * Streams one JSON document per support file. Start opens the object and its "records" array, Add
 * and Report build each record's entry, and WritePending emits an entry only when the next one
 * begins or Finish closes the array, so a late problem can still join it. Entries are kept as
 * dumped text in pending_ and re-parsed to change them; ordered_json keeps each key where
 * StartEntry placed it. Start runs at the first written entry or in Finish, while Refused writes a
 * whole document of its own.
 */
#include "json_listing.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "table_catalogue.h"

namespace fardel {
namespace {

using Json = nlohmann::ordered_json;

// Eight hex digits plus the terminator fill text; 0x1a2b gives "00001a2b".
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// The content came out to its end, whether or not its check matched.
bool InflatedWhole(const InflateResult& result) {
  return result.status == InflateStatus::kOk || result.status == InflateStatus::kBadChecksum ||
         result.status == InflateStatus::kTrailingBytes;
}

Json Names(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names) list.push_back(Latin1AsUtf8(name));
  return list;
}

Json Tables(const TableCoverage& coverage) {
  Json tables = Json::array();
  for (size_t t = 0; t < kTableCount; ++t)
    tables.push_back(Json{{"table", kTables[t].base_name}, {"files", Names(coverage.FilesOf(t))}});
  return tables;
}

std::string Dumped(const Json& value) { return value.dump(2, ' ', true); }

}  // namespace

std::string Latin1AsUtf8(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // Each byte becomes the code point of its value: 0xE9 gives 0xC3 0xA9.
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

JsonListing::JsonListing(std::ostream& out, const std::string& path, const std::string& indent,
                         const std::string& lead)
    : out_(out), path_(path), indent_(indent), lead_(lead) {}

// The document's opening, up to its first record.
void JsonListing::Start() {
  out_ << lead_;
  started_ = true;
  WriteIndented("{\n  \"file\": " + Dumped(Latin1AsUtf8(path_)) +
                ",\n  \"support_file\": true,\n  \"records\": [");
}

void JsonListing::Add(const RecordHeader& header, const InflateResult& result,
                      const std::string& problem) {
  StartEntry(header, problem);
  // pending_ holds the entry StartEntry just made, its sizes still null.
  Json entry = Json::parse(pending_);
  // The bytes that are there, as the plain form counts them.
  entry["compressed_bytes"] = result.data_bytes;
  compressed_ += result.data_bytes;
  inflated_ += result.inflated;
  // Otherwise inflated_bytes and adler32 stay null, though the partial inflated count still joins
  // the totals.
  if (InflatedWhole(result)) {
    entry["inflated_bytes"] = result.inflated;
    entry["adler32"] = Hex8(result.adler32);
  }
  pending_ = entry.dump();
}

void JsonListing::Report(const RecordHeader& header, const std::string& problem,
                         bool header_read) {
  // A problem for the record just added replaces the one Add gave; an unreadable header gets an
  // entry of its own; a read header with no matching pending entry is dropped.
  if (header_read && !pending_.empty() && pending_index_ == header.index)
    pending_problem_ = problem;
  else if (!header_read)
    StartEntry(header, problem);
}

void JsonListing::Refused(const std::string& refusal, bool not_a_support_file) {
  out_ << lead_;
  started_ = true;
  const Json document{{"file", Latin1AsUtf8(path_)},
                      {"support_file", not_a_support_file ? Json(false) : Json(nullptr)},
                      {"problem", Latin1AsUtf8(refusal)},
                      {"good", false}};
  WriteIndented(Dumped(document));
}

void JsonListing::StartEntry(const RecordHeader& header, const std::string& problem) {
  WritePending();
  // A name of no catalogued table gets a null "table".
  const size_t table = TableOf(header.name);
  pending_ = Json{{"index", header.index},
                  {"offset", header.offset},
                  {"name", Latin1AsUtf8(header.name)},
                  {"table", table != kNoTable ? Json(kTables[table].base_name) : Json(nullptr)},
                  {"length", header.length},
                  {"compressed_bytes", nullptr},
                  {"inflated_bytes", nullptr},
                  {"adler32", nullptr},
                  {"problem", nullptr}}
                 .dump();
  pending_index_ = header.index;
  pending_problem_ = problem;
}

// The text, its lines after the first indented as the document is.
void JsonListing::WriteIndented(const std::string& text) {
  for (const char c : text) {
    out_ << c;
    if (c == '\n') out_ << indent_;
  }
}

// The record held back, as an element of "records".
void JsonListing::WritePending() {
  if (pending_.empty()) return;
  Json entry = Json::parse(pending_);
  if (!pending_problem_.empty()) entry["problem"] = Latin1AsUtf8(pending_problem_);
  if (!started_) Start();
  WriteIndented(written_ ? ",\n    " : "\n    ");
  std::string text = Dumped(entry);
  // The dump indents from column zero, so each line after the first is shifted four more to sit
  // inside "records".
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    text.insert(at + 1, "    ");
  WriteIndented(text);
  written_ = true;
  pending_.clear();
}

void JsonListing::Finish(const WalkTotals& totals, const TableCoverage& coverage) {
  WritePending();
  if (!started_) Start();
  // With no entry written, the array closes on the same line, as "records": [],.
  WriteIndented(written_ ? "\n  ],\n" : "],\n");
  Json figures{{"record_count", totals.records},
               {"inflated_bytes", inflated_},
               {"compressed_bytes", compressed_},
               {"size_bytes", totals.whole ? Json(totals.bytes_read) : Json(nullptr)},
               {"read_bytes", totals.bytes_read},
               {"problem_count", totals.problems},
               {"tables", Tables(coverage)},
               {"others", Names(coverage.Others())},
               {"missing_tables", Names(coverage.MissingTables())},
               {"complete", coverage.Complete()},
               {"good", totals.problems == 0}};
  std::string text = Dumped(figures);
  // The figures' members, after the records, in the same object.
  text = text.substr(2, text.size() - 4);
  WriteIndented(text + "\n}");
}

}  // namespace fardel
