#include "pack_words.h"

#include <utility>
#include <vector>

#include "run_texts.h"

namespace fardel {
namespace {

// There is no selected folder on a command line: the folder is named as it
// was given, once.
FolderNames ConsoleNames(const RunReport& report) {
  const std::string given =
      report.folder == "." ? "the current folder" : "the folder " + report.folder;
  return {given, given, "the folder " + report.folder_path};
}

// Every missing file on a line of its own, then what to do: a step for
// each cause that has one.
std::string MissingNote(const RunReport& report) {
  std::string text = "These files could not be packed and are missing from the upload file:\n";
  for (const MissingFile& file : report.missing)
    text += "\n" + file.name + " " + MissingReason(file);
  text += "\n\n";
  if (MissingFor(report, Fault::kInUse))
    text += "Files in use by another program: close Velmora, then run this command again to "
            "pack them too.\n\n";
  if (MissingFor(report, Fault::kNotPermitted))
    text += "Files you may not read: ask whoever looks after this computer to give you the "
            "right to read them, then run this command again.\n\n";
  if (MissingFor(report, Fault::kNoMemory))
    text += "Files without enough memory: close other programs, then run this command "
            "again.\n\n";
  return text + "Otherwise, send the upload file as it is and tell support which files are "
                "missing.";
}

}  // namespace

std::string PackEndText(const RunReport& report) {
  std::vector<std::string> paragraphs;
  if (!MadeSupportFile(report.outcome)) {
    paragraphs.push_back(StopText(report, ConsoleNames(report)));
  } else {
    if (!report.missing.empty()) paragraphs.push_back(MissingNote(report));
    for (std::string& note : OtherNotes(report)) paragraphs.push_back(std::move(note));
  }
  std::string text;
  for (const std::string& paragraph : paragraphs)
    if (!paragraph.empty()) text += (text.empty() ? "" : "\n\n") + paragraph;
  return text.empty() ? text : "fardel-cli: " + text;
}

}  // namespace fardel
