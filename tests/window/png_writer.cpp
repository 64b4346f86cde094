/*
 * Encodes an RGB picture as a minimal PNG file. Each row gets a leading filter byte, and the rows
 * are compressed with zlib. The signature and the IHDR, IDAT and IEND chunks are then written in
 * one go, each chunk built by Chunk with a big-endian length and a CRC. The function returns false
 * when compressing, opening, writing or closing fails.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdio>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The CRC covers the type and the data but not the length, so it starts at the type's offset.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    // Row y starts at byte y*width*3: with width 4, row 1 is bytes 12 to 23. rgb must hold at
    // least width*height*3 bytes.
    raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  // compressBound is zlib's worst-case size, so compress2 always has room; size then holds the
  // real length.
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), raw.size(), 9) != Z_OK) return false;
  packed.resize(size);

  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = fwrite(png.data(), 1, png.size(), out) == png.size();
  // The file is closed even when writing fell short.
  return fclose(out) == 0 && ok;
}
