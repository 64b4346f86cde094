// Compresses table files and appends their records to the support file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compressor.h"
#include "platform.h"
#include "result.h"

namespace fardel {

// What became of one table file.
struct FileResult {
  std::string name;
  Result result;           // ok: the file has its record
  uint64_t bytes_in = 0;   // size of the table file
  uint64_t bytes_out = 0;  // size of its record's data
  bool changed = false;    // it changed while it was read: the copy may not match the rest
  Remade remade = Remade::kNo;  // zlib made its stream again
};

// Where a run's files are: the table files in db, the temporary files in
// temps.
struct PackFolders {
  const Folder* db = nullptr;
  const Folder* temps = nullptr;
};

// A temporary file of the run, with one owner, which removes it.
class TempFile {
 public:
  TempFile() = default;
  // Makes a new empty temporary file in the folder; the fault when it
  // cannot.
  static Result Make(Platform& os, const Folder* in, TempFile* made);
  TempFile(TempFile&& other) noexcept { *this = std::move(other); }
  TempFile& operator=(TempFile&& other) noexcept;
  // Removes a file still held, without a word: for a run given up.
  ~TempFile();

  // Its name in its folder; empty when none is held.
  const std::string& path() const { return place_.name; }
  const Place& place() const { return place_; }
  // Removes the file; false, with the platform's words, when it stays.
  // Nothing is held afterwards either way.
  bool Remove(std::string* error);

 private:
  Platform* os_ = nullptr;
  Place place_;
};

// The zlib stream of one table file, waiting for its record to be appended.
struct CompressedFile {
  FileResult file;       // bytes_out is set when the record is appended
  std::string data;      // the stream, while it stayed in memory
  Place held_in;  // else the file that holds it
  TempFile own_temp;     // held_in, when it was made for this file alone
  uint64_t on_disk = 0;  // the bytes written to held_in
  // Compressed again in its turn, as with one job: writing held_in found no
  // room on the disk, or a worker found no memory.
  bool again_in_turn = false;
  // The temporary file of an earlier try that could not be removed, and why.
  std::string stale_temp, stale_temp_error;
};

// Compresses one table file and holds its stream: in memory while it stays
// within memory_cap bytes, past that in reuse (a file the caller keeps,
// emptied first) or, when reuse is empty, in a temporary file of its own.
class StreamHolder : public CompressSink {
 public:
  // The bytes of the table file read are counted in read. The program's
  // deflate makes the stream on this thread; with threads, of which the
  // caller holds one, a file from kSplitFrom on is compressed on as many of
  // them as are free.
  StreamHolder(Platform& os, ReadCounter& read, size_t memory_cap,
               Place reuse = Place(), ThreadBudget* threads = nullptr)
      : os_(os),
        read_(read),
        cap_(memory_cap),
        reuse_(std::move(reuse)),
        threads_(threads),
        out_(os) {}

  // Compresses the table file name of folders.db, with a temporary file in
  // folders.temps where one is needed: the one way a table file is
  // compressed. Called once for each holder.
  CompressedFile Compress(const PackFolders& folders, const std::string& name);

  // A failed write to the file that holds the stream is kWriteTemp, in the
  // platform's words.
  Result Write(const unsigned char* data, size_t size) override;
  Result Restart() override;

 protected:
  const Platform& os() const { return os_; }

 private:
  Result MoveToDisk();
  Result Finish(const Result& compressed);

  Platform& os_;
  ReadCounter& read_;
  const size_t cap_;
  const Place reuse_;
  const Folder* temps_ = nullptr;
  ThreadBudget* const threads_;
  CompressedFile target_;
  FileHandle out_;  // held_in, once the stream has outgrown memory
};

// Appends the record of a compressed file and sets its bytes_out.
Result AppendCompressed(Platform& os, File* output, CompressedFile& compressed);

// The files of table (an index in kTables) among a folder's entries, in
// their order.
std::vector<std::string> TableFilesIn(const std::vector<DirEntry>& entries, size_t table);

}  // namespace fardel
