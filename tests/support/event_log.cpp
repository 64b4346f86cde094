/*
 * Records each RunEvents call as a short line in events and keeps what came with it. It also gives
 * tests checks on how a run ended, and a one-call way to run the packer on a test folder.
 * read_at_end comes from the BytesRead stored when TablesListed was told, asked again once
 * RunEnded arrives.
 */
#include "event_log.h"

#include <algorithm>

#include "run_texts.h"

namespace fardel_test {

void EventLog::PackingStarted(const std::string& folder) {
  events.push_back("started in " + folder);
  chosen_folder = folder;
}

void EventLog::TablesListed(const fardel::TableListing& tables, const fardel::BytesRead& read) {
  events.push_back("listed");
  listing = tables;
  read_ = read;
}

void EventLog::TableStarted(size_t index, const char* description) {
  events.push_back("table " + std::to_string(index) + " " + description);
  descriptions.push_back(description);
}

void EventLog::FilePacked(const fardel::PackedFile& file) {
  events.push_back("packed " + file.name);
}

void EventLog::FileMissing(const fardel::MissingFile& file) {
  events.push_back("missing " + file.name);
}

void EventLog::RunEnded(const fardel::RunReport& report) {
  const std::string message = fardel::RunEndText(report);
  // An empty RunEndText marks an end with no words to show, so only a non-empty one is added to
  // messages.
  events.push_back(message.empty() ? "ended" : "ended with a message");
  ended = report;
  if (!message.empty()) messages.push_back(message);
  // SoFar is asked here, at the end, not when TablesListed stored read_. This gives the count
  // reached by RunEnded.
  read_at_end = read_.SoFar();
}

::testing::AssertionResult EndedOnceAndLast(const EventLog& log) {
  // rfind at position 0 matches only events beginning with "ended", which covers both "ended" and
  // "ended with a message".
  const auto is_end = [](const std::string& event) { return event.rfind("ended", 0) == 0; };
  const auto ends = std::count_if(log.events.begin(), log.events.end(), is_end);
  if (ends == 1 && is_end(log.events.back())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "RunEnded told " << ends << " times, and the last event is \""
         << (log.events.empty() ? "" : log.events.back()) << "\"";
}

::testing::AssertionResult EndedWithTheSupportFile(const EventLog& log) {
  ::testing::AssertionResult ended = EndedOnceAndLast(log);
  if (!ended) return ended;
  if (fardel::MadeSupportFile(log.ended.outcome)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the run ended with outcome " << static_cast<int>(log.ended.outcome)
         << ", which makes no support file";
}

fardel::RunReport RunIn(const TestFolder& folder, EventLog& log, fardel::Platform& platform) {
  return fardel::RunSupportFile(folder.Path(), {}, log, platform);
}

}  // namespace fardel_test
