// Pipes and links where the packer expects plain files, and a watchdog for
// the calls that could block on them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "threads/thread.h"

namespace fardel_test {

// Makes pipes and links, and takes them away again. On Windows this works
// only under Wine, whose drives are folders of the Linux system beneath it:
// the Linux tools that make them are started from the Windows side, and
// they remove them too, since Windows cannot delete a pipe of Linux.
class OddEntries {
 public:
  OddEntries() = default;
  OddEntries(const OddEntries&) = delete;
  OddEntries& operator=(const OddEntries&) = delete;
  ~OddEntries();

  // False where the entries cannot be made; the test is then skipped.
  static bool Available();
  // The path as the Linux system beneath sees it, for the target of a link.
  static std::string HostPath(const std::string& path);

  void Fifo(const std::string& path);
  // A symbolic link at path to target, a path of the Linux system beneath
  // (such as /dev/zero) or one made by HostPath.
  void Link(const std::string& target, const std::string& path);

 private:
  std::vector<std::string> made_;
};

// Ends the test program if a call blocks, which would otherwise hang it.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  fardel::Thread thread_;
};

}  // namespace fardel_test
