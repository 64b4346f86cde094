// A run in which memory is short. This program is linked with zlib's
// deflateInit_ wrapped (-Wl,--wrap=deflateInit_) and with an operator new
// of its own, so that memory can be made to run out for the large blocks a
// compression asks for (the program's deflate's window and check, zlib's
// state) whenever more than one table file is being compressed at once, as
// under an address-space limit that holds one thread's compression and not
// several; or for the program's deflate alone; or always.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "deflate_reference.h"
#include "event_log.h"
#include "forwarding_platform.h"
#include "support_file_parser.h"
#include "run_texts.h"
#include "support_run.h"
#include "test_data.h"
#include "test_folder.h"
#include "zlib_records.h"

extern "C" int __real_deflateInit_(z_streamp stream, int level, const char* version, int size);

namespace fardel_test {
namespace {

enum class Shortage {
  kNone,
  kBesideAnother,  // for a compression while another is under way
  kAlways,
  kForTheDeflate,  // for the program's deflate alone, always; zlib finds memory
};

std::atomic<Shortage> g_shortage{Shortage::kNone};
std::atomic<int> g_compressing{0};  // table files open for reading
std::atomic<int> g_refused{0};      // requests for memory refused

// Blocks this large are a compression's; the run's other requests are small.
constexpr size_t kLargeBlock = 65536;

bool MemoryIsShort(bool for_zlib) {
  const Shortage shortage = g_shortage;
  const bool short_now = shortage == Shortage::kAlways ||
                         (shortage == Shortage::kForTheDeflate && !for_zlib) ||
                         (shortage == Shortage::kBesideAnother && g_compressing > 1);
  if (short_now) ++g_refused;
  return short_now;
}

}  // namespace
}  // namespace fardel_test

