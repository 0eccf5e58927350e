// Argument-pair text: the four constructors, key matching, the missing-key
// policies, the found table, printing and copying.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arg/arg.h"
#include "common/tmpdir.h"
#include "io/univ/io_mem.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// Every list freed by a test must report success from arg_free.
struct ArgDeleter {
  void operator()(arg_list* ap) const { EXPECT_EQ(arg_free(ap), 1); }
};
using List = std::unique_ptr<arg_list, ArgDeleter>;

// Builds a list with chat 0 from borrowed C strings; arg_create copies them (see
// CreateCopiesTheStrings).
List make(const std::vector<const char*>& lines) {
  return List(arg_create(lines.data(), static_cast<int>(lines.size()), 0));
}

// Copies the nline stored strings as they are, including any newline the list keeps at a line's
// end.
std::vector<std::string> lines_of(const arg_list* ap) {
  std::vector<std::string> v;
  for (int i = 0; i < ap->nline; ++i) v.emplace_back(ap->line[i]);
  return v;
}

// Files live in a directory of this run, removed when the tests end.
std::string temp_name(const std::string& tag) { return testing_util::run_tmpdir("arg_test_") + "/arg_" + tag + ".txt"; }

// Writes in binary mode so NULs, form feeds and newlines reach the file unchanged.
std::string temp_file(const std::string& tag, const std::string& content) {
  const std::string name = temp_name(tag);
  std::ofstream(name, std::ios::binary) << content;
  return name;
}

// stderr of one call, with the line numbers taken out ("FAIL sp,arg: ...").
template <class F>
std::string errors_of(F f) {
  // Each line that has ": " is cut from its last blank before the colon up to the colon. "FAIL
  // sp,arg 123: x" becomes "FAIL sp,arg: x". Lines without ": " are copied whole.
  testing::internal::CaptureStderr();
  f();
  std::string err = testing::internal::GetCapturedStderr(), out;
  for (size_t i = 0; i < err.size();) {
    size_t colon = err.find(": ", i), nl = err.find('\n', i);
    if (colon != std::string::npos && colon < nl) {
      size_t sp = err.rfind(' ', colon);
      out += err.substr(i, sp - i) + err.substr(colon, nl - colon + 1);
    } else {
      out += err.substr(i, nl - i + 1);
    }
    // A last line with no newline ends the loop; its substr calls take the rest of the text.
    i = nl == std::string::npos ? err.size() : nl + 1;
  }
  return out;
}

// Every test gives back every block it took from the tracked allocator.
class Arg : public testing::Test {
 protected:
  // Records the tracked allocator's live block count. TearDown runs after the test body's lists
  // are destroyed, so any block still live then was leaked.
  void SetUp() override { live_ = io_mem_get_stats().live; }
  void TearDown() override { EXPECT_EQ(io_mem_get_stats().live, live_) << "blocks leaked"; }
  long live_ = 0;
};

TEST_F(Arg, KeyMustBeFollowedByABlankAndCommentsNeverMatch) {
  // The list holds a comment that names nx, a tab-separated ny, and a second nx line.
  List ap = make({"nxy 5", "# nx is the image width", "nx 128", "ny\t64", "nx 7"});
  int v = 0;
  ASSERT_EQ(arg_get_int(&v, "nx", ap.get(), 0, 0), 1);
  // The first matching line wins: 128, not the later 7.
  EXPECT_EQ(v, 128);
  ASSERT_EQ(arg_get_int(&v, "ny", ap.get(), 0, 0), 1);
  EXPECT_EQ(v, 64);
  ASSERT_EQ(arg_get_int(&v, "nxy", ap.get(), 0, 0), 1);
  EXPECT_EQ(v, 5);
  // The returned pointer is the stored line itself, not a copy.
  EXPECT_EQ(arg_get_line("nx", ap.get()), ap->line[2]);
  EXPECT_EQ(arg_get_line("#", ap.get()), nullptr);
  // "#" matches nothing because comment lines are skipped. "n" matches nothing because a key must
  // be followed by a blank or tab.
  EXPECT_EQ(arg_get_line("n", ap.get()), nullptr);
}

