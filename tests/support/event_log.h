// A run's events as the core tells them to its front end, recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "support_run.h"
#include "test_folder.h"

namespace fardel_test {

// Every event of a run in a few words, in order, and what came with them.
// A test may extend it to watch the events itself.
class EventLog : public fardel::RunEvents {
 public:
  // "started in FOLDER", "listed", "table INDEX DESCRIPTION", "packed NAME",
  // "missing NAME", and "ended" or "ended with a message".
  std::vector<std::string> events;
  std::string chosen_folder;              // as PackingStarted told it
  fardel::TableListing listing;           // as TablesListed told it
  std::vector<std::string> descriptions;  // TableStarted's, in order
  fardel::RunReport ended;                // the report RunEnded told
  std::vector<std::string> messages;      // the window's words for the end, when it has any
  uint64_t read_at_end = 0;               // what the compressor had read by then

  void PackingStarted(const std::string& chosen_folder) override;
  void TablesListed(const fardel::TableListing& tables, const fardel::BytesRead& read) override;
  void TableStarted(size_t index, const char* description) override;
  void FilePacked(const fardel::PackedFile& file) override;
  void FileMissing(const fardel::MissingFile& file) override;
  void RunEnded(const fardel::RunReport& report) override;

 private:
  fardel::BytesRead read_;
};

// RunEnded was told once, and after every other event: whatever a front end
// put up while the run worked, it can take down.
::testing::AssertionResult EndedOnceAndLast(const EventLog& log);

// Whether the report RunEnded told is of a run that wrote the support file.
::testing::AssertionResult EndedWithTheSupportFile(const EventLog& log);

// Runs the packer on the folder with one job.
fardel::RunReport RunIn(const TestFolder& folder, EventLog& log,
                        fardel::Platform& platform = fardel::NativePlatform());

}  // namespace fardel_test
