// The chosen folder: entered for as long as it lives, the previous current
// directory current again when it goes, and told plainly when it cannot be
// entered.
#include "chosen_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forwarding_platform.h"
#include "no_path_once_entered.h"
#include "recording_window.h"
#include "run_texts.h"
#include "support_run.h"
#include "test_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "win32_error.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#endif

namespace fardel_test {
namespace {

using fardel::Fault;

// The native platform, noting each folder it is asked to enter.
class EnteringPlatform final : public fardel::ForwardingPlatform {
 public:
  EnteringPlatform() : ForwardingPlatform(fardel::NativePlatform()) {}

  bool EnterFolder(const std::string& path, std::string* error) override {
    entered.push_back(path);
    return inner().EnterFolder(path, error);
  }

  std::vector<std::string> entered;
};

// The platform's words for a folder that is not there, and for a file
// given as a folder.
#ifdef _WIN32
std::string MissingWords() { return fardel::Win32ErrorText(ERROR_FILE_NOT_FOUND); }
std::string NotAFolderWords() { return fardel::Win32ErrorText(ERROR_DIRECTORY); }
#else
std::string MissingWords() { return std::strerror(ENOENT); }
std::string NotAFolderWords() { return std::strerror(ENOTDIR); }
#endif

TEST(ChosenFolder, IsEnteredAndLeftOrToldWhyNot) {
  TestFolder folder;
  folder.MakeFolder("Velmora");
  folder.WriteIni("Data");
  const std::string velmora = folder.Path("Velmora");
  const std::string sep(1, fardel::NativePlatform().Separator());
  const struct {
    const char* what;
    std::string path;  // relative to the test folder, or full
    Fault failure;
    std::string full_path;  // when entered
    std::string words;      // when it could not be
    std::vector<std::string> entered;  // what the platform was asked to enter
  } cases[] = {
      {"full", velmora, Fault::kNone, velmora, "", {velmora, folder.Path()}},
      {"relative", "Velmora", Fault::kNone, velmora, "", {"Velmora", folder.Path()}},
      {"relative, up and down", "Velmora" + sep + ".." + sep + "Velmora", Fault::kNone,
       velmora, "", {"Velmora" + sep + ".." + sep + "Velmora", folder.Path()}},
      // Already current: left as it is, never entered again by its name.
      {"the current directory", ".", Fault::kNone, folder.Path(), "", {"."}},
      {"missing", folder.Path("Nowhere"), Fault::kCannotEnterFolder, "", MissingWords(),
       {folder.Path("Nowhere")}},
      {"a file", "Velmora.Ini", Fault::kCannotEnterFolder, "", NotAFolderWords(), {"Velmora.Ini"}},
  };
  InFolder in(folder.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnteringPlatform os;
    {
      const fardel::ChosenFolder chosen(os, c.path);
      EXPECT_EQ(chosen.result().code, c.failure);
      EXPECT_EQ(chosen.entered(), c.failure == Fault::kNone);
      EXPECT_EQ(chosen.full_path(), c.full_path);
      EXPECT_EQ(chosen.result().detail, c.words);
      EXPECT_EQ(fs::current_path(), chosen.entered() ? fs::path(c.full_path) : folder.root());
      EXPECT_TRUE(chosen.name_fits() || !chosen.entered());
    }
    EXPECT_EQ(fs::current_path(), folder.root()) << "not left";
    EXPECT_EQ(os.entered, c.entered);
  }
}

TEST(ChosenFolder, WithoutAFullPathGoesBackAtOnce) {
  TestFolder start, velmora;
  InFolder in(start.root());
  NoPathOnceEntered os;
  const fardel::ChosenFolder chosen(os, velmora.Path());
  EXPECT_EQ(chosen.result().code, Fault::kNoFullPath);
  EXPECT_FALSE(chosen.entered());
  EXPECT_EQ(fs::current_path(), start.root());
}

// Forwards to the native platform, whose folder names never fit, and
// counts how often it is asked.
class NameNeverFits final : public fardel::ForwardingPlatform {
 public:
  NameNeverFits() : ForwardingPlatform(fardel::NativePlatform()) {}
  bool CurrentFolderNameFits() override {
    ++asked;
    return false;
  }
  int asked = 0;
};

// The check is made once, on entering; the run goes by it, and refuses the
// folder before it looks for Velmora in it.
TEST(ChosenFolder, ANameThatDoesNotFitIsToldOnceAndRefusesTheRun) {
  TestFolder folder;
  folder.WriteIni("Data");
  folder.MakeFolder("Data");
  NameNeverFits entering, running;
  const fardel::ChosenFolder chosen(entering, folder.Path());
  ASSERT_TRUE(chosen.entered());
  EXPECT_FALSE(chosen.name_fits());
  RecordingWindow window;
  const fardel::RunReport report = fardel::RunSupportFile(chosen, window, running);
  EXPECT_EQ(report.outcome, fardel::RunOutcome::kFolderNameUnusable);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, fardel::kFolderNameUnusableMessage);
  EXPECT_EQ(entering.asked, 1);
  EXPECT_EQ(running.asked, 0);
  EXPECT_FALSE(folder.Exists("SupportFile.dat.part"));
}

#ifndef _WIN32
// Folders below base whose full path is longer than PATH_MAX, made and
// taken down a level at a time, since no one call can name the bottom.
// Made and taken down from base, which is left current.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& base) : base_(base), path_(base) {
    if (chdir(base.c_str()) != 0) return;
    for (; path_.size() <= PATH_MAX && mkdir(level_.c_str(), 0700) == 0 &&
           chdir(level_.c_str()) == 0;
         ++depth_)
      path_ += "/" + level_;
    if (chdir(base.c_str()) != 0) path_ = base;
  }
  ~DeepFolder() {
    if (!EnterStepByStep()) return;
    for (int i = 0; i < depth_ && chdir("..") == 0; ++i) rmdir(level_.c_str());
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  bool made() const { return path_.size() > PATH_MAX; }
  const std::string& path() const { return path_; }
  // Its full path with top in place of the first level.
  std::string PathWithTop(const std::string& top) const {
    return base_ + "/" + top + path_.substr(base_.size() + 1 + level_.size());
  }
  bool EnterStepByStep() const {
    if (chdir(base_.c_str()) != 0) return false;
    for (int i = 0; i < depth_; ++i)
      if (chdir(level_.c_str()) != 0) return false;
    return true;
  }

 private:
  const std::string level_ = std::string(200, 'v');
  const std::string base_;
  std::string path_;
  int depth_ = 0;
};