void* operator new(std::size_t size) {
  if (size >= fardel_test::kLargeBlock && fardel_test::MemoryIsShort(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" int __wrap_deflateInit_(z_streamp stream, int level, const char* version, int size) {
  if (fardel_test::MemoryIsShort(true)) {
    stream->msg = const_cast<char*>("insufficient memory");
    return Z_MEM_ERROR;
  }
  return __real_deflateInit_(stream, level, version, size);
}

namespace fardel_test {
namespace {

// The database's files are all .DB and .PX; the temporary files are read
// back too.
bool IsTableFile(const std::string& name) {
  const std::string extension = name.size() > 3 ? name.substr(name.size() - 3) : "";
  return extension == ".DB" || extension == ".PX";
}

// Counts the table files open for reading: those being compressed.
class CompressingPlatform final : public fardel::ForwardingPlatform {
 public:
  CompressingPlatform() : ForwardingPlatform(fardel::NativePlatform()) {}
  fardel::File* Open(fardel::OpenFor what, const fardel::Place& at, fardel::OpenFailure* why,
                     std::string* error) override {
    if (what != fardel::OpenFor::kReadListed) return inner().Open(what, at, why, error);
    fardel::File* file = inner().Open(what, at, why, error);
    if (file && IsTableFile(at.name)) {
      std::lock_guard<std::mutex> lock(mutex_);
      tables_.insert(file);
      ++g_compressing;
    }
    return file;
  }
  bool Close(fardel::File* file, std::string* error) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tables_.erase(file)) --g_compressing;
    }
    return ForwardingPlatform::Close(file, error);
  }

 private:
  std::mutex mutex_;
  std::set<fardel::File*> tables_;
};

struct Packed {
  fardel::RunReport report;
  std::string bytes;
  std::string err;  // what the run wrote to standard error
};

Packed PackWith(const TestFolder& folder, unsigned jobs, Shortage shortage) {
  CompressingPlatform platform;
  EventLog log;
  g_refused = 0;
  g_shortage = shortage;
  Packed packed;
  testing::internal::CaptureStderr();
  packed.report = fardel::RunSupportFile(folder.Path(), {jobs}, log, platform);
  packed.err = testing::internal::GetCapturedStderr();
  g_shortage = Shortage::kNone;
  packed.bytes = folder.Read("SupportFile.dat");
  return packed;
}

// Two files a table; the last table's first is the largest, which a worker
// starts first and is still compressing when the first files are taken.
void FillDatabase(const TestFolder& folder) {
  folder.WriteIni("Data");
  unsigned seed = 0;
  for (const auto& table : fardel::kTables)
    for (const char* extension : {".DB", ".PX"})
      folder.Write(std::string("Data/") + table.base_name + extension,
                   TableLikeBytes(seed == 2 * fardel::kTableCount - 2 ? 1500000 : 60000 + 3000 * seed,
                                  seed)), ++seed;
}

// With memory for one compression at a time, each file that found none
// beside the others is compressed again alone, and none is missing: zlib's
// refusals of the first tries are told nowhere.
TEST(ShortMemory, AFileWithNoMemoryBesideOthersIsCompressedAgainAlone) {
  TestFolder folder;
  FillDatabase(folder);
  for (unsigned jobs : {1u, 4u, 8u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const Packed packed = PackWith(folder, jobs, Shortage::kBesideAnother);
    if (jobs > 1) {
      EXPECT_GT(g_refused, 0) << "memory never ran out";
    }
    EXPECT_EQ(packed.report.outcome, fardel::RunOutcome::kCompleted);
    for (const fardel::MissingFile& missing : packed.report.missing)
      ADD_FAILURE() << missing.name << " " << fardel::MissingReason(missing);
    EXPECT_EQ(ParseSupportFile(packed.bytes).size(), 2 * fardel::kTableCount);
    ExpectZlibsStreams(folder, packed.bytes);
    EXPECT_TRUE(folder.TempFiles().empty());
    EXPECT_EQ(packed.err, "");
  }
}

// With no memory even alone, a file is missing for want of memory, in the
// same words whatever the jobs; zlib's own words come with it, for the
// window's standard error, and the run writes none itself.
TEST(ShortMemory, AFileWithNoMemoryAloneIsMissingForWantOfMemory) {
  TestFolder folder;
  FillDatabase(folder);
  std::map<unsigned, std::vector<fardel::MissingFile>> missing;
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const Packed packed = PackWith(folder, jobs, Shortage::kAlways);
    EXPECT_EQ(packed.report.outcome, fardel::RunOutcome::kCompletedWithMissing);
    missing[jobs] = packed.report.missing;
    ASSERT_EQ(missing[jobs].size(), 2 * fardel::kTableCount);
    for (const fardel::MissingFile& file : missing[jobs]) {
      EXPECT_EQ(fardel::MissingReason(file), "could not be compressed: there was not enough memory")
          << file.name;
      EXPECT_EQ(file.error, "compress error\ninsufficient memory") << file.name;
    }
    EXPECT_EQ(packed.err, "");
    // zlib, asked again for each, made none.
    EXPECT_EQ(packed.report.remade_by_zlib, 0u);
    EXPECT_TRUE(folder.TempFiles().empty());
  }
}

// A stream the program's deflate finds no memory for is made by zlib, and
// counted in the report, apart from the streams that did not check.
TEST(ShortMemory, AStreamTheDeflateHasNoMemoryForIsZlibsAndCounted) {
  TestFolder folder;
  FillDatabase(folder);
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const Packed packed = PackWith(folder, jobs, Shortage::kForTheDeflate);
    EXPECT_EQ(packed.report.outcome, fardel::RunOutcome::kCompleted);
    EXPECT_EQ(packed.report.remade_by_zlib, 2 * fardel::kTableCount);
    EXPECT_EQ(packed.report.failed_checks, 0u) << "a want of memory is no failed check";
    EXPECT_EQ(ParseSupportFile(packed.bytes).size(), 2 * fardel::kTableCount);
    ExpectZlibsStreams(folder, packed.bytes);
  }
}

}  // namespace
}  // namespace fardel_test