TEST_F(Arg, TheKeyAloneHasNoValueAndCountsAsMissing) {
  List ap = make({"nx", "scale 2"});
  int v = 3;
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_line("nx", ap.get()), nullptr); }), "FAIL sp,arg: no value in line nx\n");
  // Mode 1 still prints the no-value failure, but returns 1 and stores the default 9.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_int(&v, "nx", ap.get(), 9, 1), 1); }), "FAIL sp,arg: no value in line nx\n");
  EXPECT_EQ(v, 9);
  // Mode 0 adds "not found", returns 0 and leaves v at 9.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_int(&v, "nx", ap.get(), 1, 0), 0); }),
            "FAIL sp,arg: no value in line nx\nFAIL sp,arg: key <nx> not found\n");
  EXPECT_EQ(v, 9);
  // Read from a file, the key alone still carries its newline.
  List fp(arg_read_file(temp_file("alone", "nx\n").c_str(), 0));
  ASSERT_TRUE(fp);
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_line("nx", fp.get()), nullptr); }), "FAIL sp,arg: no value in line nx\n");
}

TEST_F(Arg, MissingKeyPolicies) {
  List ap = make({"other 1"});
  struct Case {
    int mode;
    bool ok;
    std::string err_int, err_double, err_string;
  } cases[] = {
      {1, true, "", "", ""},
      {2, true, "WARN sp,arg: For ny using default 64\n", "WARN sp,arg: For ny using default 0.25\n",
       "WARN sp,arg: For ny using default <abc>\n"},
      {0, false, "FAIL sp,arg: key <ny> not found\n", "FAIL sp,arg: key <ny> not found\n",
       "FAIL sp,arg: key <ny> not found\n"},
      {-1, false, "FAIL sp,arg: key <ny> not found\n", "FAIL sp,arg: key <ny> not found\n",
       "FAIL sp,arg: key <ny> not found\n"},
  };
  for (const Case& c : cases) {
    int i = -1;
    double d = -1;
    char s[8] = "zz";
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_int(&i, "ny", ap.get(), 64, c.mode), c.ok); }), c.err_int);
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_double(&d, "ny", ap.get(), 0.25, c.mode), c.ok); }), c.err_double);
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_string(s, "ny", ap.get(), "abc", c.mode), c.ok); }), c.err_string);
    // On failure the outputs keep the sentinels -1, -1 and "zz".
    EXPECT_EQ(i, c.ok ? 64 : -1) << c.mode;
    EXPECT_EQ(d, c.ok ? 0.25 : -1) << c.mode;
    EXPECT_STREQ(s, c.ok ? "abc" : "zz") << c.mode;
  }
}

TEST_F(Arg, ValuesThatDoNotConvert) {
  List ap = make({"nx abc", "dx 1.5e", "dy x", "name ", "big 99999999999", "bad nan", "inf -inf", "neg -12",
                  "dr  \t 2.5e-3 trailing", "file  a.fld  rest"});
  int i = 7;
  double d = 7;
  char s[8] = "zz";
  // Each conversion below fails. The int cases are non-digits and a value too large for int. The
  // double cases are "x", nan and -inf. The string case is a key followed only by a blank. The
  // FAIL texts bracket the line differently for doubles.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_int(&i, "nx", ap.get(), 0, 1), 0); }), "FAIL sp,arg: no int in <nx abc>\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_int(&i, "big", ap.get(), 0, 1), 0); }),
            "FAIL sp,arg: no int in <big 99999999999>\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_double(&d, "dy", ap.get(), 0, 1), 0); }),
            "FAIL sp,arg: no double in 'dy x'\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_double(&d, "bad", ap.get(), 0, 1), 0); }),
            "FAIL sp,arg: no double in 'bad nan'\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_double(&d, "inf", ap.get(), 0, 1), 0); }),
            "FAIL sp,arg: no double in 'inf -inf'\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_string(s, "name", ap.get(), "d", 1), 0); }),
            "FAIL sp,arg: no string in <name >\n");
  // A failed conversion leaves every destination untouched.
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 7);
  EXPECT_STREQ(s, "zz");
  // What the conversions do accept: a leading number, blanks first.
  ASSERT_EQ(arg_get_double(&d, "dx", ap.get(), 0, 0), 1);
  EXPECT_EQ(d, 1.5);
  ASSERT_EQ(arg_get_int(&i, "neg", ap.get(), 0, 0), 1);
  EXPECT_EQ(i, -12);
  ASSERT_EQ(arg_get_double(&d, "dr", ap.get(), 0, 0), 1);
  EXPECT_EQ(d, 2.5e-3);
  ASSERT_EQ(arg_get_string(s, "file", ap.get(), "", 0), 1);
  EXPECT_STREQ(s, "a.fld");
}

