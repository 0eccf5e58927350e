// Matrix buffer images and the output-shape rule, called directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sparse/sp_matrix.h"
#include "sysmatop/sp_buff.h"

namespace {

// Frees the matrix with sp_owned when a test ends, so what sp_alloc allocated is released even
// when an ASSERT inside build returns early.
struct Owned {
  sp_matrix sp{};
  ~Owned() { sp_free_mem(&sp, sp_owned); }
};

// A column-grouped 5 x 1 image, 3 bins x 2 angles: pixel j has j % 3
// entries at rays j, j+1, ... with weights 10·j + e.
void build(sp_matrix* sp, int32_t group = sp_group_col) {
  sp->group_type = group;
  sp->index_type = sp_index_uint4;
  sp->value_type = sp_value_float4;
  sp->nx = 5;
  sp->ny = 1;
  sp->nb = 3;
  sp->na = 2;
  // The weight count is the sum of j % 3 over pixels 0..4, 0+1+2+0+1 = 4; it must equal the number
  // of entries the loop below writes, since sp_alloc sizes index and value from it.
  sp->nwt = 0 + 1 + 2 + 0 + 1;
  // sp_alloc runs only after every size is set because it allocates from them; ASSERT_EQ in a void
  // function returns from build and leaves the caller with a partly built matrix.
  ASSERT_EQ(sp_alloc(sp), 1);
  int at = 0;
  for (int j = 0; j < 5; ++j) {
    // Offsets are running totals of the lengths: pixels 0..4 get offsets 0, 0, 1, 3, 3 and lengths
    // 0, 1, 2, 0, 1.
    sp->offset[j] = at;
    sp->length[j] = j % 3;
    // Only pixels with entries (1, 2 and 4) are in the support, so the support bytes read
    // 0,1,1,0,1.
    sp->support[j] = j % 3 != 0;
    for (int e = 0; e < j % 3; ++e, ++at) {
      // Pixel 2 thus holds rays 2 and 3 with weights 20 and 21, and pixel 4 holds ray 4 with
      // weight 40.
      sp_index4(sp)[at] = uint32_t(j + e);
      sp_value4(sp)[at] = float(10 * j + e);
    }
  }
  sp->ncol_used = 3;
  sp->max_index = 5;
}

}  // namespace

TEST(SpBuff, SizeFillAndViewAgain) {
  Owned own;
  build(&own.sp);
  // 24 + 128 + support 5 padded to 8 + 8·5 groups + 4·4 values + 4·4 index
  ASSERT_EQ(sp_buff_size(&own.sp), 24 + 128 + 8 + 40 + 16 + 16);
  // Prefilled with 0xEE so the checks below can tell bytes the fill wrote, such as zero padding,
  // from untouched ones.
  std::vector<uint8_t> buf(size_t(sp_buff_size(&own.sp)), 0xEE);
  ASSERT_EQ(sp_buff_fill(buf.data(), &own.sp, int64_t(buf.size())), 1);

  // The banner is 24 bytes; memcmp covers the first 23 and the last, a form feed, is checked on
  // its own.
  const char head[24] = "# from sp_buff_fill\0\0\0\f";
  EXPECT_EQ(std::memcmp(buf.data(), head, 23), 0);
  EXPECT_EQ(buf[23], 0x0C);
  // The 128 header bytes follow the banner unchanged, at offset 24.
  EXPECT_EQ(std::memcmp(buf.data() + 24, sp_header_bytes(&own.sp), 128), 0);
  // the three padding bytes after the support are zero
  EXPECT_EQ(buf[24 + 128 + 5] | buf[24 + 128 + 6] | buf[24 + 128 + 7], 0);

  sp_matrix view{};
  // The view points into buf rather than owning its arrays, which is why it is released with
  // sp_borrowed and buf must outlive it.
  ASSERT_EQ(sp_fill_from_buffer(&view, buf.data(), int64_t(buf.size()), 0, 0, 0), 1);
  EXPECT_EQ(view.nwt, 4);
  EXPECT_EQ(view.ncol_used, 3);
  // Byte counts of the compared arrays: 5 support bytes, 5 int32 lengths and offsets (20 bytes), 4
  // uint32 indices and 4 floats (16 bytes).
  EXPECT_EQ(std::memcmp(view.support, own.sp.support, 5), 0);
  EXPECT_EQ(std::memcmp(view.length, own.sp.length, 20), 0);
  EXPECT_EQ(std::memcmp(view.offset, own.sp.offset, 20), 0);
  EXPECT_EQ(std::memcmp(view.index, own.sp.index, 16), 0);
  EXPECT_EQ(std::memcmp(view.value, own.sp.value, 16), 0);
  EXPECT_EQ(sp_free_mem(&view, sp_borrowed), 1);
}

