// The .wtf file image: exact layout of a written file, round trips, the
// other byte order, the overwrite question, and a table of damaged images
// that must each be refused with their message, without leaks and without
// reading outside the image (run under AddressSanitizer too).
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>

#include "sparse/sp_fixture.h"

using namespace spt;
namespace fs = std::filesystem;

namespace {

void append(std::vector<uint8_t>& b, const void* p, size_t n) {
  auto* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}
template <class T>
void append_all(std::vector<uint8_t>& b, std::initializer_list<T> v) {
  for (T x : v) append(b, &x, sizeof x);
}

// The bytes sp_write_file produces for sp (an existing file is replaced).
std::vector<uint8_t> image_of(const sp_matrix* sp, const char* name, const arg_list* extra = nullptr,
                              const char* text = nullptr) {
  fs::path p = scratch(name);
  fs::remove(p);
  EXPECT_EQ(sp_write_file(p.c_str(), sp, extra, text, 0), 1);
  return read_all(p);
}

// Offset of the header: just past the two form feeds.
size_t header_at(const std::vector<uint8_t>& b) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0x0C && b[i + 1] == 0x0C) return i + 2;
  return 0;
}

// The other machine's version of a uint4/float4 image: every binary word reversed.
std::vector<uint8_t> swapped(std::vector<uint8_t> b) {
  size_t h = header_at(b);
  int32_t nxy = word(b, h + 44) * word(b, h + 48);
  auto flip = [&](size_t from, size_t to) {
    for (size_t at = from; at + 4 <= to; at += 4) std::reverse(b.begin() + long(at), b.begin() + long(at) + 4);
  };
  flip(h, h + sp_header_size);
  flip(h + sp_header_size + size_t((nxy + 3) / 4 * 4), b.size());
  return b;
}

// Column matrix of 3 x 2 pixels, 4 x 2 rays, 5 weights, pixel 3 outside the support.
Matrix small_col() {
  return build(sp_group_col, 3, 2, 4, 2, {{{0, 1.f}, {5, 2.f}}, {{7, 0.5f}}, {}, {}, {{1, 3.f}}, {{2, 1.f}}},
               {1, 1, 1, 0, 1, 1}, {"nx\t3", "ny\t2", "# a comment line"});
}

// Bump matrix of 2 x 1 pixels, 3 x 2 rays: pixel 0 sees rays 0, 1 and 4,
// pixel 1 sees ray 5.
Matrix small_bump() {
  Matrix sp(sp_new("sp"));
  sp->group_type = sp_group_bump, sp->index_type = sp_index_uint4, sp->value_type = sp_value_float4;
  sp->nx = 2, sp->ny = 1, sp->nb = 3, sp->na = 2, sp->ncol_used = 2, sp->nwt = 4;
  EXPECT_EQ(sp_alloc(sp.get()), 1);
  sp->support[0] = sp->support[1] = 1;
  EXPECT_EQ(sp_fill_logical_group(sp.get()), 1);
  const uint8_t pairs[] = {2, 0, 1, 2, 0, 0, 1, 5};
  std::memcpy(sp->index, pairs, sizeof pairs);
  const int32_t len[] = {3, 1}, off[] = {0, 3};
  std::memcpy(sp->length, len, sizeof len), std::memcpy(sp->offset, off, sizeof off);
  const float v[] = {1, 2, 3, 4};
  std::memcpy(sp->value, v, sizeof v);
  EXPECT_EQ(sp_final(sp.get(), 0, 0), 1);
  return sp;
}

// Standard input read from a file for the duration of a scope.
struct StdinFrom {
  int saved;
  explicit StdinFrom(const fs::path& p) : saved(dup(0)) { EXPECT_NE(std::freopen(p.c_str(), "r", stdin), nullptr); }
  ~StdinFrom() {
    dup2(saved, 0);
    close(saved);
    clearerr(stdin);
  }
};

}  // namespace