TEST_F(Arg, StringsNeverOverrunTheirDestination) {
  List ap = make({"name abcdefgh"});
  char s[8] = "zz";
  // An 8-character value does not fit the 8-byte s, whether it comes from the line or from the
  // default; both calls fail and s stays "zz". It fits in 9 bytes.
  EXPECT_THAT(errors_of([&] { EXPECT_EQ(arg_get_string(s, "name", ap.get(), "", 0), 0); }), HasSubstr("FAIL sp,arg"));
  EXPECT_THAT(errors_of([&] { EXPECT_EQ(arg_get_string(s, "none", ap.get(), "abcdefgh", 1), 0); }),
              HasSubstr("FAIL sp,arg"));
  EXPECT_STREQ(s, "zz");
  char t[9];
  ASSERT_EQ(arg_get_string(t, "name", ap.get(), "", 0), 1);
  EXPECT_STREQ(t, "abcdefgh");
}

TEST_F(Arg, SeveralDoubles) {
  List ap = make({"stretch 1.5", "offs 1 -2 3.5e1 4 5", "gap 1 x"});
  double v[5] = {9, 9, 9, 9, 9};
  // The count must be met: one value, or a non-number in second place, fails a request for 2.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_doubles(v, "stretch", ap.get(), 2, 0), 0); }),
            "FAIL sp,arg: not 2 doubles in <stretch 1.5>\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_doubles(v, "gap", ap.get(), 2, 0), 0); }),
            "FAIL sp,arg: not 2 doubles in <gap 1 x>\n");
  EXPECT_EQ(v[0], 9);  // nothing stored on failure
  // For doubles, mode 1 on an absent key is silent and mode 2 prints a FAIL. Both return 0, unlike
  // the single-value getters, whose mode 2 warns and succeeds.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_doubles(v, "absent", ap.get(), 2, 1), 0); }), "");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_doubles(v, "absent", ap.get(), 2, 2), 0); }),
            "FAIL sp,arg: key <absent> not found\n");
  // Only counts from 1 to 5 are handled; 0 and 6 fail with "not implemented".
  for (int n : {0, 6})
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_get_doubles(v, "offs", ap.get(), n, 0), 0); }),
              "FAIL sp,arg: ndouble " + std::to_string(n) + " not implemented\n");
  ASSERT_EQ(arg_get_doubles(v, "offs", ap.get(), 5, 0), 1);
  EXPECT_THAT(v, testing::ElementsAre(1, -2, 35, 4, 5));
  // Reading one value writes only v[0]; v[1] keeps the -2 from the five-value read.
  ASSERT_EQ(arg_get_doubles(v, "stretch", ap.get(), 1, 0), 1);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2);
}

