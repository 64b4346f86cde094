// The extract command: each record's content into a folder.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "read_commands.h"
#include "case_fold.h"
#include "console_os.h"
#include "exit_codes.h"
#include "printable.h"
#include "record_names.h"
#include "record_walk.h"

namespace fardel {
namespace {

// Writes records into a folder, opened once, each through a scratch file of
// its own, made anew, so that a failed record leaves nothing behind. A
// scratch file takes the record's name only once its bytes are on the
// disk, and never over the file of an earlier record, whatever other name
// the file system knows it by.
class Extractor {
 public:
  Extractor(const std::string& dir, const ExtractOptions& options, Platform& os)
      : dir_(dir), options_(options), os_(os) {}
  ~Extractor() {
    if (folder_) os_.CloseFolder(folder_);
  }
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // False, with the system's words, when the folder cannot be opened.
  bool Open(std::string* error) {
    folder_ = os_.OpenFolder(dir_, error);
    return folder_ != nullptr;
  }

  // The problem with the record, empty when its file was written, granting
  // no more than source (the support file's own access) within the umask:
  // the records are the shop's data.
  std::string Extract(SupportFileReader& reader, const RecordHeader& header, const Access& source);

 private:
  File* CreateScratch(const RecordHeader& header, const Access& access, std::string* name,
                      std::string* problem);
  std::string Write(SupportFileReader& reader, File* scratch, const RecordHeader& header,
                    InflateResult* result);
  std::string PutInPlace(File* scratch, const std::string& name, const std::string& target,
                         const RecordHeader& header);
  std::string PathOf(const std::string& name) const { return dir_ + os_.Separator() + name; }