TEST(WtfLayout, SmallMatrixByteByByte) {
  Matrix sp = build(sp_group_col, 5, 1, 2, 2, {{{0, 1.5f}, {3, 2.f}}, {}, {{1, 0.25f}}, {}, {{2, 4.f}}},
                    {1, 0, 1, 1, 1}, {"nx\t5", "ny\t1"});
  std::vector<uint8_t> want;
  std::string ascii = "version\t2044\nnx\t5\nny\t1\n\n";  // 24 bytes: 2 of padding, then the form feeds
  append(want, ascii.data(), ascii.size());
  append_all<uint8_t>(want, {0, 0, 0x0C, 0x0C});
  append_all<int32_t>(want, {1, 1, 0, 4, 4, 4});      // col, uint4, float4, nrow_used, ncol_used, nwt
  append_all<float>(want, {4.f, 0.25f, 7.75f});        // max_wt, min_wt, total
  append_all<int32_t>(want, {3, 0, 5, 1, 2, 2});       // max_index, min_index, nx, ny, nb, na
  want.resize(want.size() + 17 * 4);                   // reserved
  append_all<uint8_t>(want, {1, 0, 1, 1, 1, 0, 0, 0}); // support and 3 bytes of padding
  append_all<int32_t>(want, {2, 0, 1, 0, 1, 0, 2, 2, 3, 3, 0, 3, 1, 2});
  append_all<float>(want, {1.5f, 2.f, 0.25f, 4.f});
  std::vector<uint8_t> got = image_of(sp.get(), "layout.wtf");
  EXPECT_EQ(header_at(got), 28u);
  EXPECT_EQ(got, want);
}

TEST(WtfLayout, TextAndExtraLinesPadToAlignment) {
  Matrix sp = small_col();
  arg_free(sp->arg);
  sp->arg = nullptr;
  // 32 bytes of text + the 13-byte version line = 45: one zero byte, then the form feeds.
  std::string text = "# test text of thirty-two bytes\n";
  ASSERT_EQ(text.size(), 32u);
  std::vector<uint8_t> b = image_of(sp.get(), "text.wtf", nullptr, text.c_str());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 45), text + "version\t2044\n");
  EXPECT_EQ(b[45], 0);
  EXPECT_EQ(header_at(b), 48u);

  // Extra lines come before the matrix's own, each list closed by an empty line.
  const char* extra_lines[] = {"system\t3"};
  arg_list* extra = arg_create(extra_lines, 1, 0);
  const char* own_lines[] = {"nx\t3"};
  sp->arg = arg_create(own_lines, 1, 0);
  b = image_of(sp.get(), "extra.wtf", extra);
  arg_free(extra);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 29), "version\t2044\nsystem\t3\n\nnx\t3\n\n");
  EXPECT_EQ(header_at(b) % 4, 0u);
}

TEST(WtfRoundTrip, WriteReadWriteIsIdentical) {
  std::mt19937 rng(3);
  Groups g(12);
  for (auto& col : g)
    for (uint32_t i = 0; i < 35; ++i)
      if (rng() % 4 == 0) col.push_back({i, std::uniform_real_distribution<float>(0.01f, 1)(rng)});
  Matrix col = build(sp_group_col, 4, 3, 7, 5, g, {}, {"nx\t4", "ny\t3", "nb\t7", "na\t5"});
  Matrix row(sp_reverse_grouping_start(col.get(), 0));
  row->arg = arg_dup(col->arg);  // its own copy instead of col's

  for (const sp_matrix* sp : {col.get(), row.get()}) {
    SCOPED_TRACE(sp_group_name(sp->group_type));
    long before = live_blocks();
    std::vector<uint8_t> first = image_of(sp, "round.wtf");
    {
      Matrix back(sp_read_file(scratch("round.wtf").c_str(), nullptr, 0));
      ASSERT_TRUE(back);
      expect_same(back.get(), sp);
      EXPECT_EQ(back->bsize, int32_t(first.size()));
      ASSERT_NE(back->arg, nullptr);
      ASSERT_EQ(back->arg->nline, 5);  // the version line and the four sizes
      EXPECT_STREQ(back->arg->line[0], "version\t2044");
      EXPECT_STREQ(back->arg->line[4], "na\t5");
      // The read text already holds the version: no second version line.
      EXPECT_EQ(image_of(back.get(), "again.wtf"), first);
    }
    EXPECT_EQ(live_blocks(), before);
  }
}