TEST(SpBuff, RefusesWrongSizeAndBump) {
  Owned own;
  build(&own.sp);
  const int64_t n = sp_buff_size(&own.sp);
  // Eight spare bytes keep the n + 1 attempt inside the vector.
  std::vector<uint8_t> buf(size_t(n) + 8, 0xEE);
  for (int64_t bsize : {n - 1, n + 1}) {
    testing::internal::CaptureStderr();
    // One byte short and one byte long are both refused: the size must equal sp_buff_size exactly.
    EXPECT_EQ(sp_buff_fill(buf.data(), &own.sp, bsize), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": bug\n"), std::string::npos);
    // refused before anything is written
    EXPECT_EQ(buf[0], 0xEE);
  }
  // A bump-grouped matrix has no buffer image; the grouping is set back before Owned's destructor
  // frees the matrix.
  own.sp.group_type = sp_group_bump;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sp_buff_fill(buf.data(), &own.sp, n), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FAIL vlm,op,mex"), std::string::npos);
  own.sp.group_type = sp_group_col;
}

namespace {

struct ShapeCase {
  std::vector<int64_t> idim;
  bool ok;
  std::vector<int64_t> odim;
  int nz;
  std::string message;  // failure text
};

}  // namespace

// Operator from 4 x 3 images to 5 x 2 sinograms.
TEST(SpOpOdim, ShapeTable) {
  // [nx, ny] maps to [nb, na] with nz 0; a third dimension k is carried through with nz = k;
  // [nx*ny, k] maps to [nb*na, k] with nz = k even for k 0 or 1; refused dims print padded to
  // three, e.g. 4,4,0.
  const std::vector<ShapeCase> cases = {
      {{4, 3}, true, {5, 2}, 0, ""},
      {{4, 3, 7}, true, {5, 2, 7}, 7, ""},
      {{12, 1}, true, {10, 1}, 1, ""},
      {{12, 6}, true, {10, 6}, 6, ""},
      {{12, 0}, true, {10, 0}, 0, ""},
      {{12, 2, 2}, false, {}, 0, "not done"},
      {{4, 4}, false, {}, 0, "size mismatch idim[2] = 4,4,0"},
      {{3, 4, 2}, false, {}, 0, "size mismatch idim[3] = 3,4,2"},
      {{4, 3, 1, 2}, false, {}, 0, "need ndim = 2 or 3"},
  };
  for (const auto& c : cases) {
    int nz = -1;
    // Seeded with -1 so an output the call fails to set shows up as a mismatch.
    int64_t odim[3] = {-1, -1, -1};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The four numbers after idim are the image size 4 x 3 and the sinogram size 5 x 2; the last
    // argument is chat, 0 here.
    const int ok = sp_op_odim(&nz, odim, int(c.idim.size()), c.idim.data(), 4, 3, 5, 2, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, c.ok ? 1 : 0) << c.idim.size();
    if (c.ok) {
      EXPECT_EQ(nz, c.nz);
      for (size_t k = 0; k < c.odim.size(); ++k) EXPECT_EQ(odim[k], c.odim[k]);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(": " + c.message + "\n"), std::string::npos) << err;
      // Only size mismatches print the anticipated image size, 4 x 3 = 12, on stdout.
      if (c.message.rfind("size", 0) == 0) {
        EXPECT_NE(out.find(": anticipated size: (4 x 3) = 12\n"), std::string::npos);
      }
    }
  }
}

TEST(SpOpOdim, ChatNotes) {
  int nz = 0;
  int64_t odim[3];
  const int64_t idim[3] = {4, 3, 2};
  testing::internal::CaptureStdout();
  // With chat 1 the accepted call notes both shapes on stdout: [4,3,2] gives [5,2,2], the third
  // dimension carried through.
  ASSERT_EQ(sp_op_odim(&nz, odim, 3, idim, 4, 3, 5, 2, 1), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(": idim[3] = 4,3,2\n"), std::string::npos) << out;
  EXPECT_NE(out.find(": odim[3] = 5,2,2\n"), std::string::npos) << out;
}