  const std::string dir_;
  const ExtractOptions& options_;
  Platform& os_;
  Folder* folder_ = nullptr;
  std::map<FileIdentity, RecordHeader> written_;
};

// The name under which a damaged record's content is kept, when asked.
constexpr const char kPartialSuffix[] = ".partial";

// Damage that leaves what inflated before it worth keeping, when asked.
bool DamageKeepsPart(const InflateResult& result) {
  switch (result.status) {
    case InflateStatus::kBadData:
    case InflateStatus::kTruncated:
    case InflateStatus::kTrailingBytes:
    case InflateStatus::kBadChecksum:
    case InflateStatus::kPastEnd:
    case InflateStatus::kReadError: return result.inflated > 0;
    default: return false;
  }
}

// What became of a damaged record's content: kept under a name that says
// it is incomplete, or not, with the reason.
std::string PartKept(const InflateResult& result, const std::string& path,
                     const std::string& not_kept) {
  if (!not_kept.empty()) return result.Describe() + "; not extracted: " + not_kept;
  if (result.status == InflateStatus::kBadChecksum)
    return result.Describe() + "; its " + std::to_string(result.inflated) +
           " bytes are kept as " + path + ", which may be wrong anywhere";
  return result.Describe() + "; the " + std::to_string(result.inflated) +
         " bytes inflated before the damage are kept as " + path + ", an incomplete file";
}

std::string Extractor::Extract(SupportFileReader& reader, const RecordHeader& header,
                               const Access& source) {
  std::string name, problem;
  File* scratch = CreateScratch(header, Access().Within(source), &name, &problem);
  if (!scratch) return problem;
  InflateResult result;
  problem = Write(reader, scratch, header, &result);
  bool published = false;
  if (problem.empty()) {
    const bool whole = result.status == InflateStatus::kOk;
    const std::string target = whole ? header.name : header.name + kPartialSuffix;
    problem = PutInPlace(scratch, name, target, header);
    published = problem.empty();
    if (!whole) problem = PartKept(result, PathOf(target), problem);
  }
  std::string error;
  if (!published && !os_.DiscardOutput(scratch, &error))
    problem += "; the scratch file " + PathOf(name) + " could not be removed (" + error + ")";
  os_.Close(scratch, &error);
  return problem;
}

// The record's content into its scratch file, forced to the disk: empty
// when it is there whole, or when it is the part of a damaged record that
// is kept. *result tells how the data inflated. A failure names the
// record's file, which the user asked for.
std::string Extractor::Write(SupportFileReader& reader, File* scratch,
                             const RecordHeader& header, InflateResult* result) {
  std::string write_error;
  *result = reader.InflateData(
      [this, scratch, &write_error](const unsigned char* data, size_t size) {
        WriteFailure ignored;
        return os_.Write(scratch, data, size, &ignored, &write_error);
      },
      options_.max_content);
  if (result->status == InflateStatus::kTooLarge)
    return "content exceeds " + std::to_string(options_.max_content) +
           " bytes (see --max-bytes); not extracted";
  if (result->status == InflateStatus::kSinkFailed)
    return "writing " + PathOf(header.name) + " failed: " + write_error + "; not extracted";
  const bool keep = options_.keep_partial && DamageKeepsPart(*result);
  if (result->status != InflateStatus::kOk && !keep) return result->Describe() + "; not extracted";
  if (!os_.Sync(scratch, &write_error))
    return "writing " + PathOf(header.name) + " failed: " + write_error;
  return "";
}

// The scratch name of the given number, ".~N", never longer than the
// record's own name: a folder whose path leaves room for the record's file
// leaves room for its scratch file too (Windows' paths hold 260
// characters). For a shorter name its first characters are left out.
std::string ScratchName(int number, const std::string& record_name) {
  const std::string name = ".~" + std::to_string(number);
  const size_t longest = std::max<size_t>(record_name.size(), 1);
  return name.size() <= longest ? name : name.substr(name.size() - longest);
}

// Scratch files take a name that no file in the folder has, a leftover of
// an interrupted extraction or a record extracted before included, and that
// is not the record's own. A name that is there is passed over before
// CreateOutput is asked, which would take over a file of this user's own.
File* Extractor::CreateScratch(const RecordHeader& header, const Access& access,
                                     std::string* name, std::string* problem) {
  constexpr int kAttempts = 1000;
  const std::string record_key = FileNameKey(header.name);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    *name = ScratchName(attempt, header.name);
    if (FileNameKey(*name) == record_key) continue;
    if (os_.KindOfFile(fardel::Place(folder_, *name)) != FileKind::kNone) continue;
    CreateFailure why;
    std::string error;
    if (File* scratch = os_.CreateOutput(fardel::Place(folder_, *name), access, &why, &error))
      return scratch;
    if (why == CreateFailure::kHeldElsewhere) {
      *problem = "cannot create a scratch file in " + dir_ +
                 ": another run of fardel-cli is writing there";
      return nullptr;
    }
    if (why != CreateFailure::kNameTaken) {
      *problem = "cannot create " + PathOf(header.name) + ": " + error;
      return nullptr;
    }
  }
  *problem = "cannot create a scratch file in " + dir_ + ": all names tried are taken";
  return nullptr;
}

// Gives the scratch file the record's name, target. The file system is
// asked which file the name stands for now: an alias of a file this run
// wrote, or of the scratch file itself, would lose a record.
std::string Extractor::PutInPlace(File* scratch, const std::string& name,
                                  const std::string& target_name, const RecordHeader& header) {
  const std::string target = PathOf(target_name);
  FileIdentity existing, ours;
  if (os_.IdentityOf(fardel::Place(folder_, target_name), &existing)) {
    if (os_.IdentityOf(fardel::Place(folder_, name), &ours) && existing == ours)
      return "the name stands for the scratch file " + PathOf(name) + "; not extracted";
    const auto earlier = written_.find(existing);
    if (earlier != written_.end())
      return "the name stands for the file of record " + std::to_string(earlier->second.index) +
             " (" + earlier->second.name + ") here; not extracted";
  }
  std::string error;
  bool taken = false;
  const AtTheName existing_file = options_.force ? AtTheName::kReplace : AtTheName::kKeep;
  if (!os_.PublishOutput(scratch, fardel::Place(folder_, target_name), existing_file, &taken,
                         &error))
    return "cannot create " + target + ": " + error +
           (taken ? " (use --force to replace an existing file)" : "");
  FileIdentity placed;
  if (os_.IdentityOf(fardel::Place(folder_, target_name), &placed))
    written_.emplace(placed, header);
  return "";
}

// The records chosen by name, compared with the ASCII letters folded to
// lower case and every other byte as it is; all when none is named.
class Chosen {
 public:
  explicit Chosen(const std::vector<std::string>& names) {
    for (const std::string& name : names) unmatched_.emplace(FoldedCopy(name), name);
    all_ = names.empty();
  }
  bool Takes(const std::string& record_name) {
    if (all_) return true;
    const std::string key = FoldedCopy(record_name);
    matched_.insert(key);
    return unmatched_.count(key) > 0;
  }
  // The names given that no record had; said on err.
  bool ToldUnmatched(const std::string& path, std::ostream& err) const {
    bool told = false;
    for (const auto& name : unmatched_)
      if (!matched_.count(name.first)) {
        err << "fardel-cli: " << Printable(ShownPath(path)) << " has no record named "
            << Printable(name.second) << "\n";
        told = true;
      }
    return told;
  }