TEST(WtfRead, SwapPrefixReadsTheOtherByteOrder) {
  Matrix sp = small_col();
  std::vector<uint8_t> b = image_of(sp.get(), "native.wtf");
  write_all(scratch("other.wtf"), swapped(b));
  std::string name = "swap" + scratch("other.wtf").string();
  Matrix back;
  std::string err = stderr_of([&] { back.reset(sp_read_file(name.c_str(), "mmapno", 0)); });
  ASSERT_TRUE(back) << err;
  EXPECT_NE(err.find("WARN sp,read "), std::string::npos);
  EXPECT_NE(err.find(": swapping words etc. in '" + scratch("other.wtf").string() + "'\n"), std::string::npos)
      << err;
  expect_same(back.get(), sp.get());

  // The same bytes read without the prefix are refused, not misread.
  Matrix wrong;
  err = stderr_of([&] { wrong.reset(sp_read_file(scratch("other.wtf").c_str(), nullptr, 0)); });
  EXPECT_FALSE(wrong);
  EXPECT_NE(err.find(": too short for support\n"), std::string::npos) << err;
}

// The block a read leaves in sp->buffer, byte for byte: the file with the
// newlines of its text turned into NULs; read with the swap prefix, the
// binary words after the header are in this machine's order while the
// header keeps the file's bytes (its swapped copy lives in the record).
// Groups of a few hundred entries so that the swap runs over long arrays.
TEST(WtfRead, BufferHoldsTheFileBytesInThisMachinesOrder) {
  std::mt19937 rng(7);
  auto groups = [&](int ngroup, uint32_t nindex) {
    Groups g(size_t(ngroup), std::vector<Entry>{});
    for (auto& one : g)
      for (uint32_t i = 0; i < nindex; i += 1 + rng() % 3) one.emplace_back(i, float(rng() % 1000) / 7.f);
    return g;
  };
  struct Case {
    const char* name;
    Matrix sp;
  };
  Case cases[] = {
      {"col", build(sp_group_col, 5, 3, 40, 9, groups(15, 360), {}, {"nx\t5", "# two\nlines"})},
      {"row", build(sp_group_row, 5, 3, 40, 9, groups(360, 15), {}, {"ny\t3"})},
      {"small col", small_col()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = image_of(c.sp.get(), "bytes.wtf");
    const size_t h = header_at(file);
    ASSERT_GT(h, 0u);
    std::vector<uint8_t> expect = file;
    for (size_t i = 0; i + 2 < h; ++i)
      if (expect[i] == '\n') expect[i] = 0;

    Matrix native(sp_read_file(scratch("bytes.wtf").c_str(), nullptr, 0));
    ASSERT_TRUE(native);
    ASSERT_EQ(size_t(native->bsize), expect.size());
    EXPECT_EQ(std::memcmp(native->buffer, expect.data(), expect.size()), 0);

    const std::vector<uint8_t> other = swapped(file);
    write_all(scratch("bytes_other.wtf"), other);
    Matrix back;
    const std::string name = "swap" + scratch("bytes_other.wtf").string();
    std::string err = stderr_of([&] { back.reset(sp_read_file(name.c_str(), nullptr, 0)); });
    ASSERT_TRUE(back) << err;
    std::vector<uint8_t> expect_other = expect;
    std::copy(other.begin() + long(h), other.begin() + long(h + sp_header_size), expect_other.begin() + long(h));
    ASSERT_EQ(size_t(back->bsize), expect_other.size());
    EXPECT_EQ(std::memcmp(back->buffer, expect_other.data(), expect_other.size()), 0);
    expect_same(back.get(), c.sp.get());
  }
}

// The whole-file read: exact bytes into a block large enough to be given
// huge pages (at an offset that is not page aligned), and the messages of a
// missing file and of a file shorter than the count asked for.
TEST(WtfRead, ReadBytesFillsTheBlockOrSaysWhatIsMissing) {
  const size_t n = (size_t(9) << 20) + 5;
  std::vector<uint8_t> file(n);
  std::mt19937 rng(3);
  for (auto& c : file) c = uint8_t(rng());
  write_all(scratch("bytes.bin"), file);
  std::vector<uint8_t> block(n + 8, 0xAB);
  ASSERT_EQ(sp_read_bytes(scratch("bytes.bin").c_str(), block.data() + 3, int64_t(n)), 1);
  EXPECT_EQ(std::memcmp(block.data() + 3, file.data(), n), 0);
  EXPECT_EQ(block[2], 0xAB);
  EXPECT_EQ(block[n + 3], 0xAB);

  std::string err = stderr_of([&] { EXPECT_EQ(sp_read_bytes(scratch("none.bin").c_str(), block.data(), 4), 0); });
  EXPECT_NE(err.find(": fopen '" + scratch("none.bin").string() + "'\n"), std::string::npos) << err;
  err = stderr_of([&] { EXPECT_EQ(sp_read_bytes(scratch("bytes.bin").c_str(), block.data(), int64_t(n) + 2), 0); });
  EXPECT_NE(err.find(": fread found " + std::to_string(n) + " bytes, not " + std::to_string(n + 2) + " at " +
                     std::to_string(n) + "\n"),
            std::string::npos)
      << err;
}

TEST(WtfRead, ReadsBumpImageWithItsOwnLogicalGroups) {
  Matrix sp = small_bump();
  EXPECT_EQ(sp->nrow_used, 4);
  std::vector<uint8_t> b = image_of(sp.get(), "bump.wtf");
  long before = live_blocks();
  {
    Matrix back(sp_read_file(scratch("bump.wtf").c_str(), nullptr, 0));
    ASSERT_TRUE(back);
    expect_same(back.get(), sp.get());
    ASSERT_NE(back->logical_group, nullptr);
    EXPECT_EQ(back->logical_group[0], 1);
    EXPECT_EQ(back->logical_group[1], 2);
  }
  EXPECT_EQ(live_blocks(), before);
}

TEST(WtfRead, ModesAndMissingFiles) {
  Matrix sp = small_col();
  image_of(sp.get(), "modes.wtf");
  write_all(scratch("empty.wtf"), {});
  std::string modes = scratch("modes.wtf").string(), missing = scratch("none.wtf").string();
  struct Case {
    std::string name;
    const char* mode;
    std::string fail;  // empty: success
  } cases[] = {
      {modes, "mmapok", ""},
      {modes, "mmapno", ""},
      {modes, "mmapyes", "mmap not implemented"},
      {modes, "mmapmaybe", "mmap type <mmapmaybe> not known"},
      {missing, nullptr, "fopen '" + missing + "'"},
      {scratch("empty.wtf").string(), nullptr, "bsize = sp_file_size"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.fail);
    long before = live_blocks();
    sp_matrix* got = nullptr;
    std::string err = stderr_of([&] { got = sp_read_file(c.name.c_str(), c.mode, 0); });
    EXPECT_EQ(got != nullptr, c.fail.empty()) << err;
    if (got) sp_free(got);
    if (!c.fail.empty()) {
      EXPECT_NE(err.find(": " + c.fail + "\n"), std::string::npos) << err;
    }
    EXPECT_EQ(live_blocks(), before);
  }
}

// Every damaged image is refused with its message, leaves no tracked block
// behind, and never reads past the image: each case runs through the file
// reader and through the in-memory reader on a heap copy of exactly the
// image's size (what a caller's byte array is).
TEST(WtfRead, DamagedInputsAreRefused) {
  const std::vector<uint8_t> col = [] {
    Matrix sp = small_col();
    return image_of(sp.get(), "good_col.wtf");
  }();
  const std::vector<uint8_t> row = [] {
    Matrix sp = small_col();
    Matrix t(sp_reverse_grouping_start(sp.get(), 0));
    t->arg = nullptr;  // shared with sp
    return image_of(t.get(), "good_row.wtf");
  }();
  const std::vector<uint8_t> bump = [] {
    Matrix sp = small_bump();
    return image_of(sp.get(), "good_bump.wtf");
  }();
  // Offsets in the column image: 6 support bytes + 2 padding, 6 groups, 5 weights.
  const size_t h = header_at(col), L = h + 128 + 8, O = L + 24, I = O + 24, V = I + 20;
  ASSERT_EQ(V + 20, col.size());
  const size_t hr = header_at(row), Ir = hr + 128 + 8 + 64;  // row: 8 groups
  const size_t hb = header_at(bump);
  const size_t Ib = hb + 128 + 4 + 16;  // bump: 2 support bytes + 2 padding, 2 groups

  using Edit = std::function<void(std::vector<uint8_t>&)>;
  auto set = [](size_t at, int32_t w) -> Edit { return [=](std::vector<uint8_t>& b) { set_word(b, at, w); }; };
  auto cut = [](size_t n) -> Edit { return [=](std::vector<uint8_t>& b) { b.resize(n); }; };
  auto text = [](const std::string& from, const std::string& to) -> Edit {
    return [=](std::vector<uint8_t>& b) {
      std::string s(b.begin(), b.end());
      s.replace(s.find(from), from.size(), to);
      b.assign(s.begin(), s.end());
    };
  };
  struct Case {
    const char* what;
    const std::vector<uint8_t>* image;
    Edit edit;
    std::string fail;  // empty: accepted with a warning
  } cases[] = {
      {"no form feed", &col, [](auto& b) { b.assign({'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2', '0', '4', '4', '\n'}); },
       "reached buffer end without finding a form-feed"},
      {"one form feed", &col, [&](auto& b) { b[h - 1] = 'x'; }, "need two form-feeds"},
      {"form feed at the end", &col, [&](auto& b) { b.resize(h - 1); }, "need two form-feeds"},
      {"misaligned header", &col,
       [&](auto& b) {
         std::vector<uint8_t> a{'v', 'e', 'r', 's', 'i', 'o', 'n', '\t', '2', '0', '4', '4', '\n', 'n', 'x', '\t', '3',
                                '\n', 0, 0, 0, 0x0C, 0x0C};  // 21 bytes, then the form feeds
         a.insert(a.end(), b.begin() + long(h), b.end());
         b = a;
       },
       "bug: not 4-byte aligned"},
      {"wrong version", &col, text("2044", "2043"), "different version, code=2044 file=2043"},
      {"no version", &col, text("version", "#ersion"), "version"},
      {"short header", &col, cut(h + 127), "too short for header"},
      {"short support", &col, cut(h + 128 + 5), "too short for support"},
      {"short length", &col, cut(L + 23), "too short for length"},
      {"short offset", &col, cut(O + 20), "too short for offset"},
      {"short index", &col, cut(I + 19), "too short for index"},
      {"short value", &col, cut(V + 19), "too short for value"},
      {"negative nx", &col, set(h + 44, -3), "too short for support"},
      {"negative nx and ny", &col, [&](auto& b) { set_word(b, h + 44, -3), set_word(b, h + 48, -2); },
       "too short for support"},
      {"nx*ny above 32 bits", &col, [&](auto& b) { set_word(b, h + 44, 65536), set_word(b, h + 48, 65536); },
       "too short for support"},
      {"row groups above 32 bits", &col,
       [&](auto& b) { set_word(b, h, 0), set_word(b, h + 52, 65536), set_word(b, h + 56, 32768); },
       "too short for length"},
      {"row groups times 4 above 32 bits", &col,
       [&](auto& b) { set_word(b, h, 0), set_word(b, h + 52, 32768), set_word(b, h + 56, 16384); },
       "too short for length"},
      {"negative nwt", &col, set(h + 20, -1), "too short for index"},
      {"nwt times 4 above 32 bits", &col, set(h + 20, 0x40000000), "too short for index"},
      {"bump pairs above 32 bits", &bump, set(hb + 16, 0x7fffffff), "too short for index"},
      {"bump negative ncol_used", &bump, set(hb + 16, -1), "too short for index"},
      {"bump nwt times 4 above 32 bits", &bump, set(hb + 20, 0x40000000), "too short for value"},
      {"bump negative nwt", &bump, set(hb + 20, -2), "too short for value"},
      {"index equal to nb*na", &col, set(I, 8), "index[0] = 8 outside 0..7"},
      {"index of 2^32-1", &col, set(I + 16, -1), "index[4] = 4294967295 outside 0..7"},
      {"row index equal to nx*ny", &row, set(Ir + 4, 6), "index[1] = 6 outside 0..5"},
      {"negative length", &col, set(L, -1), "length[0] = -1 negative"},
      {"offset out of step", &col, set(O + 4, 3), "length / offset inconsistent 1"},
      {"lengths beyond nwt", &col, set(h + 20, 4), "last length 1 inconsistent with 0"},
      {"unknown grouping", &col, set(h, 7), "group type 7 not known"},
      {"unknown index type", &col, set(h + 4, 3), "index type 3 not known"},
      {"zero image size", &col, set(h + 44, 0), "bad size nx=0 ny=2 nb=4 na=2"},
      {"bump support count", &bump, set(hb + 16, 1), "bug ig ncol"},
      {"bump run leaving the sinogram", &bump, [&](auto& b) { b[Ib + 3] = 250; },
       "bump runs of pixel 0 leave the sinogram"},
      {"bump runs short of the weights", &bump, [&](auto& b) { b[Ib] = 1; },
       "bump runs of pixel 0 hold 2 weights, not 3"},
      {"eight extra bytes", &col, [](auto& b) { b.resize(b.size() + 8); }, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = *c.image;
    c.edit(b);
    const std::string expect = c.fail.empty() ? "bsize = " + std::to_string(b.size()) + " - possible bug" : c.fail;

    // Through a file.
    write_all(scratch("damaged.wtf"), b);
    long before = live_blocks();
    sp_matrix* sp = nullptr;
    std::string err = stderr_of([&] { sp = sp_read_file(scratch("damaged.wtf").c_str(), nullptr, 0); });
    EXPECT_EQ(sp != nullptr, c.fail.empty()) << err;
    EXPECT_NE(err.find(": " + expect + "\n"), std::string::npos) << err;
    if (sp) sp_free(sp);
    EXPECT_EQ(live_blocks(), before);

    // In memory, on exactly the image's bytes.
    std::unique_ptr<uint8_t[]> mem(new uint8_t[b.size() ? b.size() : 1]);
    std::memcpy(mem.get(), b.data(), b.size());
    sp_matrix view{};
    int ok = 0;
    err = stderr_of([&] {
      ok = sp_buffer_nl_nul_ff(mem.get(), int64_t(b.size())) &&
           sp_fill_from_buffer(&view, mem.get(), int64_t(b.size()), 0, 1, 0);
    });
    EXPECT_EQ(ok, c.fail.empty() ? 1 : 0) << err;
    EXPECT_NE(err.find(": " + expect + "\n"), std::string::npos) << err;
    if (!ok) {
      EXPECT_EQ(header(&view), std::vector<uint8_t>(sp_header_size, 0));
      EXPECT_EQ(view.arg, nullptr);
    }
    EXPECT_EQ(sp_free_mem(&view, sp_borrowed), 1);
    EXPECT_EQ(live_blocks(), before);
  }
}

// Images made of nothing but a header whose counts multiply beyond 64 bits
// once scaled to bytes (2^31-1 squared, times 4). Each must be refused by
// its size check in both byte orders, through a file and in memory, before
// any array is pointed at or swapped.
TEST(WtfRead, HugeHeaderCountsInEitherByteOrder) {
  constexpr int32_t big = INT32_MAX;
  struct Case {
    const char* what;
    int32_t group, ncol_used, nwt, nx, ny, nb, na;
    std::string fail;
  } cases[] = {
      {"row groups (2^31-1)^2", sp_group_row, 0, 0, 1, 1, big, big, "too short for length"},
      {"bump pairs (2^31-1)^2", sp_group_bump, big, 0, 1, 1, 1, big, "too short for index"},
      {"weights 2^31-1", sp_group_col, 1, big, 1, 1, 1, 1, "too short for index"},
      {"support (2^31-1)^2", sp_group_col, 1, 0, big, big, 1, 1, "too short for support"},
  };
  auto bswap = [](int32_t w) { return int32_t(__builtin_bswap32(uint32_t(w))); };
  for (auto& c : cases)
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (other ? ", other byte order" : ""));
      std::vector<uint8_t> b;
      const std::string text = "version\t2044\n";
      append(b, text.data(), text.size());
      b.push_back(0);  // 13 text bytes, one zero and two form feeds: the header starts 4-aligned
      b.push_back(0x0C), b.push_back(0x0C);
      const int32_t h[15] = {c.group, sp_index_uint4, sp_value_float4, 0, c.ncol_used, c.nwt, 0, 0, 0,
                             0,       0,              c.nx,            c.ny, c.nb,     c.na};
      for (int32_t w : h) append_all<int32_t>(b, {other ? bswap(w) : w});
      b.resize(b.size() + 17 * 4 + 4 + 8, 0);  // reserved words, one support byte + padding, one group
      b[b.size() - 12] = 1;

      write_all(scratch("huge.wtf"), b);
      const std::string name = (other ? "swap" : "") + scratch("huge.wtf").string();
      long before = live_blocks();
      sp_matrix* sp = nullptr;
      std::string err = stderr_of([&] { sp = sp_read_file(name.c_str(), nullptr, 0); });
      EXPECT_EQ(sp, nullptr);
      EXPECT_NE(err.find(": " + c.fail + "\n"), std::string::npos) << err;
      if (sp) sp_free(sp);

      sp_matrix view{};
      int ok = 1;
      err = stderr_of([&] {
        ok = sp_buffer_nl_nul_ff(b.data(), int64_t(b.size())) &&
             sp_fill_from_buffer(&view, b.data(), int64_t(b.size()), other, 1, 0);
      });
      EXPECT_EQ(ok, 0);
      EXPECT_NE(err.find(": " + c.fail + "\n"), std::string::npos) << err;
      EXPECT_EQ(view.length, nullptr);
      EXPECT_EQ(live_blocks(), before);
    }
}

