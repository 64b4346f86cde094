// Hints for wrong usage: the option that a mistyped one was meant to be.
#pragma once

#include <string>
#include <vector>

namespace fardel {

// Of the candidates, the one closest to word by edits of a letter (added,
// left out, changed, two swapped), when it is close enough to be the one
// meant: at most two edits, and fewer than a third of its letters. Empty
// when none is.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace fardel
