// Builds a Windows .ico file from the text picture of an icon.
//
// The picture: lines "C #RRGGBB" name a colour for character C; then 32 rows
// of 32 characters, '.' being transparent. Lines starting with '#' are
// comments.
// Usage: make_icon PICTURE.txt OUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The icon is square, so this is its width, its height and the exact number of picture rows
// required.
constexpr int kSize = 32;

// Low byte first, as the icon file and bitmap header want.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_icon PICTURE.txt OUT.ico\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::map<char, uint32_t> palette;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A palette line is exactly nine characters: "R #FF0000" sets palette['R'] to 0xFF0000. Any
    // other non-comment line counts as a row. A missing input file yields no rows and the
    // row-count error.
    if (line.size() == 9 && line[1] == ' ' && line[2] == '#') {
      palette[line[0]] = std::stoul(line.substr(3), nullptr, 16);
      continue;
    }
    rows.push_back(line);
  }
  if (rows.size() != kSize) {
    std::cerr << "make_icon: expected " << kSize << " rows, got " << rows.size() << "\n";
    return 1;
  }

  std::vector<uint8_t> image;  // BITMAPINFOHEADER, XOR pixels, AND mask
  Put32(image, 40);
  Put32(image, kSize);
  // The header's height counts both the colour pixels and the mask, so it is twice the icon's.
  Put32(image, kSize * 2);
  Put16(image, 1);
  Put16(image, 32);
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  std::vector<uint8_t> mask;
  for (int y = kSize - 1; y >= 0; --y) {  // bottom-up
    uint32_t bits = 0;
    for (int x = 0; x < kSize; ++x) {
      // Short rows are padded with transparent pixels, and a character without a palette entry is
      // transparent too.
      const char c = x < static_cast<int>(rows[y].size()) ? rows[y][x] : '.';
      const bool clear = c == '.' || !palette.count(c);
      const uint32_t rgb = clear ? 0 : palette[c];
      // Pixels go blue, green, red, alpha; transparent ones are all zero.
      image.push_back(rgb & 0xFF);
      image.push_back((rgb >> 8) & 0xFF);
      image.push_back((rgb >> 16) & 0xFF);
      image.push_back(clear ? 0 : 0xFF);
      // Each mask bit is set for a transparent pixel, leftmost pixel in the top bit: x = 0 sets
      // 0x80000000. The 32 bits of a row are written high byte first.
      if (clear) bits |= 0x80000000u >> x;
    }
    for (int shift = 24; shift >= 0; shift -= 8) mask.push_back((bits >> shift) & 0xFF);
  }
  image.insert(image.end(), mask.begin(), mask.end());

  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // an icon
  Put16(file, 1);  // one image
  file.push_back(kSize);
  file.push_back(kSize);
  file.push_back(0);
  file.push_back(0);
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, static_cast<uint32_t>(image.size()));
  // The image follows the 6-byte file header and the single 16-byte directory entry.
  Put32(file, 6 + 16);
  file.insert(file.end(), image.begin(), image.end());

  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out.good() ? 0 : 1;
}