TEST(WtfRead, ViewOfCallerBuffer) {
  // A caller's buffer as a matrix-buffer maker leaves it: a fixed comment
  // line and no version, read without the text.
  Matrix sp = small_col();
  std::vector<uint8_t> b = image_of(sp.get(), "view.wtf");
  const size_t h = header_at(b);
  std::vector<uint8_t> buf(24, 0);
  std::memcpy(buf.data(), "# from sp_buff_fill", 19);
  buf[22] = buf[23] = 0x0C;
  buf.insert(buf.end(), b.begin() + long(h), b.end());

  long before = live_blocks();
  sp_matrix view{};
  ASSERT_EQ(sp_fill_from_buffer(&view, buf.data(), int64_t(buf.size()), 0, 0, 0), 1);
  EXPECT_EQ(view.arg, nullptr);
  EXPECT_EQ(view.buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(view.length), buf.data() + 24 + 128 + 8);
  expect_same(&view, sp.get());
  ASSERT_EQ(sp_free_mem(&view, sp_borrowed), 1);
  EXPECT_EQ(live_blocks(), before);

  // The arrays are used in place as 4-byte words: the bytes must be aligned.
  std::vector<uint8_t> shifted(buf.size() + 1);
  std::memcpy(shifted.data() + 1, buf.data(), buf.size());
  std::string err = stderr_of([&] {
    EXPECT_EQ(sp_fill_from_buffer(&view, shifted.data() + 1, int64_t(buf.size()), 0, 0, 0), 0);
  });
  EXPECT_NE(err.find(": buffer not 4-byte aligned\n"), std::string::npos) << err;
}

