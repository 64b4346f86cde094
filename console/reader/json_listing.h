// list --json and verify --json: one JSON document per support file,
// written as the records are read.
#pragma once

#include <ostream>
#include <string>

#include "record_walk.h"
#include "support_reader.h"
#include "table_coverage.h"

namespace fardel {

// The records of a support file as one JSON document, written as they are
// read, so that memory stays bounded whatever the file holds: only the last
// record is held back, since the problem that ends the walk may still join
// it. The file's figures follow the records, once they are known. Every
// text goes through Latin1AsUtf8, so the document is ASCII and the writer
// never meets bytes that are not UTF-8.
class JsonListing {
 public:
  // indent: the document's, as an element of an array of several; lead is
  // written before the document, once it starts.
  JsonListing(std::ostream& out, const std::string& path, const std::string& indent,
              const std::string& lead);

  void Add(const RecordHeader& header, const InflateResult& result, const std::string& problem);
  // A problem as the walk reports it: the whole problem of the record just
  // added (header_read), or of a header that could not be read, which ended
  // the walk.
  void Report(const RecordHeader& header, const std::string& problem, bool header_read);
  void Finish(const WalkTotals& totals, const TableCoverage& coverage);
  // The document of a file that was not read as a support file: why, in
  // the plain form's words; not_a_support_file tells what it is from one
  // that could not be read at all.
  void Refused(const std::string& refusal, bool not_a_support_file);
  bool started() const { return started_; }

 private:
  void StartEntry(const RecordHeader& header, const std::string& problem);
  void WritePending();
  void WriteIndented(const std::string& text);
  void Start();

  std::ostream& out_;
  const std::string path_, indent_, lead_;
  bool started_ = false;
  std::string pending_;  // the record held back, as JSON
  uint32_t pending_index_ = 0;
  std::string pending_problem_;
  bool written_ = false;
  uint64_t inflated_ = 0, compressed_ = 0;
};

// Bytes of the ANSI code page as the code points of their values (ISO
// 8859-1) in UTF-8: lossless, whatever the code page was.
std::string Latin1AsUtf8(const std::string& bytes);

}  // namespace fardel