 private:
  std::map<std::string, std::string> unmatched_;  // by folded name
  std::set<std::string> matched_;
  bool all_ = false;
};

// A record's content onto a stream of its own (standard output); empty when
// it all got there, kOutputGone in *end when the stream's reader has gone.
std::string WriteContent(SupportFileReader& reader, const ExtractOptions& options, WalkEnd* end) {
  std::ostream& out = *options.content_out;
  const InflateResult result = reader.InflateData(
      [&out](const unsigned char* data, size_t size) {
        return static_cast<bool>(
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)));
      },
      options.max_content);
  if (result.status == InflateStatus::kSinkFailed || !out.flush()) {
    if (OutputGone(out)) *end = WalkEnd::kOutputGone;
    return "cannot write to standard output: " + OutputErrorText(out);
  }
  if (result.status == InflateStatus::kTooLarge)
    return "content exceeds " + std::to_string(options.max_content) + " bytes (see --max-bytes)";
  return DataProblem(result);
}

}  // namespace

int ExtractCommand(const std::string& path, const std::string& dir,
                   const ExtractOptions& options, Platform& os,
                   std::ostream& out, std::ostream& err) {
  // Said once, rather than for each record against its scratch file.
  const FileKind target = options.content_out ? FileKind::kFolder : os.KindOfFile(dir);
  if (target != FileKind::kFolder) {
    err << "fardel-cli: cannot extract into " << Printable(dir) << ": "
        << (target == FileKind::kNone ? "there is no such folder" : "it is not a folder") << "\n";
    return kExitFailed;
  }
  Extractor extractor(dir, options, os);
  std::string error;
  if (!options.content_out && !extractor.Open(&error)) {
    err << "fardel-cli: cannot extract into " << Printable(dir) << ": " << error << "\n";
    return kExitFailed;
  }
  Chosen chosen(options.names);
  uint32_t written = 0;
  WalkTotals totals;
  WalkEnd gone = WalkEnd::kWalked;
  const auto extract = [&](SupportFileReader& reader, const RecordHeader& header,
                           const std::string& name_problem) -> std::string {
    if (!chosen.Takes(header.name) || gone != WalkEnd::kWalked) {
      reader.InflateData(nullptr, 0);  // read through, to find the next record
      return "";
    }
    if (options.content_out) return WriteContent(reader, options, &gone);
    if (!name_problem.empty()) {
      // The data is still read through: where it is no zlib stream, reading
      // must stop here as it does for list and verify.
      const InflateResult result = reader.InflateData(nullptr, options.max_content);
      return Joined(name_problem + "; not extracted",
                    result.status == InflateStatus::kTooLarge ? "" : DataProblem(result));
    }
    const std::string problem = extractor.Extract(reader, header, totals.input_access);
    if (problem.empty()) {
      if (!options.quiet) out << Printable(header.name) << "\n";
      ++written;
    }
    return problem;
  };
  // Nothing more is said once standard output's reader has gone.
  const ProblemReport report = [&](const RecordHeader& header, const std::string& problem, bool) {
    if (gone == WalkEnd::kWalked) ReportRecord(err, path, header, problem);
  };
  const WalkEnd end = WalkRecords(path, os, err, extract, report, &totals, &out);
  if (!totals.refusal.empty()) err << "fardel-cli: " << Printable(totals.refusal) << "\n";
  if (end == WalkEnd::kNotASupportFile) return kExitNotASupportFile;
  if (end == WalkEnd::kNotOpened) return kExitFailed;
  if (end == WalkEnd::kOutputGone || gone == WalkEnd::kOutputGone) return kExitOutputGone;
  const bool unmatched = chosen.ToldUnmatched(path, err);
  if (!options.quiet && !options.content_out) {
    out << (written == 1 ? "1 file extracted" : std::to_string(written) + " files extracted");
    if (totals.problems)
      out << ", " << totals.problems << (totals.problems == 1 ? " record" : " records")
          << " not extracted";
    out << "\n";
  }
  return ExitAfterReading(out, err, totals.problems || unmatched ? kExitFailed : kExitOk);
}

}  // namespace fardel