TEST_F(Arg, ImageAndSinogramSizes) {
  struct Case {
    std::vector<const char*> lines;
    int mode;
    bool with_ny;
    bool ok;
    int nx, ny, nb, na;
    std::string err;
  } cases[] = {
      {{"nx 10"}, 0, true, true, 10, 10, 10, 10, ""},
      {{"nx 10", "ny 20"}, 0, true, true, 10, 20, 10, 20, ""},
      {{"nx 10", "ny 20", "nb 30", "na 40"}, -1, true, true, 10, 20, 30, 40, ""},
      {{"nx 10", "nb 30", "na 40"}, -1, true, true, 10, 10, 30, 40, ""},
      {{"nx 10", "ny 20", "na 40"}, -1, true, false, 0, 0, 0, 0,
       "FAIL sp,arg: key <nb> not found\nFAIL sp,arg: get nb\n"},
      {{"nx 10", "ny 20", "nb 30"}, 0, false, false, 0, 0, 0, 0,
       "FAIL sp,arg: key <na> not found\nFAIL sp,arg: get na\n"},
      {{"ny 20"}, 0, true, false, 0, 0, 0, 0, "FAIL sp,arg: key <nx> not found\nFAIL sp,arg: get nx\n"},
      {{"nx 10", "ny x"}, 0, true, false, 0, 0, 0, 0, "FAIL sp,arg: no int in <ny x>\nFAIL sp,arg: get ny\n"},
  };
  for (const Case& c : cases) {
    List ap = make(c.lines);
    int nx = 0, ny = 0, nb = 0, na = 0;
    EXPECT_EQ(errors_of([&] {
                EXPECT_EQ(arg_get_nxyba(&nx, c.with_ny ? &ny : nullptr, &nb, &na, ap.get(), c.mode), c.ok);
              }),
              c.err)
        << c.lines.size();
    // Outputs are checked only on success.
    if (!c.ok) continue;
    EXPECT_EQ(nx, c.nx);
    if (c.with_ny) {
      EXPECT_EQ(ny, c.ny);
    }
    EXPECT_EQ(nb, c.nb);
    EXPECT_EQ(na, c.na);
  }
}

TEST_F(Arg, FoundTableReportsTheLinesNobodyAskedFor) {
  List ap = make({"nx 4", "orbit 360", "# a comment", "ny 5", "", "dx 1"});
  // "reset" clears the table of lines read. Each getter call marks the line it reads.
  ASSERT_EQ(arg_master(ap.get(), "reset", 0), 1);
  int v;
  ASSERT_EQ(arg_get_int(&v, "nx", ap.get(), 0, 0), 1);
  ASSERT_EQ(arg_get_int(&v, "ny", ap.get(), 0, 0), 1);
  // "extra" warns about each unread line but skips the comment and the empty line. It then fails
  // once for the lot.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_master(ap.get(), "extra", 0), 0); }),
            "WARN sp,arg: unknown: line[1] = orbit 360\n"
            "WARN sp,arg: unknown: line[5] = dx 1\n"
            "FAIL sp,arg: extra argument(s), see above\n");
  ASSERT_EQ(arg_master(ap.get(), "found", 1), 1);
  ASSERT_EQ(arg_master(ap.get(), "found", 5), 1);
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_master(ap.get(), "extra", 0), 1); }), "");
  ASSERT_EQ(arg_master(ap.get(), "reset", 0), 1);
  EXPECT_THAT(errors_of([&] { EXPECT_EQ(arg_master(ap.get(), "extra", 0), 0); }), HasSubstr("line[0] = nx 4"));
  // An index beyond the table fails. A null command or an unknown one is ignored and returns 1.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_master(ap.get(), "found", 100), 0); }), "FAIL sp,arg: too many arguments?\n");
  EXPECT_EQ(arg_master(ap.get(), nullptr, 0), 1);
  EXPECT_EQ(arg_master(ap.get(), "whatever", 0), 1);
}

TEST_F(Arg, ListsLongerThanTheFoundTable) {
  std::vector<std::string> text;
  for (int i = 0; i < 130; ++i) text.push_back("key" + std::to_string(i) + " " + std::to_string(i));
  std::vector<const char*> lines;
  for (auto& s : text) lines.push_back(s.c_str());
  List ap = make(lines);
  arg_master(ap.get(), "reset", 0);
  for (int i = 0; i < 100; ++i) {
    if (i == 42) continue;
    int v;
    ASSERT_EQ(arg_get_int(&v, ("key" + std::to_string(i)).c_str(), ap.get(), 0, 0), 1);
  }
  int v = 0;
  // A key beyond the table is still found and converted.
  ASSERT_EQ(arg_get_int(&v, "key120", ap.get(), 0, 0), 1);  // found past the table
  EXPECT_EQ(v, 120);
  // Lines past the table count as used; line 42 was never read.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_master(ap.get(), "extra", 0), 0); }),
            "WARN sp,arg: unknown: line[42] = key42 42\nFAIL sp,arg: extra argument(s), see above\n");
}

