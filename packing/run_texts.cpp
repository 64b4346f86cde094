/*
 * Turns a RunReport into the message the window shows at a run's end. RunEndText chooses by
 * MadeSupportFile. A run that made no support file gets StopText, whose StopReason words each
 * RunStop with the folder phrases from WindowNames. A completed run gets its missing files, listed
 * by WindowMissingList and followed by the steps of WindowMissingSteps, and then the notes from
 * OtherNotes, with a blank line between paragraphs. Sentence, WithStep and Named give the messages
 * their shared shape of failure, cause and next step.
 */
#include "run_texts.h"

#include <map>
#include <utility>

#include "support_format.h"

namespace fardel {
namespace {

// A reason from the system as a sentence of the message.
std::string Sentence(const std::string& reason) {
  // An empty reason gives an empty sentence, and a reason that already ends in a period gets no
  // second one.
  if (reason.empty()) return "";
  return reason.back() == '.' ? reason : reason + ".";
}

std::string WithDetail(const char* text, const std::string& detail) {
  // Without detail the text stands alone; otherwise the detail follows a colon.
  return detail.empty() ? text : std::string(text) + ": " + detail;
}

std::string Capital(std::string text) {
  // Only an ASCII lowercase first letter is raised; any other first character is left as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Sizes in MB of 1048576 bytes, as Windows shows them, to one decimal or
// whole. A file's size is rounded up and a limit down, so that a file over
// the limit never reads as the limit.
std::string MegabytesText(uint64_t bytes, bool round_up) {
  // This counts tenths of a MB by shifting down 20 bits, and rounding up adds just under one MB
  // before the shift. For example, 1048577 bytes gives (10485770 + 1048575) >> 20 = 11, shown as
  // 1.1 MB, while a limit of 25000000 rounded down gives 238, shown as 23.8 MB.
  const uint64_t tenths = (bytes * 10 + (round_up ? (uint64_t{1} << 20) - 1 : 0)) >> 20;
  // A zero tenth is left out, so 20971520 bytes reads as 20 MB.
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " MB";
}

// A file or folder named on a line of its own, its cause and the next step
// after it.
std::string Named(const std::string& head, const std::string& path, const std::string& error,
                  const std::string& step) {
  // With an empty error, the step follows the path directly.
  return head + ":\n\n" + path + "\n\n" + (error.empty() ? "" : Sentence(error) + " ") + step;
}

// The settings file that exists but could not be read, for a cause that is
// not in the file itself.
std::string IniFaultText(const RunReport& report, const char* what, const char* step) {
  return Named(std::string("The settings file Velmora.Ini ") + what, report.subject, report.error,
               step);
}

// Next steps shared by several messages; kDiskStep follows a settings file that could not be
// examined or read.
constexpr char kDiskStep[] =
    "Try again; if it fails again, ask whoever looks after this computer to check the disk, or "
    "call support.";
constexpr char kVelmoraDataStep[] =
    "Start Velmora and see that it opens its data (a network drive must be connected), then "
    "try again; if Velmora cannot open it either, ask whoever looks after this computer.";

constexpr char kFolderWriteStep[] =
    "If the disk is full, make room on it; else ask whoever looks after this computer to let "
    "you write to this folder. Then try again.";
constexpr char kWriteStep[] =
    "If the disk is full, make room on it, then try again; if it fails again, ask whoever "
    "looks after this computer to check the disk, or call support.";

std::string UploadFileHead() { return "The upload file could not be created"; }

// A failure's sentence, its cause and the next step.
std::string WithStep(const char* text, const std::string& error, const char* step) {
  // With no error the text ends at a period; otherwise the cause follows a colon, made into a
  // sentence.
  return (error.empty() ? std::string(text) + "." : std::string(text) + ": " + Sentence(error)) +
         " " + step;
}

// The reason, when the support file was begun, of a run stopped while it
// was written.
std::string WritingStopText(const RunReport& report) {
  // This covers stops after the support file was begun; kWriteOutput and any other case take the
  // general writing text in the default.
  switch (report.stop) {
    case RunStop::kMakeTemp:
      return WithStep("The temporary file could not be made", report.error, kFolderWriteStep);
    case RunStop::kWriteTemp:
      return WithStep("Writing the temporary file failed", report.error, kWriteStep);
    case RunStop::kReadTempBack:
      return WithStep("Reading the temporary file back failed", report.error, kWriteStep);
    case RunStop::kFlushFailed:
      return WithStep("Writing the upload file to the disk failed", report.error, kWriteStep);
    case RunStop::kCannotPutInPlace:
      return Named(UploadFileHead(), report.output_path, report.error,
                   "Make sure that no other program works in this folder while the upload file "
                   "is made, then try again.");
    case RunStop::kNoMemory:
      return "There was not enough memory to pack the table files. Close other programs, then "
             "try again.";
    default:
      return WithStep("Writing the upload file failed", report.error, kWriteStep);
  }
}

// What became of the part file of a run stopped while it was written.
std::string AbandonText(const RunReport& report) {
  const std::string failure = WritingStopText(report);
  // The part file's name is the output path with kPartSuffix added, and its removal error is shown
  // in brackets as the system gave it.
  if (!report.part_left) return failure + "\n\nThe incomplete upload file has been removed.";
  return failure + "\n\nThe incomplete upload file " + report.output_path + kPartSuffix +
         " could not be removed (" + report.part_error + "); do not send it.";
}

// The reason of a run that made no support file, before the notes on an
// earlier one.
std::string StopReason(const RunReport& report, const FolderNames& names) {
  // kNone gives an empty reason, which keeps StopText from adding its note on an earlier file.
  switch (report.stop) {
    case RunStop::kNone: return "";
    case RunStop::kFolderCannotBeOpened:
      // Here the system's error goes in brackets as it is, not made into a sentence.
      return Capital(names.as_given) + " cannot be opened (" + report.error +
             ") - choose the folder containing Velmora!";
    case RunStop::kNoFullPath:
      return "The full path of " + names.as_given +
             " cannot be told, so the upload file could not be named - choose the folder by "
             "its full path!";
    case RunStop::kFolderNameUnusable:
      return "The path of " + names.bare +
             " has characters that this program cannot use (letters that are not in the "
             "system's code page for non-Unicode programs). Move the Velmora folder, or rename "
             "it or the folders above it, so that its path has none of them, and try again.";
    case RunStop::kFolderPathTooLong:
      return "The path of " + names.in_full +
             " is too long: the upload file cannot be made in it. Move Velmora to a folder with "
             "a shorter path, or rename the folders on its way, then try again.";
    case RunStop::kNotVelmora: return Capital(names.bare) + " does not contain Velmora!";
    case RunStop::kIniNotAFile:
      return "The Velmora.Ini in " + names.bare +
             " is not a regular file, so it cannot be read! Velmora keeps its settings in a plain "
             "file of that name: ask whoever looks after this computer, or call support.";
    case RunStop::kIniTooLarge:
      return "The Velmora.Ini in " + names.bare +
             " is larger than 1 MB, far larger than Velmora makes it, so it is not read! Check "
             "that it is Velmora's own settings file.";
    case RunStop::kIniNotPermitted:
      return IniFaultText(report, "may not be read",
                          "Ask whoever looks after this computer to give you the right to read "
                          "it, then try again.");
    case RunStop::kIniCannotBeOpened:
      return IniFaultText(report, "cannot be opened",
                          "Close other programs and try again; if it still cannot be opened, "
                          "restart the computer, or call support.");
    case RunStop::kIniCannotBeExamined:
      return IniFaultText(report, "cannot be examined", kDiskStep);
    case RunStop::kIniCannotBeRead: return IniFaultText(report, "cannot be read", kDiskStep);
    case RunStop::kNoDatabase: return kNoDatabaseMessage;
    case RunStop::kDatabaseUnreadable:
      return Named("The database folder named in Velmora.Ini cannot be read", report.subject,
                   report.error, kVelmoraDataStep);
    case RunStop::kNoTableFiles:
      return Named("No table files were found in the database folder named in Velmora.Ini",
                   report.subject, "",
                   "No upload file was made. Start Velmora and see that it shows its data; if "
                   "it does, call support and tell them the name of this folder.");
    case RunStop::kOutputNotAFile:
      return "The upload file " + report.output_path +
             " cannot be written: a pipe, a device or a link to one has that name. Remove it "
             "and try again.";
    case RunStop::kOutputIsAFolder:
      return "The upload file " + report.output_path +
             " cannot be written: a folder has that name. Move it or rename it, and try again.";
    case RunStop::kOutputInUse:
      return "The upload file " + report.output_path +
             " is open in another program, so it cannot be replaced. Close that program (a mail "
             "program or an archiver, for example), then try again.";
    case RunStop::kRunUnderWay:
      return "Another run is already making the upload file in this folder. Wait until it has "
             "finished, then try again.";
    case RunStop::kPartInTheWay:
      return UploadFileHead() + ":\n\n" + report.output_path + "\n\n" + report.output_path +
             kPartSuffix +
             ", which stands in the folder (a run that did not finish may have left it), cannot "
             "be replaced: " + Sentence(report.error) + " Remove " + kSupportFileName +
             kPartSuffix + " from the folder (it may belong to another user), then try again.";
    case RunStop::kCannotCreate:
      return Named(UploadFileHead(), report.output_path, report.error, kFolderWriteStep);
    case RunStop::kMakeTemp:
    case RunStop::kWriteTemp:
    case RunStop::kReadTempBack:
    case RunStop::kWriteOutput:
    case RunStop::kFlushFailed:
    case RunStop::kCannotPutInPlace:
    case RunStop::kNoMemory:
      // Every stop that happens while the support file is written goes to AbandonText, which adds
      // what became of the part file.
      return AbandonText(report);
  }
  // Reached only for a value outside the enumeration.
  return "";
}

std::string ChangedText(const std::vector<std::string>& changed) {
  std::string text = "These files changed while they were packed, so their copies may not match "
                     "the rest of the database:\n";
  // Each name goes on a line of its own below the heading.
  for (const std::string& name : changed) text += "\n" + name;
  return text + "\n\nClosing Velmora and packing again gives a consistent copy.";
}

std::string TooLargeToMailText(uint64_t bytes, uint64_t limit) {
  // The message gives both the rounded MB and the exact byte count of the file.
  return std::string("The upload file ") + kSupportFileName + " is " + MegabytesText(bytes, true) +
         " (" + std::to_string(bytes) +
         " bytes), which may be too large to send by e-mail: many mail services refuse "
         "attachments larger than " +
         MegabytesText(limit, false) +
         ". If the e-mail is refused, ask support for another way to send the file.";
}

// The window names at most this many lines in a paragraph of its message,
// which must fit on the screen: more missing files than this are named by
// their cause, a line for each.
constexpr size_t kWindowLines = 10;

// The missing files as the window lists them: a line for each file, or,
// when there are too many for that, a line for each cause naming its files;
// a paragraph of at most kWindowLines lines.
std::string WindowMissingList(const std::vector<MissingFile>& missing) {
  std::vector<std::string> lines;
  // Ten files or fewer get a line each, so this list fits in a single paragraph.
  if (missing.size() <= kWindowLines) {
    for (const MissingFile& file : missing) lines.push_back(file.name + " " + MissingReason(file));
  } else {
    // The map gathers the names for each reason, and order keeps the reasons in the order their
    // first file came, since the map itself sorts by text.
    std::map<std::string, std::string> by_reason;
    std::vector<std::string> order;
    for (const MissingFile& file : missing) {
      const std::string reason = MissingReason(file);
      std::string& names = by_reason[reason];
      // A reason whose names are still empty is taken as new and recorded in order.
      if (names.empty()) order.push_back(reason);
      names += (names.empty() ? "" : ", ") + file.name;
    }
    // For example, twelve files, eight in use and four unreadable, make two lines, one for each
    // cause.
    for (const std::string& reason : order) lines.push_back(Capital(reason) + ": " + by_reason[reason]);
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i)
    text += (i > 0 && i % kWindowLines == 0 ? "\n\n" : "\n") + lines[i];
  return text;
}

// What the clerk can do about the missing files on the completion face,
// whose one button ends the program: a step for each cause that has one.
std::string WindowMissingSteps(const RunReport& report) {
  std::string steps;
  // Only causes the clerk can act on get a step, and the closing line follows whether any step was
  // added or not.
  if (MissingFor(report, Fault::kInUse))
    steps += "Files in use by another program: close Velmora, press \"Close\", start this "
             "program again and create the upload file once more to pack them too.\n\n";
  if (MissingFor(report, Fault::kNotPermitted))
    steps += "Files you may not read: ask whoever looks after this computer to give you the "
             "right to read them, then create the upload file again.\n\n";
  if (MissingFor(report, Fault::kNoMemory))
    steps += "Files without enough memory: close other programs, then create the upload file "
             "again.\n\n";
  return steps + "Otherwise, send this upload file as it is and tell support which files are "
                 "missing.";
}

FolderNames WindowNames(const RunReport& report) {
  // Each phrase starts with the selected folder; two of them add the folder as given or its full
  // path.
  const std::string selected = "the selected folder";
  return {selected, selected + " " + report.folder, selected + " " + report.folder_path};
}

}  // namespace

std::string MissingReason(const MissingFile& file) {
  // kCannotOpen, kNotPermitted and kInUse read alike here and differ only in the steps that
  // WindowMissingSteps adds.
  switch (file.fault) {
    case Fault::kNameTooLong:
      return "has a name longer than " + std::to_string(kMaxRecordName) + " bytes";
    case Fault::kCannotOpen:
    case Fault::kNotPermitted:
    case Fault::kInUse: return WithDetail("could not be opened", file.error);
    case Fault::kCannotRead: return WithDetail("could not be read to its end", file.error);
    case Fault::kCannotCompress: return "could not be compressed";
    case Fault::kNoMemory: return "could not be compressed: there was not enough memory";
    case Fault::kTooLarge: return "is too large: its compressed form exceeds 4 GiB";
    // Any other fault is shown in the system's words alone, which may be empty.
    default: return file.error;
  }
}

bool MissingFor(const RunReport& report, Fault fault) {
  // Returns true at the first file with that fault; an empty list gives false.
  for (const MissingFile& file : report.missing)
    if (file.fault == fault) return true;
  return false;
}

std::string StopText(const RunReport& report, const FolderNames& names) {
  std::string text = StopReason(report, names);
  // The note on an earlier support file is added only after a reason, never to an empty text.
  if (!text.empty() && report.earlier_left)
    text += std::string("\n\nAn earlier ") + kSupportFileName +
            " is still in the folder; it is not the current one, do not send it.";
  return text;
}

std::vector<std::string> OtherNotes(const RunReport& report) {
  std::vector<std::string> notes;
  // The notes come in a fixed order: changed files, temporary files left behind, then the mail
  // size.
  if (!report.changed.empty()) notes.push_back(ChangedText(report.changed));
  for (const LeftFile& temp : report.temps_left)
    notes.push_back("The temporary file " + temp.path + " could not be deleted: " + temp.error);
  // A zero limit means no limit was passed, so no size note is made.
  if (report.mail_limit_passed)
    notes.push_back(TooLargeToMailText(report.bytes, report.mail_limit_passed));
  return notes;
}

std::string RunEndText(const RunReport& report) {
  // A run that made no support file shows only its stop.
  if (!MadeSupportFile(report.outcome)) return StopText(report, WindowNames(report));
  std::vector<std::string> notes;
  if (!report.missing.empty())
    notes.push_back("These files could not be packed and are missing from the upload file:\n" +
                    WindowMissingList(report.missing) + "\n\n" + WindowMissingSteps(report));
  for (std::string& note : OtherNotes(report)) notes.push_back(std::move(note));
  std::string text;
  // Notes are separated by a blank line, and a completed run with nothing to note gives an empty
  // text.
  for (const std::string& note : notes) text += (text.empty() ? "" : "\n\n") + note;
  return text;
}

}  // namespace fardel
