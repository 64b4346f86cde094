// The manual page is written by hand; the limits it names are the ones the
// tool goes by, which its --help takes from the same constants.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "support_run.h"

namespace fardel_test {
namespace {

TEST(ManualPage, NamesTheLimitsTheToolGoesBy) {
  std::ifstream file(FARDEL_MANUAL);
  std::ostringstream page;
  page << file.rdbuf();
  ASSERT_FALSE(page.str().empty()) << FARDEL_MANUAL;
  const std::string most = std::to_string(fardel::kMaxJobs);
  for (const std::string& text :
       {"threads, 1 to " + most + " (default: the processors, at most " + most + ")",
        "(default " + std::to_string(fardel::kDefaultMaxContent) + ")"}) {
    EXPECT_NE(page.str().find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace fardel_test