TEST_F(Arg, FromAFileImage) {
  // NUL-ended strings; comments and empty strings are skipped, and two form feeds end the text.
  // "nx 4\0" takes 5 bytes, "# a comment\0" 12 more and an empty string 1, so "ny 15" starts at
  // image+18.
  char image[] = "nx 4\0# a comment\0\0ny 15\0\0\0\f\fbinary data follows";
  List ap(arg_create_from_buffer(image, sizeof image - 1, 0));
  ASSERT_TRUE(ap);
  EXPECT_EQ(ap->nline, 2);
  EXPECT_EQ(ap->nchar, 7);
  // A list built from a buffer borrows its storage; its lines point into image and are not copies.
  EXPECT_EQ(ap->borrowed, 1);
  EXPECT_EQ(ap->line[0], image);        // points into the image
  EXPECT_EQ(ap->line[1], image + 18);
  EXPECT_EQ(lines_of(ap.get()), (std::vector<std::string>{"nx 4", "ny 15"}));
  testing::internal::CaptureStdout();
  // At chat 1 the builder prints one Note with the line count and the width.
  List chat(arg_create_from_buffer(image, sizeof image - 1, 1));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex("Note sp,arg [0-9]+: nline = 2, nchar = 7\n"));

  // A text with no pairs still builds a list, with no lines, a null line array and nchar 1.
  char empty[] = "\0# only a comment\0\f\f";
  List none(arg_create_from_buffer(empty, sizeof empty - 1, 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->nline, 0);
  EXPECT_EQ(none->nchar, 1);
  EXPECT_EQ(none->line, nullptr);
}

TEST_F(Arg, BrokenFileImages) {
  struct Case {
    std::string image;
    std::string err;
  } cases[] = {
      {std::string("nx 4\0ny 5\0", 10), "reached buffer end without finding a form-feed"},
      {std::string("nx 4\0\f", 6), "need two form-feeds"},
      {std::string("nx 4\0\fx", 7), "need two form-feeds"},
      {std::string("nx 4\0ny 5", 9), "argument pair without nul at end"},
      {std::string("nx 4\0# comment", 14), "comment without nul at end"},
      {std::string(""), "reached buffer end without finding a form-feed"},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.image.begin(), c.image.end());
    EXPECT_EQ(errors_of([&] {
                EXPECT_EQ(arg_create_from_buffer(buf.data(), static_cast<long>(buf.size()), 0), nullptr);
              }),
              "FAIL sp,arg: " + c.err + "\nFAIL sp,arg: arg_buffer_count\n");
  }
}

TEST_F(Arg, FromAFile) {
  // Three pairs, a comment, an empty line, a NUL (an empty line too), and a
  // form feed that ends the text.
  const std::string name = temp_file(
      "three", std::string("nx 4\n# comment\n\nny 5\n") + std::string(1, '\0') + "nb 123456\n\fbinary\n");
  List three(arg_read_file(name.c_str(), 0));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->nline, 3);
  // nchar is the length of "nb 123456\n", the longest line: 10.
  EXPECT_EQ(three->nchar, 10);
  // A list read from a file owns its strings.
  EXPECT_EQ(three->borrowed, 0);
  EXPECT_EQ(lines_of(three.get()), (std::vector<std::string>{"nx 4\n", "ny 5\n", "nb 123456\n"}));
  int v;
  ASSERT_EQ(arg_get_int(&v, "nb", three.get(), 0, 0), 1);
  EXPECT_EQ(v, 123456);

  // A NUL inside a line ends its string but not the line.
  List nul(arg_read_file(temp_file("nul", std::string("nx 4") + std::string(1, '\0') + "junk\nny 5\n").c_str(), 0));
  ASSERT_TRUE(nul);
  EXPECT_EQ(lines_of(nul.get()), (std::vector<std::string>{"nx 4", "ny 5\n"}));

  // Chat is lowered by one on the way to the reader.
  testing::internal::CaptureStdout();
  // At chat 1 nothing is printed; at 2 the reader reports how many arguments it kept.
  List quiet(arg_read_file(name.c_str(), 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  List loud(arg_read_file(name.c_str(), 2));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex("Note sp,arg [0-9]+: 3 arguments\n"));
}

