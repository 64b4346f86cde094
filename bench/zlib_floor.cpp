// The floor for the support file format: every table file of a Velmora
// database folder compressed with zlib at level 9 in a tight loop, the
// output thrown away.
// Usage: zlib_floor DATA_FOLDER
#include <dirent.h>
#include <zlib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zlib_floor DATA_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 1;
  static unsigned char in[65536], out[65536];
  unsigned long long total_in = 0, total_out = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    FILE* file = fopen((folder + "/" + entry->d_name).c_str(), "rb");
    if (!file) continue;
    z_stream stream = {};
    deflateInit(&stream, 9);
    int flush;
    do {
      stream.avail_in = static_cast<uInt>(fread(in, 1, sizeof in, file));
      stream.next_in = in;
      total_in += stream.avail_in;
      flush = feof(file) ? Z_FINISH : Z_NO_FLUSH;
      do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        deflate(&stream, flush);
        total_out += sizeof out - stream.avail_out;
      } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    fclose(file);
  }
  closedir(dir);
  fprintf(stderr, "%llu bytes in, %llu bytes out\n", total_in, total_out);
  return 0;
}
