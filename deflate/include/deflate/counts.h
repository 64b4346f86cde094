// The counts that only the tests and the benchmark read: how often a parse
// met the edges it is proven at, how the chunks of a stream were joined, and
// what its serial part cost. They are compiled only into the variant of the
// deflate that those programs link (fardel_deflate_counted, which defines
// FARDEL_DEFLATE_COUNTS), as zlib keeps its statistics under ZLIB_DEBUG: the
// deflate the products link carries none of them.
//
// FARDEL_COUNTED(...) stands for what it holds in the counted variant and for
// nothing in the other. A program links one variant only: their classes
// differ in layout under the same names (CMake refuses a program that would
// link both).
#pragma once

#ifdef FARDEL_DEFLATE_COUNTS
#define FARDEL_COUNTED(...) __VA_ARGS__
#else
#define FARDEL_COUNTED(...)
#endif
