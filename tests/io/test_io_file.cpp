// File names: the suffix table, frame offsets, temporary names, failures;
// the file tests and the sample type sizes.
#include "io_fixture.h"

using namespace iot;

namespace {

class IoFile : public IoTest {};

// Suffixes must match whole and in the same case: "N" and "S" are accepted, "FLD" and "fl" are
// not.
TEST_F(IoFile, SuffixesMapExactlyAndInTableOrder) {
  const struct {
    const char* suffix;
    int type;
  } cases[] = {{"fld", 1}, {"gif", 2}, {"mat", 3}, {"img", 4}, {"suv", 4}, {"scn", 4}, {"smo", 4},
               {"atn", 4}, {"nrm", 4}, {"a", 4},   {"i", 4},   {"n", 4},   {"N", 4},   {"s", 4},
               {"S", 4},   {"v", 4},   {"pgm", 5}, {"ppm", 6}, {"raw", 7}, {"tif", 8}, {"tiff", 8}};
  // Several suffixes share code 4, and both "tif" and "tiff" give 8.
  for (auto& c : cases) EXPECT_EQ(io_type_suffix(c.suffix), c.type) << c.suffix;

  // A suffix in the wrong case, a prefix, a longer name, an empty suffix and an unlisted letter
  // must each fail with status 0.
  for (const char* bad : {"FLD", "fl", "tiff2", "", "b"}) {
    Out r = run([&] { return io_type_suffix(bad); });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.err, "FAIL", "io,type", std::string("Unknown file suffix ") + bad)) << r.err;
  }
  // A null suffix gets its own FAIL text instead of the unknown-suffix message.
  Out r = run([] { return io_type_suffix(nullptr); });
  EXPECT_TRUE(has_line(r.err, "FAIL", "io,type", "null suffix")) << r.err;
}

TEST_F(IoFile, SuffixHelpText) {
  Out r = run([] {
    io_type_suffix_help();
    return 1;
  });
  // The help lists "tif" before "raw" even though its type code is higher, so this order does not
  // follow the codes.
  EXPECT_EQ(r.out,
            "Velmar file format suffixes:\n\tSuffix\ttype\n\tfld\tavs\n\tgif\tgif\n\tmat\tmatlab\n\tpgm\tpgm\n"
            "\tppm\tppm\n\ttif\ttif\n\traw\traw\n\timg\tctipet6\n\tsuv\tctipet6\n\tscn\tctipet6\n\tsmo\tctipet6\n"
            "\tatn\tctipet6\n\tnrm\tctipet6\n\ta\tctipet7\n\ti\tctipet7\n\tn\tctipet7\n\tN\tctipet7\n"
            "\ts\tctipet7\n\tS\tctipet7\n\tv\tctipet7\n");
}

TEST_F(IoFile, ParsesNamesOffsetsAndTemporaryNames) {
  const struct {
    const char* in;
    const char* override_suffix;
    const char* name;
    const char* suffix;
    // has_offset is 1 whenever a number with '+' or '-' follows the suffix, "+0" included. "t7",
    // "out/t123" and "t.fld" are marked temporary; the first two get suffix "fld" and ignore any
    // override.
    int type, offset, has_offset, temporary;
  } cases[] = {
      {"image.fld", nullptr, "image.fld", "fld", 1, 0, 0, 0},
      {"scan.a", nullptr, "scan.a", "a", 4, 0, 0, 0},
      {"scan.tiff", nullptr, "scan.tiff", "tiff", 8, 0, 0, 0},
      {"scan.tif", nullptr, "scan.tif", "tif", 8, 0, 0, 0},
      {"data.fld+12", nullptr, "data.fld", "fld", 1, 12, 1, 0},
      {"slab.fld-2", nullptr, "slab.fld", "fld", 1, -2, 1, 0},
      {"dir.v2/slab.pgm+0", nullptr, "dir.v2/slab.pgm", "pgm", 5, 0, 1, 0},
      {"t7", nullptr, "t7", "fld", 1, 0, 0, 1},
      {"out/t123", "pgm", "out/t123", "fld", 1, 0, 0, 1},  // an override does not apply
      {"t.fld", nullptr, "t.fld", "fld", 1, 0, 0, 1},
      {"mask.dat", "pgm", "mask.dat", "dat", 5, 0, 0, 0},
      {"a.b.raw", nullptr, "a.b.raw", "raw", 7, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.in);
    Out r;
    io_fileinfo* fn = nullptr;
    // fn is assigned inside the lambda, so the parse result can still be read after run returns.
    r = run([&] { return (fn = io_file_parse(c.in, c.override_suffix, 1)) != nullptr; });
    ASSERT_NE(fn, nullptr) << r.err;
    EXPECT_STREQ(fn->name, c.name);
    EXPECT_STREQ(fn->suffix, c.suffix);
    EXPECT_EQ(fn->suffix_type, c.type);
    EXPECT_EQ(fn->offset, c.offset);
    EXPECT_EQ(fn->has_offset, c.has_offset);
    EXPECT_EQ(fn->temporary, c.temporary);
    // The Note must appear exactly when an offset was given, "+0" included.
    EXPECT_EQ(has_line(r.out, "Note", "io,type", "Extracted offset = " + std::to_string(c.offset)),
              c.has_offset == 1)
        << r.out;
    // Each successful parse gives a record that must be freed, and freeing it returns 1.
    EXPECT_EQ(io_fileinfo_free(fn), 1);
  }
}