TEST_F(Arg, LongLinesFromAFile) {
  const std::string longline = "key " + std::string(600, 'v');
  List ap(arg_read_file(temp_file("long", "a 1\n" + longline + "\nb 2\n").c_str(), 0));
  ASSERT_TRUE(ap);
  // A line far longer than the others is kept whole: 4 + 600 + 1 newline = 605.
  EXPECT_EQ(ap->nchar, 605);
  EXPECT_EQ(lines_of(ap.get()), (std::vector<std::string>{"a 1\n", longline + "\n", "b 2\n"}));
}

TEST_F(Arg, BrokenFiles) {
  struct Case {
    std::string content, err;
  } cases[] = {
      {"nx 4\nny 5", "FAIL sp,arg: unexpected end-of-file\n"},
      {"nx 4\n# comment", "FAIL sp,arg: unexpected end-of-file\nFAIL sp,arg: skip comment?\n"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = temp_file("broken" + std::to_string(k++), c.content);
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_read_file(name.c_str(), 0), nullptr); }),
              c.err + "FAIL sp,arg: ap = arg_read_fp " + name + "\n");
  }
  // A path that cannot be opened fails at fopen, with no further line.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_read_file("/nonexistent/dir/x.dsc", 0), nullptr); }),
            "FAIL sp,arg: fopen '/nonexistent/dir/x.dsc'\n");
  List empty;
  // A file of only a comment and an empty line warns "empty ?" but still gives a list with no
  // lines and nchar 1.
  EXPECT_EQ(errors_of([&] { empty.reset(arg_read_file(temp_file("empty", "# c\n\n").c_str(), 0)); }),
            "WARN sp,arg: empty ?\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->nline, 0);
  EXPECT_EQ(empty->nchar, 1);
}

