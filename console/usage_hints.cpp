/*
 * Picks, among candidate options, the one a mistyped word was most likely meant to be, by a table
 * of edit distances between the word and each candidate.
 */
#include "usage_hints.h"

#include <algorithm>

namespace fardel {
namespace {

// The optimal string alignment distance: edits of one letter, and two
// letters swapped, the common slips of typing.
size_t Edits(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; the first row
  // and column are pure insertions or deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbours swapped cost one edit: "hte" against "the" reaches d[2][2] = d[0][0] + 1 =
      // 1, and so 1 in all.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  // Starting at 3 admits at most two edits, and edits * 3 < size makes a one-edit match need four
  // letters or more; on a tie the earlier candidate stays.
  size_t best_edits = 3;
  for (const std::string& candidate : candidates) {
    const size_t edits = Edits(word, candidate);
    if (edits < best_edits && edits * 3 < candidate.size()) {
      best = candidate;
      best_edits = edits;
    }
  }
  return best;
}

}  // namespace fardel