TEST(WtfWrite, OverwriteQuestion) {
  Matrix sp = small_col();
  const fs::path p = scratch("asked.wtf");
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  const std::string prompt = "File '" + p.string() + "' exists!  Overwrite? [y|n] ";
  struct Case {
    const char* answer;
    int status;
    bool replaced;
    const char* message;
  } cases[] = {
      {"n\n", 1, false, "WARN sp,write"},
      {"yes please\n", 1, true, nullptr},
      {"", 0, false, "IO Problem?"},  // no answer at all, as in batch runs
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.answer);
    write_all(p, old);
    write_all(scratch("answer"), std::vector<uint8_t>(c.answer, c.answer + std::strlen(c.answer)));
    int ok = -1;
    std::string err;
    {
      StdinFrom in(scratch("answer"));
      err = stderr_of([&] { ok = sp_write_file(p.c_str(), sp.get(), nullptr, nullptr, 0); });
    }
    EXPECT_EQ(ok, c.status);
    EXPECT_EQ(err.substr(0, prompt.size()), prompt);
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(read_all(p) != old, c.replaced);
  }
  std::string err = stderr_of([&] { EXPECT_EQ(sp_write_file("/nonexistent-dir/x.wtf", sp.get(), nullptr, nullptr, 0), 0); });
  EXPECT_NE(err.find(": fopen '/nonexistent-dir/x.wtf'\n"), std::string::npos) << err;
}

