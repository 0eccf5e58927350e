// Support masks: the description forms, their notes and failure texts, the
// fills against hand-worked masks, and the small mask and image utilities.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gen_fixture.h"

using namespace gent;
using Mask = std::vector<uint8_t>;

namespace {

struct Made {
  int status;
  Mask mask;
  std::string out, err;
};

// Runs gen_support on a zero-filled nx by ny mask, so any pixel the call leaves alone reads as
// outside. It captures stdout and stderr around the call. The fourth argument is always null and
// chat sets how much is printed. In these tests status 1 means success and 0 means failure.
Made make(const char* desc, int nx, int ny, int chat = 0) {
  Made m{0, Mask(size_t(nx) * ny, 0), "", ""};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  m.status = gen_support(m.mask.data(), desc, nx, ny, nullptr, chat);
  m.err = testing::internal::GetCapturedStderr();
  m.out = testing::internal::GetCapturedStdout();
  return m;
}

// Mask from rows of '.' and '#', top row first (iy = 0).
Mask picture(const std::vector<std::string>& rows) {
  // Rows are appended in order, so row iy fills indices iy*nx onward; each string must be exactly
  // nx characters long.
  Mask m;
  for (auto& r : rows)
    for (char ch : r) m.push_back(ch == '#');
  return m;
}

}  // namespace

// Four spellings are compared on a 128 by 128 image: with the "support" keyword, without it, with
// extra tabs and a trailing newline, and a null description. The null case falls back to radii
// 128/2-2 = 62 and warns about it.
TEST(GenSupport, EllipseFormsAndTheDefaultAgree) {
  Made a = make("support ellipse 0 0 62 62", 128, 128), b = make("ellipse 0 0 62 62", 128, 128),
       c = make("support \t ellipse 0 0 62 62\n", 128, 128), d = make(nullptr, 128, 128);
  for (Made* m : {&a, &b, &c, &d}) EXPECT_EQ(m->status, 1);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.mask, c.mask);
  EXPECT_EQ(a.mask, d.mask);
  EXPECT_TRUE(has_line(d.err, "WARN", "gen-support", "No support string, using ellipse with radii (nx/2-2=62, ny/2-2=62)"))
      << d.err;
  EXPECT_EQ(a.err, "");
  // The indices 0, 127, 127*128 and 128*128-1 are the four corners, and all of them lie outside a
  // centred ellipse with radii 62.
  for (size_t corner : {size_t(0), size_t(127), size_t(127 * 128), size_t(128 * 128 - 1)}) EXPECT_EQ(a.mask[corner], 0);
  // Index 64 + 64*128 is the pixel at ix=64, iy=64, next to the centre.
  EXPECT_EQ(a.mask[64 + 64 * 128], 1);
}

TEST(GenSupport, EllipseKeepsPixelsWhoseFarCornerIsInside) {
  // Centre (3.5, 2.5) moved right 1 and up 1 -> (4.5, 1.5); radii 3 and 2.
  Made m = make("ellipse 1 1 3 2", 8, 6, 1);
  ASSERT_EQ(m.status, 1);
  // The kept pixels are columns 3..6 of rows 1 and 2, which makes 8 pixels and matches the
  // "columns used = 8" note.
  EXPECT_EQ(m.mask, picture({"........",
                             "...####.",
                             "...####.",
                             "........",
                             "........",
                             "........"}));
  // An rfind at position 0 is a prefix test: with chat 1, stdout begins with the echoed numbers.
  EXPECT_EQ(m.out.rfind("ell = 1 1 3 2\n", 0), 0u) << m.out;
  EXPECT_TRUE(has_line(m.out, "Note", "gen-support", "columns used = 8")) << m.out;
}

TEST(GenSupport, RectangleCountsUpwardAndReportsWhatDoesNotFit) {
  // Centre (4 + 1, 3 - 1): columns 3..6, rows 1..2.
  Made m = make("support rect 1 1 2 1", 8, 6, 1);
  ASSERT_EQ(m.status, 1);
  // The rectangle gives the same 8 pixels as the ellipse test above.
  EXPECT_EQ(m.mask, picture({"........",
                             "...####.",
                             "...####.",
                             "........",
                             "........",
                             "........"}));
  EXPECT_NE(m.out.find("rect=1,1 2,1\n"), std::string::npos) << m.out;
  EXPECT_TRUE(has_line(m.out, "Note", "gen-support", "columns used = 8")) << m.out;

  // Each description that must fail is paired with the FAIL lines it must print. Some failures
  // chain an outer gen-support line that names the inner call.
  struct Case {
    const char* desc;
    int nx, ny;
    std::vector<std::pair<const char*, const char*>> fails;  // unit, text
  } cases[] = {
      {"support rect 0 0 64 10", 128, 128, {{"sp,support", "rect x dim cx=64 rx=64"}, {"gen-support", "wt_rect_support"}}},
      {"rect 0 -2 1 2", 8, 6, {{"sp,support", "rect y dim cy=5 ry=2"}}},
      {"rect 0 0 -2 1", 8, 6, {{"sp,support", "rect half widths -2 1 negative"}}},
      {"rect 1e300 0 1 1", 8, 6, {{"sp,support", "rect value 1e+300 out of range"}}},
      {"support file mask.pgm", 8, 6,
       {{"gen-support", "io_read_5d mask.pgm"}}},
      {"support blob 1 2", 8, 6, {{"gen-support", "support type <support blob 1 2> not implemented"}}},
      {"rect 1 2 3", 8, 6, {{"gen-support", "support type <rect 1 2 3> not implemented"}}},
  };
  // Every case must return status 0 and print each of its listed lines.
  for (auto& c : cases) {
    Made f = make(c.desc, c.nx, c.ny);
    EXPECT_EQ(f.status, 0) << c.desc;
    for (auto [unit, text] : c.fails) EXPECT_TRUE(has_line(f.err, "FAIL", unit, text)) << c.desc << "\n" << f.err;
  }
}

