// Geometry text from a character matrix whose columns are the lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "dsc/dsc_arg.h"
#include "gen_fixture.h"
#include "host/host.h"

using gent::has_line;

namespace {

// A char matrix of `rows` rows whose column k holds cols[k], NUL-padded.
host::Array columns(size_t rows, const std::vector<std::string>& cols) {
  const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols.size())};
  mxArray* a = mxCreateNumericArray(2, dims, mxCHAR_CLASS, mxREAL);
  char* p = static_cast<char*>(mxGetData(a));
  // Data is column-major, so column k starts k*rows in; bytes past a shorter string stay zero from
  // creation, and that zero ends each line.
  for (size_t k = 0; k < cols.size(); ++k) std::memcpy(p + k * rows, cols[k].data(), cols[k].size());
  return host::Array(a);
}

}  // namespace

TEST(DscArgFromMat, EachColumnIsOneLine) {
  host::Array m = columns(9, {"nx 8", "system 9", ""});
  arg_list* ap = dsc_arg_from_mat(m.get());
  ASSERT_NE(ap, nullptr);
  ASSERT_EQ(ap->nline, 3);
  // Each column becomes one line with a newline appended; the empty third column still counts as a
  // line, holding only "\n".
  EXPECT_STREQ(ap->line[0], "nx 8\n");
  EXPECT_STREQ(ap->line[1], "system 9\n");
  EXPECT_STREQ(ap->line[2], "\n");
  int v = 0;
  EXPECT_EQ(arg_get_int(&v, "system", ap, 0, 0), 1);
  EXPECT_EQ(v, 9);
  arg_free(ap);

  // A 0 x 0 matrix yields an empty list rather than null.
  host::Array none = columns(0, {});
  ap = dsc_arg_from_mat(none.get());
  ASSERT_NE(ap, nullptr);
  EXPECT_EQ(ap->nline, 0);
  arg_free(ap);
}

TEST(DscArgFromMat, RefusesAColumnWithoutEndAndNonText) {
  // With rows equal to the text length 4, no zero fits after "nx 8", so the column is refused;
  // both the inner reader and its caller report a FAIL line.
  host::Array full = columns(4, {"nx 8", "ny 6"});  // no room for the NUL
  testing::internal::CaptureStderr();
  EXPECT_EQ(dsc_arg_from_mat(full.get()), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has_line(err, "FAIL", "sp,arg", "len=4 nchar=4 line='nx 8'")) << err;
  EXPECT_TRUE(has_line(err, "FAIL", "pixdrive", "ap = arg_create_from_longline")) << err;

  // A numeric matrix is refused before any line splitting, at the string conversion.
  host::Array num = host::real({2, 2}, {1, 2, 3, 4});
  testing::internal::CaptureStderr();
  EXPECT_EQ(dsc_arg_from_mat(num.get()), nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(has_line(err, "FAIL", "mexarg", "arg must be char array")) << err;
  EXPECT_TRUE(has_line(err, "FAIL", "pixdrive", "longline = mxu_string")) << err;
}