TEST_F(IoFile, RefusesBadNames) {
  const struct {
    const char* in;
    const char* override_suffix;
    const char* msg;
  } cases[] = {
      {"ab", nullptr, "Filename ab too short"},
      {"7", nullptr, "Filename 7 too short"},
      {"data7", nullptr, "Filename problem data7"},
      {"a-b7", nullptr, "Suffix problem a-b7"},
      {".fld", nullptr, "file name <.fld> has no suffix"},
      {"noext", nullptr, "file name <noext> has no suffix"},
      {"+12", nullptr, "file name <> has no suffix"},
      {"image.FLD", nullptr, "Unknown file suffix FLD"},
      {"image.fld", "xyz", "Unknown file suffix xyz"},
      {"big.fld+99999999999", nullptr, "Offset out of range big.fld+99999999999"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.in);
    // A non-null placeholder, so the null check below proves the parse really returned null.
    io_fileinfo* fn = reinterpret_cast<io_fileinfo*>(1);
    Out r = run([&] { return (fn = io_file_parse(c.in, c.override_suffix, 0)) != nullptr; });
    EXPECT_EQ(fn, nullptr);
    // "data7" ends in a digit without being a temporary name, and "+12" leaves an empty name in
    // front of the offset.
    EXPECT_EQ(first_fail(r.err), c.msg) << r.err;
  }
  // A suffix failure also logs the failing statement as a second FAIL line.
  Out r = run([] { return io_file_parse("image.FLD", nullptr, 0) != nullptr; });
  EXPECT_TRUE(has_line(r.err, "FAIL", "io,type", "fn->suffix_type = (Itype) io_type_suffix")) << r.err;

  // One character over the limit, before the suffix is even added, so the name must be refused.
  const std::string very_long(io_name_max + 1, 'x');
  r = run([&] { return io_file_parse((very_long + ".fld").c_str(), nullptr, 0) != nullptr; });
  EXPECT_EQ(r.status, 0);
}

TEST_F(IoFile, ExistenceAndWritabilityLeaveFilesAlone) {
  // write returns the full path of the file it created.
  const std::string p = write("exist/kept.fld", "contents stay");
  EXPECT_EQ(io_file_exist(p.c_str()), 1);
  EXPECT_EQ(io_file_exist(path("exist/none.fld").c_str()), 0);
  EXPECT_EQ(io_file_exist(nullptr), 0);

  // With flag 1, an existing file gives a warning but the call still returns 1, and the file's
  // contents must not change.
  Out r = run([&] { return io_file_overwritable(p.c_str(), 1); });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has_line(r.err, "WARN", "io,debug", "file " + p + " exists")) << r.err;
  EXPECT_EQ(slurp(p), "contents stay");

  const std::string fresh = path("exist/fresh.wtf");
  r = run([&] { return io_file_overwritable(fresh.c_str(), 1); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "the test must not leave a file behind";
  // A path below a regular file cannot be created there, so the answer is 0.
  EXPECT_EQ(io_file_overwritable((p + "/x.wtf").c_str(), 0), 0);
}

TEST_F(IoFile, SampleTypeSizes) {
  const struct {
    const char* name;
    int size;
  } cases[] = {{"byte", 1},  {"short", 2},    {"short_le", 2}, {"short_be", 2}, {"short_sun", 2}, {"int", 4},
               {"float", 4}, {"float_le", 4}, {"float_be", 4}, {"double", 8},   {"ushort", 0},    {"integer", 0},
               {"Float", 0}, {"", 0}};
  // Names are case-sensitive. Unknown names, "ushort" among them, give size 0 instead of failing.
  for (auto& c : cases) EXPECT_EQ(io_datatype_size(c.name), c.size) << c.name;
  // Null is treated like an unknown name.
  EXPECT_EQ(io_datatype_size(nullptr), 0);
}

}  // namespace
