// The words for a support file run's end. A run hands back facts (the
// RunReport); the window's sentences are made from them here, and the
// console tool makes its own lines from the same facts, with the sentences
// below that both front ends say alike.
#pragma once

#include <string>
#include <vector>

#include "run_events.h"

namespace fardel {

constexpr const char kNoVelmoraMessage[] =
    "The selected folder does not contain Velmora!";
constexpr const char kNoDatabaseMessage[] =
    "The Velmora.Ini is invalid - it does not contain a database directory!";
constexpr const char kFolderNameUnusableMessage[] =
    "The path of the selected folder has characters that this program cannot use (letters "
    "that are not in the system's code page for non-Unicode programs). Move the Velmora "
    "folder, or rename it or the folders above it, so that its path has none of them, and "
    "try again.";

// The window's message at a run's end: the reason a run made no support
// file, or the notes on a completed one; empty when there is nothing to
// tell.
std::string RunEndText(const RunReport& report);

// How a front end names the chosen folder, as it stands in a sentence: the
// window speaks of the folder the user selected, the console of the folder
// as the command line gave it. Each is lower case, as mid-sentence.
struct FolderNames {
  std::string bare;      // where the sentence needs no path: "the selected folder"
  std::string as_given;  // with the path as the run was given it
  std::string in_full;   // with its full path
};

// Why a run made no support file, and what to do, with the chosen folder
// named by names; empty for a completed run.
std::string StopText(const RunReport& report, const FolderNames& names);

// Why a table file got no record: "could not be opened: Permission denied".
std::string MissingReason(const MissingFile& file);
// Whether any file of the report is missing for that fault.
bool MissingFor(const RunReport& report, Fault fault);

// The notes on a completed run beside the missing files: the files that
// changed while they were read, the temporary files left, a size that may
// be too large for e-mail; each a paragraph, none when there is nothing.
std::vector<std::string> OtherNotes(const RunReport& report);

}  // namespace fardel
