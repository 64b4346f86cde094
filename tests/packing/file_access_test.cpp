// The support file holds the tables' data, so it grants nobody an access
// that they, or the file it replaces, did not grant: it takes the mode of
// the file it replaces, else the tightest of the table files, within the
// umask. Windows files take their folder's access, and have no such modes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

#include <string>
#include <vector>

#include "event_log.h"
#include "support_run.h"
#include "test_folder.h"

namespace fardel_test {
namespace {

// Sets the process's umask for as long as it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(umask(mask)) {}
  ~Umask() { umask(previous_); }

 private:
  mode_t previous_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SupportFileAccess, IsNoMoreOpenThanItsDataOrTheFileItReplaces) {
  const struct {
    const char* what;
    mode_t umask;
    std::vector<mode_t> tables;  // Co.DB, Cust.DB...
    int earlier;                 // the earlier file's mode; -1 for none
    mode_t expected;
  } cases[] = {
      {"private tables, umask 022", 022, {0600, 0600}, -1, 0600},
      {"private tables, umask 000", 000, {0600, 0600}, -1, 0600},
      {"the tightest of the tables", 000, {0644, 0640, 0604}, -1, 0600},
      {"tables open to the group", 022, {0664, 0660}, -1, 0640},
      {"tables open to all, within the umask", 022, {0666}, -1, 0644},
      {"tables open to all, umask 000", 000, {0666, 0777}, -1, 0666},
      {"a private earlier file, umask 022", 022, {0644}, 0600, 0600},
      {"a private earlier file, umask 000", 000, {0666}, 0600, 0600},
      {"an earlier file's mode, within the umask", 027, {0600}, 0664, 0640},
      {"an earlier file's mode before the tables'", 000, {0600}, 0640, 0640},
      {"no run of programs from it", 000, {0600}, 04755, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.WriteIni("Data");
    const char* const names[] = {"Data/Co.DB", "Data/Cust.DB", "Data/Cust.PX"};
    for (size_t i = 0; i < c.tables.size(); ++i) {
      folder.Write(names[i], "table " + std::to_string(i));
      ASSERT_EQ(chmod(folder.Path(names[i]).c_str(), c.tables[i]), 0);
    }
    if (c.earlier >= 0) {
      folder.Write("SupportFile.dat", "earlier");
      ASSERT_EQ(chmod(folder.Path("SupportFile.dat").c_str(), static_cast<mode_t>(c.earlier)), 0);
    }
    EventLog log;
    fardel::RunReport report;
    {
      const Umask mask(c.umask);
      report = fardel::RunSupportFile(folder.Path(), {}, log, fardel::NativePlatform());
    }
    EXPECT_EQ(report.outcome, fardel::RunOutcome::kCompleted);
    EXPECT_EQ(ModeOf(folder.Path("SupportFile.dat")), c.expected);
  }
}

}  // namespace
}  // namespace fardel_test
#endif
