// zlib's diagnostics when deflate fails: the failed file's result holds
// them, and nothing is written to standard error. This program is linked
// with deflate wrapped (-Wl,--wrap=deflate), so that a chosen call can be
// made to fail inside zlib itself: the wrapper hides the input pointer for
// that one call, which zlib rejects as a stream error with its own message.
#include <gtest/gtest.h>
#include <zlib.h>

#include "compress_to_stream.h"
#include "compressor.h"
#include "test_data.h"
#include "test_folder.h"

extern "C" int __real_deflate(z_streamp stream, int flush);

namespace fardel_test {
namespace {

enum class Fail {
  kNothing,
  kFirstCall,     // the first Z_NO_FLUSH call of a piece of input
  kRepeatedCall,  // a Z_NO_FLUSH call repeated while a piece's input remains
  kFinishing,     // the first Z_FINISH call
};

Fail g_fail = Fail::kNothing;
bool g_input_left = false;  // the last call left input behind a full buffer
int g_failed = 0;

}  // namespace
}  // namespace fardel_test

extern "C" int __wrap_deflate(z_streamp stream, int flush) {
  using namespace fardel_test;
  const bool repeated = g_input_left;
  bool fail = false;
  switch (g_fail) {
    case Fail::kNothing: break;
    case Fail::kFirstCall: fail = flush == Z_NO_FLUSH && !repeated; break;
    case Fail::kRepeatedCall: fail = flush == Z_NO_FLUSH && repeated; break;
    case Fail::kFinishing: fail = flush == Z_FINISH; break;
  }
  int result;
  if (fail) {
    ++g_failed;
    g_fail = Fail::kNothing;
    // With input announced but no pointer to it, zlib refuses the call.
    Bytef* const input = stream->next_in;
    const uInt size = stream->avail_in;
    stream->next_in = Z_NULL;
    stream->avail_in = size > 0 ? size : 1;
    result = __real_deflate(stream, flush);
    stream->next_in = input;
    stream->avail_in = size;
  } else {
    result = __real_deflate(stream, flush);
  }
  g_input_left = stream->avail_out == 0 && stream->avail_in > 0;
  return result;
}

namespace fardel_test {
namespace {

TEST(CompressorDiagnostics, EachFailingCallHasItsWordsInTheResult) {
  const struct {
    const char* what;
    Fail fail;
    std::string content;
    const char* expected_diagnostic;
  } cases[] = {
      {"first call of the first piece", Fail::kFirstCall, "x", "compress error\nstream error"},
      {"first call, incompressible input", Fail::kFirstCall, RandomBytes(70000, 1),
       "compress error\nstream error"},
      // Incompressible input soon fills the output buffer with input left.
      {"repeated call", Fail::kRepeatedCall, RandomBytes(200000, 2),
       "compress error 2\nstream error"},
      {"finishing", Fail::kFinishing, "x", "compress error 3\nstream error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("in", c.content);
    InputFile in(folder.Path("in"));
    FILE* out = fopen(folder.Path("out").c_str(), "wb");
    ASSERT_TRUE(in.get() && out);
    g_fail = c.fail;
    g_input_left = false;
    g_failed = 0;
    testing::internal::CaptureStderr();
    const fardel::Result result = CompressToStream(in, out);
    const std::string written = testing::internal::GetCapturedStderr();
    g_fail = Fail::kNothing;
    fclose(out);
    EXPECT_EQ(g_failed, 1) << "the chosen call was never made";
    EXPECT_EQ(result.code, fardel::Fault::kCannotCompress);
    EXPECT_EQ(result.detail, c.expected_diagnostic);
    EXPECT_EQ(written, "");
  }
}

TEST(CompressorDiagnostics, NothingIsWrittenWhenDeflateSucceeds) {
  TestFolder folder;
  folder.Write("in", RandomBytes(50000, 3));
  InputFile in(folder.Path("in"));
  FILE* out = fopen(folder.Path("out").c_str(), "wb");
  ASSERT_TRUE(in.get() && out);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CompressToStream(in, out).code, fardel::Fault::kNone);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fclose(out);
}

}  // namespace
}  // namespace fardel_test