// The current directory, however deep.
std::string Here() { return fardel::NativePlatform().CurrentFolder(); }

// Entered a folder at a time, where the path is longer than the system
// takes in one call; a failure on the way leaves the current directory
// where it was.
TEST(ChosenFolder, DeeperThanAPathMayBeIsEnteredOrLeftAlone) {
  TestFolder folder;
  folder.Write("file", "not a folder");
  InFolder in(folder.root());
  const DeepFolder deep(folder.Path());
  ASSERT_TRUE(deep.made());
  const struct {
    const char* what;
    std::string path;
    std::string words;  // empty when it is entered
  } cases[] = {
      {"the deep folder", deep.path(), ""},
      {"missing below it", deep.path() + "/Nowhere", MissingWords()},
      {"missing on the way", deep.PathWithTop("Nowhere"), MissingWords()},
      {"a file on the way", deep.PathWithTop("file"), NotAFolderWords()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const fardel::ChosenFolder chosen(fardel::NativePlatform(), c.path);
      EXPECT_EQ(chosen.entered(), c.words.empty());
      EXPECT_EQ(chosen.result().detail, c.words);
      EXPECT_EQ(chosen.full_path(), c.words.empty() ? c.path : "");
      EXPECT_EQ(Here(), c.words.empty() ? c.path : folder.Path());
    }
    EXPECT_EQ(Here(), folder.Path()) << "not left";
  }
}

TEST(ChosenFolder, GoesBackToAPreviousDirectoryDeeperThanAPathMayBe) {
  TestFolder folder;
  InFolder in(folder.root());
  const DeepFolder deep(folder.Path());
  ASSERT_TRUE(deep.made());
  ASSERT_TRUE(deep.EnterStepByStep());
  {
    const fardel::ChosenFolder chosen(fardel::NativePlatform(), folder.Path());
    ASSERT_TRUE(chosen.entered());
    EXPECT_EQ(Here(), folder.Path());
  }
  EXPECT_EQ(Here(), deep.path());
}
#endif

}  // namespace
}  // namespace fardel_test
