// Writes a made-up Velmora folder of about SIZE megabytes: Velmora.Ini and a
// Data folder with the files of the sixteen tables. Table files hold
// fixed-length records of numbers, dates, padded names and free text, which
// compress 3x to 8x like real ones; a few memo files are incompressible.
// With DOMINANT_PERCENT, Cust.DB alone holds that share of the bytes and the
// other files share the rest; with "even", the bytes are shared by 32 files
// of one size, each table's .DB of records and its .MB of memo text.
// Usage: make_database FOLDER SIZE_MB [DOMINANT_PERCENT | even]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "table_catalogue.h"

namespace {

using fardel::kTables;

// Each table's share of the database, in parts, in the order of kTables.
const int kWeights[fardel::kTableCount] = {6, 2, 4, 3, 10, 9, 3, 3, 1, 8, 8, 14, 6, 5, 7, 11};

const char* const kNames[] = {"Harbour Mills",  "Blue Widget Co", "Northgate Supply",
                              "Smith & Sons",   "Riverside Parts", "Oak Lane Traders",
                              "Castle Foods",   "Kingsway Motors", "Greenfield Farm",
                              "Apex Plastics",  "Meridian Tools",  "Holloway Print"};
const char* const kTowns[] = {"Leeds", "York", "Hull", "Bristol", "Derby", "Bath",
                              "Norwich", "Exeter", "Chester", "Durham"};
const char* const kWords[] = {"delivered", "pending",  "invoice", "paid",    "call",  "back",
                              "spare",     "parts",    "order",   "urgent",  "late",  "stock",
                              "returned",  "damaged",  "credit",  "account", "note",  "the",
                              "customer",  "requires", "weekly",  "pallet",  "boxes", "van"};

class Writer {
 public:
  Writer(const std::string& path, unsigned seed) : file_(fopen(path.c_str(), "wb")), random_(seed) {
    if (!file_) {
      perror(path.c_str());
      exit(1);
    }
  }
  ~Writer() { fclose(file_); }

  void Records(size_t bytes) {
    char record[160];
    unsigned id = 1000 + random_() % 1000;
    for (size_t done = 0; done < bytes; done += 128) {
      id += 1 + random_() % 3;
      std::string text;
      while (text.size() < 40) text += std::string(kWords[random_() % 24]) + " ";
      const int filled = 4 + static_cast<int>(random_() % 36);
      snprintf(record, sizeof record, "%08u2026%02u%02u%-30s%-16s%010.2f%06u%-40.*s", id,
               1 + static_cast<unsigned>(random_() % 12), 1 + static_cast<unsigned>(random_() % 28),
               kNames[random_() % 12], kTowns[random_() % 10],
               static_cast<double>(random_() % 1000000) / 100.0,
               static_cast<unsigned>(random_() % 500), filled, text.c_str());
      memset(record + strlen(record), ' ', 128 - strlen(record));
      fwrite(record, 1, 128, file_);
    }
  }

  void Index(size_t bytes) {
    unsigned key = 0;
    for (size_t done = 0; done < bytes; done += 8) {
      key += 1 + random_() % 7;
      const unsigned page = key / 40;
      fwrite(&key, 4, 1, file_);
      fwrite(&page, 4, 1, file_);
    }
  }

  void Memo(size_t bytes) {
    std::string text;
    for (size_t done = 0; done < bytes;) {
      text = std::string(kWords[random_() % 24]) + ((random_() % 9) ? " " : ".\r\n");
      fwrite(text.data(), 1, text.size(), file_);
      done += text.size();
    }
  }

  void Noise(size_t bytes) {
    for (size_t done = 0; done < bytes; done += 4) {
      const uint32_t v = static_cast<uint32_t>(random_());
      fwrite(&v, 4, 1, file_);
    }
  }

 private:
  FILE* file_;
  std::mt19937 random_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: make_database FOLDER SIZE_MB [DOMINANT_PERCENT | even]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const double size = atof(argv[2]) * 1024 * 1024;
  const bool even = argc == 4 && strcmp(argv[3], "even") == 0;
  const double dominant = argc == 4 && !even ? size * atof(argv[3]) / 100 : 0;
  const double total = size - dominant;
  mkdir(folder.c_str(), 0777);
  mkdir((folder + "/Data").c_str(), 0777);
  FILE* ini = fopen((folder + "/Velmora.Ini").c_str(), "wb");
  if (!ini) {
    perror(folder.c_str());
    return 1;
  }
  fputs("[Qor]\r\nDatabase=Data\r\n", ini);
  fclose(ini);

  if (even) {
    for (int t = 0; t < 16; ++t) {
      const std::string base = folder + "/Data/" + kTables[t].base_name;
      Writer(base + ".DB", 17 + t).Records(static_cast<size_t>(size / 32));
      Writer(base + ".MB", 317 + t).Memo(static_cast<size_t>(size / 32));
    }
    return 0;
  }
  int weight_sum = 0;
  for (int w : kWeights) weight_sum += w;
  for (int t = 0; t < 16; ++t) {
    const size_t share = static_cast<size_t>(total * kWeights[t] / weight_sum);
    const std::string base = folder + "/Data/" + kTables[t].base_name;
    unsigned seed = 17 + t;
    const size_t extra = t == 4 ? static_cast<size_t>(dominant) : 0;
    Writer(base + ".DB", seed).Records(share * 70 / 100 + extra);
    Writer(base + ".PX", seed + 100).Index(share * 12 / 100);
    Writer(base + ".X01", seed + 200).Index(share * 6 / 100);
    Writer memo(base + ".MB", seed + 300);
    // Three tables keep pictures in their memos, which do not compress.
    if (t == 4 || t == 11 || t == 15) memo.Noise(share * 12 / 100);
    else memo.Memo(share * 12 / 100);
  }
  return 0;
}
