// Reads SupportFile.dat back: walks its records and inflates their data with
// fixed memory, whatever the input holds. The input may be a pipe or a
// device: the reader goes by the bytes it gets, never by a size the file
// system reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fardel {

struct RecordHeader {
  uint32_t index = 0;     // 0 for the first record
  uint64_t offset = 0;    // byte offset of the record's length field
  uint32_t length = 0;    // bytes of data
  std::string name;
};

enum class InflateStatus {
  kOk,
  kBadHeader,      // the data does not start with a zlib header we can read
  kPastEnd,        // the file ends before the record's data does
  kBadData,        // the deflate data is corrupt
  kTruncated,      // the record ends before the zlib stream does
  kTrailingBytes,  // the record holds bytes after the end of the stream
  kBadChecksum,    // the Adler-32 trailer does not match the content
  kTooLarge,       // the content exceeds the caller's limit
  kSinkFailed,     // the caller's sink refused the content
  kReadError,
};

struct InflateResult {
  InflateStatus status = InflateStatus::kOk;
  uint64_t inflated = 0;    // content bytes produced (up to the failure)
  uint32_t adler32 = 1;     // of the content produced
  uint32_t length = 0;      // bytes of data the record's length field claims
  uint64_t data_bytes = 0;  // of those, the bytes read from the file
  // The offset just past the stream's Adler-32, when the stream ended before
  // the record's length does; 0 otherwise.
  uint64_t stream_end = 0;
  // The length reaches past the end of the file: status is kPastEnd, or
  // what was wrong with the data the file does hold.
  bool beyond_end = false;
  std::string read_failure;  // the system's words, with kReadError
  std::string Describe() const;
};

// Where the reader's bytes come from: a file, a pipe, standard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most size bytes; *got is 0 at the end. False when reading
  // failed.
  virtual bool Read(unsigned char* data, size_t size, size_t* got) = 0;
  // Why the last read failed, in the system's words; empty when unknown.
  virtual std::string ReadFailure() const { return ""; }
};

// Takes each piece of inflated content; returns false to stop.
using ContentSink = std::function<bool(const unsigned char* data, size_t size)>;

class SupportFileReader {
 public:
  // source is at the start of the support file, or just after start, the
  // bytes already read from it.
  explicit SupportFileReader(ByteSource& source, std::string start = "");

  // Reads the next record's length and name, passing over whatever data of
  // the previous record was not read. Returns false at the end of the file
  // or, with problem set, when no well-formed header follows. Reading stops
  // after a record whose data is not a zlib stream at all: its length is
  // then as doubtful as its data, and what follows cannot be found.
  // When the previous record's zlib stream did not end where its length
  // does, and no record's header follows there either, that length is the
  // damage: the problem is the previous record's, whose header *header is
  // then left holding (the same index as before).
  bool NextHeader(RecordHeader* header, std::string* problem);

  // Inflates the data of the record just read, giving the content to sink
  // (which may be empty). Stops with kTooLarge past max_content bytes. The
  // rest of the record's data is read through as well, so that a length
  // reaching past the end of the file shows in this result, and only here.
  InflateResult InflateData(const ContentSink& sink, uint64_t max_content);

  // The bytes read so far: the file's size once NextHeader has found its end.
  uint64_t BytesRead() const { return position_; }
  // Whether reading stopped because the source failed, not at its end.
  bool ReadFailed() const { return read_failed_; }

 private:
  struct Inflation;

  bool SkipData(std::string* problem);
  bool LengthImplausible(const RecordHeader& previous, std::string* problem);
  bool HeaderFollows();
  size_t Peek(size_t size);
  bool ReadLength(RecordHeader* header, std::string* problem);
  bool ReadName(RecordHeader* header, std::string* problem);
  InflateStatus ReadZlibHeader();
  void InflateStream(const ContentSink& sink, uint64_t max_content, InflateResult* result);
  InflateStatus InflateBody(Inflation& inflation, const ContentSink& sink,
                            uint64_t max_content, uint64_t* inflated);
  InflateStatus CheckTrailer(Inflation& inflation);
  void ReadRestOfRecord(InflateResult* result);
  size_t ReadData(unsigned char* buffer, size_t size);
  bool Fill();
  size_t Read(unsigned char* buffer, size_t size);
  int ReadByte();
  InflateStatus InputEnded();
  std::string ReadFailedText() const;

  ByteSource& source_;
  std::string buffered_;  // read from source_ and not yet taken, from taken_ on
  size_t taken_ = 0;
  bool ended_ = false;        // source_ has nothing more to give
  bool read_failed_ = false;  // because a read failed
  uint64_t position_ = 0;
  uint32_t length_ = 0;     // of the current record's data
  uint64_t data_left_ = 0;  // of it, not yet read
  uint32_t next_index_ = 0;
  bool stopped_ = false;  // no further record can be read
  // The last record's zlib stream did not end where its length does; where
  // it ended, when it did.
  bool off_its_length_ = false;
  uint64_t stream_end_ = 0;
};

}  // namespace fardel
