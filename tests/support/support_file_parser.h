// A reader of support files written apart from the packer's own, so that
// the tests do not take the format from the code they test.
#pragma once

#include <string>
#include <vector>

namespace fardel_test {

struct Record {
  std::string name;
  std::string data;  // the zlib stream as stored
};

// Splits a support file into its records; fails the test on a malformed one.
std::vector<Record> ParseSupportFile(const std::string& bytes);
// Inflates one zlib stream; fails the test unless it is whole and alone.
std::string Inflate(const std::string& zlib_stream);

}  // namespace fardel_test