TEST_F(Arg, ReadingStartsWhereTheCallerLeftTheFile) {
  const std::string name = temp_file("offset", "skip me\nnx 4\nny 5\n");
  FILE* fp = std::fopen(name.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  char first[32];
  // fgets consumes the first line, so arg_read_fp starts at "nx 4". The list does not need the
  // file once it is read, so fclose comes right after.
  ASSERT_NE(std::fgets(first, sizeof first, fp), nullptr);
  List ap(arg_read_fp(fp, 0));
  std::fclose(fp);
  ASSERT_TRUE(ap);
  EXPECT_EQ(lines_of(ap.get()), (std::vector<std::string>{"nx 4\n", "ny 5\n"}));
}

TEST_F(Arg, CharacterMatrixColumnByColumn) {
  // Three columns of six characters, each ended by a NUL inside its column.
  const char text[] = "nx 4\0\0" "ny 15\0" "\0\0\0\0\0\0";
  // Each 6-character column ends at its first NUL, and a newline is appended to each line. An
  // all-NUL column becomes the line "\n", and nline counts it.
  List ap(arg_create_from_longline(text, 3, 6, 0));
  ASSERT_TRUE(ap);
  EXPECT_EQ(ap->nline, 3);
  // nchar 5 is the longest line without its appended newline ("ny 15").
  EXPECT_EQ(ap->nchar, 5);
  EXPECT_EQ(lines_of(ap.get()), (std::vector<std::string>{"nx 4\n", "ny 15\n", "\n"}));
  int v;
  ASSERT_EQ(arg_get_int(&v, "ny", ap.get(), 0, 0), 1);
  EXPECT_EQ(v, 15);

  const char full[] = "nx 4\0\0" "abcdef";
  // A column with no NUL inside its width fails, naming the line and both lengths.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(arg_create_from_longline(full, 2, 6, 0), nullptr); }),
            "FAIL sp,arg: len=6 nchar=6 line='abcdef'\n");
  // A null text with no columns builds an empty list.
  List none(arg_create_from_longline(nullptr, 0, 4, 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->nline, 0);
}

TEST_F(Arg, PrintAndReadBack) {
  List ap = make({"nx 4", "two\nlines", "ny 5\n"});
  // nchar is the length of "two\nlines", 9.
  EXPECT_EQ(ap->nchar, 9);
  const std::string name = temp_name("print");
  FILE* fp = std::fopen(name.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  arg_print(fp, ap.get());
  arg_print(fp, nullptr);
  std::fclose(fp);
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "nx 4" gets a newline. "two\nlines", which contains one, gets none and runs into "ny 5", and
  // printing a null list is part of this same output.
  EXPECT_EQ(text, "nx 4\ntwo\nlinesny 5\n\n");

  List back(arg_read_file(name.c_str(), 0));
  ASSERT_TRUE(back);
  // Reading back splits at newlines, so the three stored lines come back as "nx 4\n", "two\n" and
  // "linesny 5\n".
  EXPECT_EQ(lines_of(back.get()), (std::vector<std::string>{"nx 4\n", "two\n", "linesny 5\n"}));
}

TEST_F(Arg, DuplicateIsDeepAndWarnsOnWidth) {
  char image[] = "nx 4\0ny 15\0\f\f";
  List src(arg_create_from_buffer(image, sizeof image - 1, 0));
  List copy;
  // The buffer list's nchar of 7 differs from the 5 the copy computes, so arg_dup warns; the copy
  // owns its strings.
  EXPECT_EQ(errors_of([&] { copy.reset(arg_dup(src.get())); }), "WARN sp,arg: nchar_in=7 nchar_out=5\n");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->borrowed, 0);
  EXPECT_EQ(lines_of(copy.get()), lines_of(src.get()));
  // Changing the image after the copy leaves the copy's first line as it was.
  image[0] = 'm';  // the copy does not see the image change
  EXPECT_EQ(std::string(copy->line[0]), "nx 4");

  List same = make({"a 1", "bb 22"});
  // A list whose nchar already matches copies silently with nchar 5.
  EXPECT_EQ(errors_of([&] { copy.reset(arg_dup(same.get())); }), "");
  EXPECT_EQ(copy->nchar, 5);

  // With nchar lowered below the longest line, arg_dup first warns about that line and then about
  // the width it computes.
  same->nchar = 3;  // a list whose bound is too small
  EXPECT_EQ(errors_of([&] { copy.reset(arg_dup(same.get())); }),
            "WARN sp,arg: len=5 nchar=3\nWARN sp,arg: nchar_in=3 nchar_out=5\n");
}

TEST_F(Arg, DuplicateOfCharacterMatrixIsSilent) {
  // The bound of a character-matrix list leaves out the newline appended to
  // each line: a well-formed text copies without a word.
  const char text[] = "system 2\0\0\0\0\0\0" "pixel_size 1\0\0" "nx 64\0\0\0\0\0\0\0\0\0";
  List ap(arg_create_from_longline(text, 3, 14, 0));
  ASSERT_TRUE(ap);
  // nchar 12 is the length of "pixel_size 1"; the stored line, with its newline, is 13 characters.
  EXPECT_EQ(ap->nchar, 12);
  List copy;
  EXPECT_EQ(errors_of([&] { copy.reset(arg_dup(ap.get())); }), "");
  ASSERT_TRUE(copy);
  EXPECT_EQ(lines_of(copy.get()), lines_of(ap.get()));

  // Lowered to 10, the 13-character stored line is reported with its newline counted.
  ap->nchar = 10;  // a line really longer than the bound still warns
  EXPECT_EQ(errors_of([&] { copy.reset(arg_dup(ap.get())); }),
            "WARN sp,arg: len=13 nchar=10\nWARN sp,arg: nchar_in=10 nchar_out=13\n");
}

TEST_F(Arg, CreateCopiesTheStrings) {
  std::string a = "nx 4", b = "ny 5";
  const char* lines[] = {a.c_str(), b.c_str()};
  testing::internal::CaptureStdout();
  // At chat 2, arg_create prints the longest line length, here 4.
  List ap(arg_create(lines, 2, 2));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex("Note sp,arg [0-9]+: max line length: 4\n"));
  // Changing the source string after the call does not reach the list, which holds its own copies.
  a[3] = '9';
  EXPECT_EQ(lines_of(ap.get()), (std::vector<std::string>{"nx 4", "ny 5"}));
  // A null array with zero lines builds an empty list, and arg_free of null reports success.
  List none(arg_create(nullptr, 0, 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->nline, 0);
  EXPECT_EQ(arg_free(nullptr), 1);
}

}  // namespace