TEST(GenSupport, AllSetsEveryPixelWithAWarningButNoNote) {
  // With "support all", all 15 pixels of the 5 by 3 image are set. The only message is a WARN on
  // stderr; even at chat 1 nothing goes to stdout.
  Made m = make("support all", 5, 3, 1);
  ASSERT_EQ(m.status, 1);
  EXPECT_EQ(m.mask, Mask(15, 1));
  EXPECT_TRUE(has_line(m.err, "WARN", "gen-support", "using all pixels for support")) << m.err;
  EXPECT_EQ(m.out, "");
  Made e = make("ellipse 0 0 2 2", 6, 6, 1);
  // On a 6 by 6 image, radii 2 keep 4 pixels. At chat 0 the same fill prints no note.
  EXPECT_TRUE(has_line(e.out, "Note", "gen-support", "columns used = 4")) << e.out;
  Made quiet = make("ellipse 0 0 2 2", 6, 6, 0);
  EXPECT_EQ(quiet.out, "");
}

TEST(GenSupport, HelpText) {
  char buf[1024] = {};
  // The stream is given one byte less than the buffer, so the zeroed last byte keeps buf
  // terminated. fclose flushes the text into buf before the compare.
  FILE* f = fmemopen(buf, sizeof buf - 1, "w");
  gen_support_help(f);
  std::fclose(f);
  EXPECT_STREQ(buf,
               "\nsupport types:\n\tsupport ellipse cx cy rx ry\n\t\tcenter (in pixels) relative to image center, "
               "usually 0 0\n\t\tradii (in pixels), usually 62 62 for a 128x128 image\n\tsupport rect cx cy wx "
               "wy\n\t\tc center - see ellipse\n\t\tw (half) width (in pixels), usually 62 62 for a 128x128 "
               "image\n\tsupport file filename\n\t\tsupport specified in a 2d file\n\n");
}

TEST(WtSupport, EdgeCountsTrimAndImageCopies) {
  Mask full(7 * 6, 1);
  // A full 7 by 6 mask has 22 edge pixels: two rows of 7, plus the two ends of each of the 4 inner
  // rows.
  EXPECT_EQ(wt_edge_support(full.data(), 7, 6), 2 * 7 + 2 * 4);
  EXPECT_EQ(wt_edge2_support(full.data(), 7, 6), wt_edge2_support(nullptr, 7, 6));
  // The value is 2*(7+6)-12 = 14, as many pixels as the 5 by 4 ring just inside the border. A null
  // mask gives the same count as a full one.
  EXPECT_EQ(wt_edge2_support(nullptr, 7, 6), 2 * (7 + 6) - 12);
  Mask thin(5, 1);  // one row: no inner ring to read
  EXPECT_EQ(wt_edge_support(thin.data(), 5, 1), 5);
  EXPECT_EQ(wt_edge2_support(thin.data(), 5, 1), 0);
  // Trimming clears the border ring and leaves the 5 by 4 interior, 20 ones.
  wt_trim_support(full.data(), 7, 6);
  EXPECT_EQ(wt_edge_support(full.data(), 7, 6), 0);
  EXPECT_EQ(std::count(full.begin(), full.end(), 1), 5 * 4);

  const float in[4] = {1, -2, 3, 8};
  const uint8_t mask[4] = {1, 0, 1, 1};
  float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Masked pixels come out as 0 and the rest are scaled by 0.5: {1,-2,3,8} becomes {0.5,0,1.5,4}.
  // With a null mask the input is copied at scale 1.
  wt_copy_image(out, in, mask, 4, 0.5);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.5f, 0, 1.5f, 4}));
  wt_copy_image(out, in, nullptr, 4, 1);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, -2, 3, 8}));
  const float in2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Both 4-pixel slices are doubled and pixel 1 is zeroed in each, and the call returns 2.
  EXPECT_EQ(wt_copy_image_3d(out, in2, 2, mask, 4, 2), 2);
  EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{2, 0, 6, 8, 10, 0, 14, 16}));
  float img[4] = {-1, 5, 0.5f, 3};
  // Unmasked pixels become 0 and masked ones are clamped to [0,2]: -1 becomes 0, 5 becomes 0
  // because it is masked out, 0.5 is kept and 3 becomes 2.
  wt_image_bound(img, mask, 4, 0, 2);
  EXPECT_EQ(std::vector<float>(img, img + 4), (std::vector<float>{0, 0, 0.5f, 2}));
  uint8_t bo[4] = {7, 7, 7, 7};
  const uint8_t bi[4] = {1, 2, 3, 4};
  // Class bytes are copied where the mask is 1 and set to 0 where it is 0.
  wt_copy_image_class(bo, bi, mask, 4);
  EXPECT_EQ(std::vector<uint8_t>(bo, bo + 4), (std::vector<uint8_t>{1, 0, 3, 4}));
}
