// The files this process has made and not yet removed or renamed: the part
// file and the temporary files of a run. A program that is interrupted
// removes them before it ends, and nothing else.
#pragma once

#include <mutex>
#include <string>

namespace fardel {
namespace made_files {

// Held while a file is made, renamed or removed and the list is brought up
// to date, so that a removal on an interrupt finds the list as the disk is,
// and a thread that goes on making or renaming files waits until the
// program has ended.
std::unique_lock<std::mutex> Lock();

// Records path; called under the lock of Lock().
void Add(const std::string& path);

// Forgets path once it is removed or has taken another name; called under
// the lock of Lock().
void Forget(const std::string& path);

// Removes every file recorded and keeps the lock, so that no further file
// is made: for a program about to end. Paths that are relative resolve
// against the current directory, which a run leaves as it found it.
void RemoveAllAndHold();

}  // namespace made_files
}  // namespace fardel
