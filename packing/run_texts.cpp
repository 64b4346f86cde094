#include "run_texts.h"

#include "support_format.h"

namespace fardel {
namespace {

// A reason from the system as a sentence of the message.
std::string Sentence(const std::string& reason) {
  if (reason.empty()) return "";
  return reason.back() == '.' ? reason : reason + ".";
}

std::string WithDetail(const char* text, const std::string& detail) {
  return detail.empty() ? text : std::string(text) + ": " + detail;
}

std::string ChangedText(const std::vector<std::string>& changed) {
  std::string text = "These files changed while they were packed, so their copies may not match "
                     "the rest of the database:\n";
  for (const std::string& name : changed) text += "\n" + name;
  return text + "\n\nClosing Velmora and packing again gives a consistent copy.";
}

// Sizes in MB of 1048576 bytes, as Windows shows them, to one decimal or
// whole. A file's size is rounded up and a limit down, so that a file over
// the limit never reads as the limit.
std::string MegabytesText(uint64_t bytes, bool round_up) {
  const uint64_t tenths = (bytes * 10 + (round_up ? (uint64_t{1} << 20) - 1 : 0)) >> 20;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " MB";
}

}  // namespace

std::string MissingReason(const Result& result) {
  switch (result.code) {
    case Fault::kNameTooLong:
      return "has a name longer than " + std::to_string(kMaxRecordName) + " bytes";
    case Fault::kCannotOpen: return "could not be opened: " + result.detail;
    case Fault::kCannotRead: return WithDetail("could not be read to its end", result.detail);
    case Fault::kCannotCompress: return "could not be compressed";
    case Fault::kNoMemory: return "could not be compressed: there was not enough memory";
    case Fault::kTooLarge: return "is too large: its compressed form exceeds 4 GiB";
    default: return result.detail;
  }
}

std::string StopText(const Result& result) {
  switch (result.code) {
    case Fault::kMakeTemp:
      return "The temporary file could not be made: " + result.detail;
    case Fault::kWriteTemp:
      return WithDetail("Writing the temporary file failed", result.detail);
    case Fault::kReadTempBack:
      return WithDetail("Reading the temporary file back failed", result.detail);
    default:
      return "Writing the upload file failed: " + result.detail;
  }
}

std::string FlushFailedText(const std::string& error) {
  return "Writing the upload file to the disk failed: " + error;
}

std::string PathTooLongText(const std::string& folder) {
  return "The path of the selected folder " + folder +
         " is too long: the upload file cannot be made in it. Move Velmora to a folder with a "
         "shorter path, or rename the folders on its way, then try again.";
}

std::string FolderUnusableText(const std::string& folder, const std::string& error) {
  return "The selected folder " + folder + " cannot be opened (" + error +
         ") - choose the folder containing Velmora!";
}

std::string NoFullPathText(const std::string& folder) {
  return "The full path of the selected folder " + folder +
         " cannot be told, so the upload file could not be named - choose the folder by its full "
         "path!";
}

std::string RunUnderWayText() {
  return "Another run is already making the upload file in this folder. Wait until it has "
         "finished, then try again.";
}

std::string InUseText(const std::string& path) {
  return "The upload file " + path +
         " is open in another program, so it cannot be replaced. Close that program (a mail "
         "program or an archiver, for example), then try again.";
}

std::string CannotCreateText(const std::string& path, const std::string& error) {
  return "The upload file could not be created:\n\n" + path + "\n\n" + Sentence(error) +
         " Check that the folder may be written to and that the disk has room, then try again.";
}

std::string CannotPutInPlaceText(const std::string& path, const std::string& error) {
  return "The upload file could not be created:\n\n" + path + "\n\n" + Sentence(error) +
         " Make sure that no other program works in this folder while the upload file is "
         "made, then try again.";
}

std::string PartInTheWayText(const std::string& path, const std::string& error) {
  return "The upload file could not be created:\n\n" + path + "\n\n" + path + kPartSuffix +
         ", which stands in the folder (a run that did not finish may have left it), cannot be "
         "replaced: " + Sentence(error) + " Remove " + kSupportFileName + kPartSuffix +
         " from the folder (it may belong to another user), then try again.";
}

std::string DatabaseUnreadableText(const std::string& db_folder, const std::string& error) {
  return "The database folder named in Velmora.Ini cannot be read:\n\n" + db_folder + "\n\n" +
         Sentence(error) +
         " Check that this folder exists and that you may open it (a network drive must be "
         "connected), then try again.";
}

std::string NoTableFilesText(const std::string& db_folder) {
  return "No table files were found in the database folder " + db_folder +
         ", so the upload file is empty. Do not send it: check that the Database line of "
         "Velmora.Ini names the folder that holds Velmora's tables, then create the upload file "
         "again.";
}

std::string OutputIsAFolderText(const std::string& path) {
  return "The upload file " + path +
         " cannot be written: a folder has that name. Move it or rename it, and try again.";
}

std::string OutputNotAFileText(const std::string& path) {
  return "The upload file " + path +
         " cannot be written: a pipe, a device or a link to one has that name. "
         "Remove it and try again.";
}

std::string EarlierFileText(FileKind earlier) {
  if (earlier == FileKind::kNone || earlier == FileKind::kFolder) return "";
  return std::string("\n\nAn earlier ") + kSupportFileName +
         " is still in the folder; it is not the current one, do not send it.";
}

std::string TempLeftText(const std::string& temp, const std::string& error) {
  return "The temporary file " + temp + " could not be deleted: " + error;
}

std::string AbandonText(const std::string& failure, const std::string& part_path, bool removed,
                        const std::string& error) {
  if (removed) return failure + "\n\nThe incomplete upload file has been removed.";
  return failure + "\n\nThe incomplete upload file " + part_path + " could not be removed (" +
         error + "); do not send it.";
}

std::string TooLargeToMailText(uint64_t bytes, uint64_t limit) {
  return std::string("The upload file ") + kSupportFileName + " is " + MegabytesText(bytes, true) +
         " (" + std::to_string(bytes) +
         " bytes), which may be too large to send by e-mail: many mail services refuse "
         "attachments larger than " +
         MegabytesText(limit, false) +
         ". If the e-mail is refused, ask support for another way to send the file.";
}

std::string NotesText(const std::vector<MissingFile>& missing,
                      const std::vector<std::string>& changed,
                      const std::vector<std::string>& warnings) {
  std::string text;
  if (!missing.empty()) {
    text = "These files could not be packed and are missing from the upload file:\n";
    for (const MissingFile& file : missing) text += "\n" + file.name + " " + file.reason;
    text += "\n\n" + std::string(kMissingStepText);
  }
  if (!changed.empty()) text += (text.empty() ? "" : "\n\n") + ChangedText(changed);
  for (const std::string& warning : warnings) text += (text.empty() ? "" : "\n\n") + warning;
  return text;
}

}  // namespace fardel
