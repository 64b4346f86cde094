// Checks that every record of a support file holds zlib's own stream of its
// table file: zlib at level 9, handed the file in pieces of 10000 bytes, as
// the design's compressor hands it.
// Usage: zlib_records DATA_FOLDER SUPPORT_FILE
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends the file to *bytes, so callers pass an empty string; it returns false only when the file
// cannot be opened, since a read error just ends the loop.
bool ReadAll(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[65536];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes->append(buffer, got);
  fclose(file);
  return true;
}

std::string ZlibStream(const std::string& data) {
  z_stream stream = {};
  deflateInit(&stream, 9);
  std::string out;
  unsigned char buffer[10000];
  size_t done = 0;
  int flush;
  do {
    // Pieces are at most 10000 bytes; an empty file is one piece of 0 bytes, which is finished at
    // once because done already equals the size.
    const size_t piece = std::min<size_t>(10000, data.size() - done);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + done));
    stream.avail_in = static_cast<uInt>(piece);
    done += piece;
    flush = done == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      // Output is drained until deflate leaves room in the buffer, the sign that it has taken all
      // the input it can for this flush.
      deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: zlib_records DATA_FOLDER SUPPORT_FILE\n");
    return 2;
  }
  std::string support;
  if (!ReadAll(argv[2], &support)) {
    perror(argv[2]);
    return 1;
  }
  size_t records = 0, differ = 0;
  for (size_t at = 0; at + 4 <= support.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(support.data() + at);
    // A record is a 4-byte little-endian stream length, then the table file's name ended by a zero
    // byte, then the stream.
    const size_t length = p[0] | p[1] << 8 | p[2] << 16 | size_t{p[3]} << 24;
    const std::string name = support.c_str() + at + 4;
    const size_t data_at = at + 4 + name.size() + 1;
    std::string content;
    // A length past the end, an unreadable table file or any differing byte marks the record;
    // either way the next record is sought right after the given length.
    if (data_at + length > support.size() || !ReadAll(std::string(argv[1]) + "/" + name, &content) ||
        support.compare(data_at, length, ZlibStream(content)) != 0) {
      printf("%s: not zlib's stream\n", name.c_str());
      differ++;
    }
    records++;
    at = data_at + length;
  }
  printf("%zu records, %zu not zlib's own stream\n", records, differ);
  return differ ? 1 : 0;
}
