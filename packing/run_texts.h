// The words a support file run has for the user: the messages of a refusal,
// of an abandoned run, and the notes after a completed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "result.h"
#include "run_events.h"

namespace fardel {

constexpr const char kNoVelmoraMessage[] =
    "The selected folder does not contain Velmora!";
constexpr const char kNoDatabaseMessage[] =
    "The Velmora.Ini is invalid - it does not contain a database directory!";
constexpr const char kIniNotAFileMessage[] =
    "The Velmora.Ini in the selected folder is not a regular file, so it cannot be read!";
constexpr const char kFolderNameUnusableMessage[] =
    "The path of the selected folder has characters that this program cannot use (letters "
    "that are not in the system's code page for non-Unicode programs). Move the Velmora "
    "folder, or rename it or the folders above it, so that its path has none of them, and "
    "try again.";
constexpr const char kIniTooLargeMessage[] =
    "The Velmora.Ini in the selected folder is larger than 1 MB, far larger than Velmora "
    "makes it, so it is not read! Check that it is Velmora's own settings file.";
// After the list of files that could not be packed: what to do.
constexpr const char kMissingStepText[] =
    "Close Velmora, then press \"Create Upload File\" again to pack them too. If they still "
    "cannot be packed, send this upload file as it is and tell support which files are missing.";
constexpr const char kNoMemoryText[] =
    "There was not enough memory to pack the table files. Close other programs, then try again.";

// Why a table file got no record.
std::string MissingReason(const Result& result);
// Why the support file could not be completed.
std::string StopText(const Result& result);

std::string FolderUnusableText(const std::string& folder, const std::string& error);
std::string NoFullPathText(const std::string& folder);
std::string FlushFailedText(const std::string& error);
std::string PathTooLongText(const std::string& folder);
std::string RunUnderWayText();
std::string InUseText(const std::string& path);
std::string CannotCreateText(const std::string& path, const std::string& error);
// The complete file, written under the part name, could not take its own:
// the folder could be written to, so room and rights are not the cause.
std::string CannotPutInPlaceText(const std::string& path, const std::string& error);
// What stands at the part name of path is in the way, not the upload file
// itself.
std::string PartInTheWayText(const std::string& path, const std::string& error);
std::string DatabaseUnreadableText(const std::string& db_folder, const std::string& error);
std::string NoTableFilesText(const std::string& db_folder);
std::string OutputNotAFileText(const std::string& path);
std::string OutputIsAFolderText(const std::string& path);
// What became of the SupportFile.dat that stood there before a failed run;
// empty when none did.
std::string EarlierFileText(FileKind earlier);
std::string TempLeftText(const std::string& temp, const std::string& error);
// failure, and what became of the part file at part_path.
std::string AbandonText(const std::string& failure, const std::string& part_path, bool removed,
                        const std::string& error);
std::string TooLargeToMailText(uint64_t bytes, uint64_t limit);
// The notes on a completed run: what is missing, what changed, and the
// warnings; empty when there is none.
std::string NotesText(const std::vector<MissingFile>& missing,
                      const std::vector<std::string>& changed,
                      const std::vector<std::string>& warnings);

}  // namespace fardel