TEST(WtfWrite, OnlyUint4Float4IsWritten) {
  Matrix sp = small_col();
  sp->index_type = sp_index_uint2;
  fs::remove(scratch("uint2.wtf"));
  int ok = 1;
  std::string err = stderr_of([&] { ok = sp_write_file(scratch("uint2.wtf").c_str(), sp.get(), nullptr, nullptr, 0); });
  sp->index_type = sp_index_uint4;
  EXPECT_EQ(ok, 0);
  EXPECT_NE(err.find(": bug: need to consider alignment\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": sp_write " + scratch("uint2.wtf").string() + "\n"), std::string::npos) << err;
}

// The image does not depend on where the stream stands: after other output
// in a file, into a pipe (no position at all) and into /dev/null (whose
// position does not grow) it is the same bytes, padded from its own start.
TEST(WtfWrite, AnyStreamGetsTheSameImage) {
  Matrix sp = small_col();
  const std::vector<uint8_t> want = image_of(sp.get(), "plain.wtf");

  // After five bytes of other output.
  {
    std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(scratch("after.wtf").c_str(), "wb"), std::fclose);
    ASSERT_TRUE(fp);
    std::fputs("lead\n", fp.get());
    EXPECT_EQ(sp_write(fp.get(), sp.get(), nullptr, nullptr, 0), 1);
  }
  std::vector<uint8_t> got = read_all(scratch("after.wtf"));
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 5, got.end()), want);

  // Into a pipe, read back on the other end (the image fits the pipe's buffer).
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    std::unique_ptr<FILE, int (*)(FILE*)> fp(fdopen(fds[1], "wb"), std::fclose);
    ASSERT_TRUE(fp);
    std::fputs("lead\n", fp.get());
    std::string err = stderr_of([&] { EXPECT_EQ(sp_write(fp.get(), sp.get(), nullptr, nullptr, 0), 1); });
    EXPECT_EQ(err, "");
  }
  got.clear();
  uint8_t chunk[512];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
  close(fds[0]);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 5, got.end()), want);

  // Into /dev/null after buffered output: the stream's position counts the
  // buffered bytes, then falls back to 0 when the text part is flushed.
  {
    std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen("/dev/null", "wb"), std::fclose);
    ASSERT_TRUE(fp);
    std::fputs("some output before the matrix\n", fp.get());
    std::string err = stderr_of([&] { EXPECT_EQ(sp_write(fp.get(), sp.get(), nullptr, nullptr, 0), 1); });
    EXPECT_EQ(err, "");
  }
}

TEST(WtfWrite, PadCountsMustNotBeNegative) {
  for (int n = 0; n < 8; ++n) {
    std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(scratch("pad").c_str(), "wb"), std::fclose);
    ASSERT_TRUE(fp);
    EXPECT_EQ(sp_write_pad(fp.get(), n, 0), 1);
    fp.reset();
    EXPECT_EQ(read_all(scratch("pad")), std::vector<uint8_t>(size_t((4 - n % 4) % 4), 0)) << n;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(scratch("pad").c_str(), "wb"), std::fclose);
  std::string err = stderr_of([&] { EXPECT_EQ(sp_write_pad(fp.get(), -5, 0), 0); });
  EXPECT_NE(err.find(": negative byte count -5\n"), std::string::npos) << err;
  fp.reset();
  EXPECT_TRUE(read_all(scratch("pad")).empty());
}
