// Built by the tests deflate_boundary.* with the deflate's usage
// requirements alone, as its own sources and its users see them, and
// expected not to build: each probe includes what must be out of reach.
#include "deflate/status.h"

#ifdef PROBE_ABOVE
// As if deflate/status.h included a header of the packer above it.
#include "packing/result.h"
#endif

#ifdef PROBE_INSIDES
// As if the packer included a header of the deflate's insides.
#include "deflate/lazy_parse.h"
#endif

fardel::deflate9::Status probe_status = fardel::deflate9::Status::kDone;
