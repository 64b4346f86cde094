#include "run_faces.h"

#include <cstdio>
#include <utility>

#include "run_texts.h"

namespace fardel {

// The folder is written on the completion face while it is still hidden.
void RunFaces::PackingStarted(const std::string& chosen_folder) {
  SetDoneDirCaption(chosen_folder.c_str());
  ShowBusyCursor();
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
