#include "made_files.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fardel {
namespace made_files {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by Mutex(). Never destroyed: an interrupt may remove the files
// while the program ends.
std::vector<std::string>& Paths() {
  static auto* paths = new std::vector<std::string>();
  return *paths;
}

}  // namespace

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(Mutex()); }

void Add(const std::string& path) { Paths().push_back(path); }

void Forget(const std::string& path) {
  std::vector<std::string>& paths = Paths();
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void RemoveAllAndHold() {
  Mutex().lock();
  for (const std::string& path : Paths()) std::remove(path.c_str());
  Paths().clear();
}

}  // namespace made_files
}  // namespace fardel
