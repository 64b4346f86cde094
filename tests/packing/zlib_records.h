// What the packer's tests hold every record of a support file to: zlib's own
// stream of its table file in the folder's Data (level 9, handed the file in
// pieces of 10000 bytes, as the program reads it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "deflate_reference.h"
#include "support_file_parser.h"
#include "test_folder.h"

namespace fardel_test {

inline void ExpectZlibsStreams(const TestFolder& folder, const std::string& support_file) {
  for (const Record& record : ParseSupportFile(support_file)) {
    SCOPED_TRACE(record.name);
    const std::string content = folder.Read("Data/" + record.name);
    const Bytes expected = ZlibStream(Bytes(content.begin(), content.end()), 10000);
    EXPECT_TRUE(record.data == std::string(expected.begin(), expected.end()));
  }
}

}  // namespace fardel_test
