#include "run_faces.h"

#include <cstdio>
#include <utility>

#include "run_texts.h"

namespace fardel {

int ProgressPosition(uint64_t read, uint64_t total) {
  if (total == 0) return 0;
  if (read >= total) return kProgressSteps;
  return static_cast<int>(static_cast<long double>(read) * kProgressSteps /
                          static_cast<long double>(total));
}

// The folder is written on the completion face while it is still hidden.
void RunFaces::PackingStarted(const std::string& chosen_folder) {
  SetDoneDirCaption(chosen_folder.c_str());
  ShowBusyCursor();
}

void RunFaces::TablesListed(const TableListing& tables, const BytesRead& read) {
  StartProgress(tables.TotalBytes(), read);
}

void RunFaces::TableStarted(size_t, const char* description) {
  SetPackPanelVisible(true);
  SetDBNameCaption(description);
  RefreshPackPanel();
}

void RunFaces::FileMissing(const MissingFile& file) {
  if (file.fault == Fault::kCannotCompress || file.fault == Fault::kNoMemory)
    std::fputs(file.error.c_str(), stderr);
}

void RunFaces::RunEnded(const RunReport& report) {
  ending_ = Ending{report.outcome, RunEndText(report)};
}

// The face comes before the message: the notes of a completed run show on
// the completion face, the reason an abandoned run gives on the choosing
// face. Each end is shown once: a run after this one starts afresh.
void RunFaces::ShowRunEnd() {
  const std::optional<Ending> ending = std::exchange(ending_, std::nullopt);
  ShowEndFace(ending ? std::optional<RunOutcome>(ending->outcome) : std::nullopt);
  if (ending && !ending->message.empty()) ShowMessage(ending->message.c_str(), kMessageCaption);
}

}  // namespace fardel
