// The program's deflate against zlib on inputs of megabytes built for the
// edges of zlib's parse, on one thread and on several, with a count of the
// coincidences the inputs reach, so that a test that no longer reaches them
// fails rather than passes for nothing.
#include <gtest/gtest.h>

#include <string>

#include "deflate/exact_deflate.h"
#include "deflate_edges.h"
#include "deflate_reference.h"

namespace fardel_test {
namespace {

using fardel::deflate9::ParallelDeflateCounts;
using fardel::deflate9::ParallelDeflateLayout;
using fardel::deflate9::ParseCounts;

struct EdgeCase {
  const char* what;
  EdgeRecipe recipe;
};

const EdgeCase kEdgeCases[] = {
    // Every string's head is kMaxDistance back, and zlib's window slides at
    // such a head now and then, where a piece ends just past the top: with
    // these seeds once each, and the first two lose a head there.
    {"a unit of kMaxDistance bytes", {1776, 1600000, 2083, 32506}},
    {"a unit of kMaxDistance bytes, another seed", {2313, 1600000, 2083, 32506}},
    {"a unit of kMaxDistance bytes, a third seed", {594, 1600000, 2083, 32506}},
    {"a unit one byte longer", {2, 1600000, 511, 32507}},
    {"a unit of half the window, with random stretches", {3, 2000000, 100, 32768, 300000}},
    {"a unit of the whole window", {4, 1600000, 1000, 65536}},
    {"a unit of one piece, runs across the chunks", {5, 1200000, 0, 10000, 0, 65536}},
    {"random bytes with lost heads planted", {6, 3800000, 0, 0, 0, 0, true}},
    {"a unit of kMaxDistance bytes with lost heads planted",
     {8, 3800000, 2083, 32506, 250000, 262144, true}},
};

const struct {
  unsigned threads;
  ParallelDeflateLayout layout;
} kEngines[] = {
    {1, {}},
    {2, {}},
    {3, {65536, 1024}},
    {8, {4096, 512}},
    // Parses that seldom meet: most chunks are parsed again.
    {2, {2048, 16}},
};

TEST(DeflateEdges, SameBytesAsZlibWhereItsWindowSlidesAtAPieceEnd) {
  ParseCounts reached;
  ParallelDeflateCounts joins;
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.what);
    const Bytes data = Expand(c.recipe);
    const Bytes expected = ZlibStream(data, 10000);

    ParseCounts counts;
    EXPECT_TRUE(DeflateLikeZlib(data.data(), data.size(), 10000, &counts) ==
                expected)
        << "on one thread";
    // Fed as zlib is fed, the parse's own window shows when zlib's slides.
    EXPECT_EQ(counts.foretold_slides, counts.window_slides);
    reached.window_slides += counts.window_slides;
    reached.heads_lost += counts.heads_lost;
    EXPECT_TRUE(OneThreadStream(data) == expected) << "on the calling thread alone";

    for (const auto& engine : kEngines) {
      SCOPED_TRACE(std::to_string(engine.threads) + " threads, chunks of " +
                   std::to_string(engine.layout.chunk));
      EXPECT_TRUE(EngineStream(data, engine.threads, engine.layout, 10000, 7777, &joins) == expected);
    }
  }
  // Three planted in each of the two inputs that plant them, and those the
  // seeds above bring.
  EXPECT_GE(reached.window_slides, 9u) << "slides at a top kMaxDistance past the window's start";
  EXPECT_GE(reached.heads_lost, 8u) << "heads lost to such a slide";
  EXPECT_GE(joins.failed_joins, 100u) << "chunks parsed again";
}

// All at once, zlib's window fills before it refills, and never slides where
// a head is in reach.
TEST(DeflateEdges, NoSlideLosesAHeadWhenZlibHasTheWholeInput) {
  const Bytes data = Expand(kEdgeCases[0].recipe);
  ParseCounts counts;
  DeflateLikeZlib(data.data(), data.size(), 0, &counts);
  EXPECT_EQ(counts.window_slides, 0u);
  EXPECT_EQ(counts.heads_lost, 0u);
}

}  // namespace
}  // namespace fardel_test
