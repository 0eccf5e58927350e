// Array-argument helpers, through a test gateway in our host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace {

using testing::MatchesRegex;

// The "string" command of mxu_probe reads a char matrix column by column: rows "abc" and "def"
// give a,d,b,e,c,f. Rows "nx 4 " and "ny 15" interleave the same way, spaces included. A plain row
// or empty text passes through unchanged.
TEST(Mxu, StringTakesTheMatrixColumnByColumn) {
  struct Case {
    host::Array a;
    std::string want;
  } cases[] = {
      {host::textrows({"abc", "def"}), "adbecf"},
      {host::textrows({"nx 4 ", "ny 15"}), "nnxy  41 5"},
      {host::text("plain"), "plain"},
      {host::text(""), ""},
  };
  for (const Case& c : cases) {
    auto cmd = host::text("string");
    // The command name is always the first input, and the array under test follows it.
    host::Result r = host::call("mxu_probe", 1, {cmd.get(), c.a.get()});
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(host::str(r.out[0].get()), c.want);
  }
}

// Double, int32 and empty arrays are all refused. The message uses the label given as the third
// input, and the raised error identifier is "mxu_probe".
TEST(Mxu, StringRefusesOtherClassesNamingTheLabel) {
  auto cmd = host::text("string"), label = host::text("1st arg");
  host::Array arrays[] = {host::real({1, 1}, {3}), host::int32(4), host::empty()};
  for (const host::Array& a : arrays) {
    testing::internal::CaptureStderr();
    host::Result r = host::call("mxu_probe", 1, {cmd.get(), a.get(), label.get()});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), MatchesRegex("FAIL mexarg [0-9]+: 1st arg must be char array\n"));
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, "mxu_probe");
  }
}

// mxu_probe_alt is built with the unit name "../def/mexarg". With no label given, the message
// names the array by its position, the second input.
TEST(Mxu, UnitNameIsAParameterOfTheBuild) {
  auto cmd = host::text("string"), a = host::int32(4);
  testing::internal::CaptureStderr();
  host::Result r = host::call("mxu_probe_alt", 1, {cmd.get(), a.get()});
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex("FAIL \\.\\./def/mexarg [0-9]+: 2nd arg must be char array\n"));
  EXPECT_TRUE(r.raised);
}

// numel multiplies every dimension: 2*3*4 = 24, a 0x3 array gives 0, a 2x2 char matrix gives 4 and
// a scalar gives 1.
TEST(Mxu, NumelIsTheProductOfAllDimensions) {
  auto cmd = host::text("numel");
  struct Case {
    host::Array a;
    double n;
  } cases[] = {{host::real({2, 3, 4}), 24}, {host::single({0, 3}), 0}, {host::textrows({"ab", "cd"}), 4},
               {host::int32(7), 1}};
  for (const Case& c : cases) {
    host::Result r = host::call("mxu_probe", 1, {cmd.get(), c.a.get()});
    ASSERT_FALSE(r.raised);
    EXPECT_EQ(host::reals(r.out[0].get()), std::vector<double>{c.n});
  }
}

// The "arg" command writes a note counting the inputs after the command (nine here) and returns 1.
// For each input it prints the dims, the class, and then the char text, the first value, or
// "empty" when there are no elements. A cell gets no value, and the int16 class is printed as
// UNKNOWN!?.
TEST(Mxu, ArgDescribesEachArgument) {
  auto cmd = host::text("arg");
  auto ch = host::text("hi");
  auto u8 = host::uint8({1, 1}, {7});
  auto i32 = host::int32(-3);
  auto sg = host::single({1, 2}, {2.5f, 1});
  auto em = host::empty();
  auto db = host::real({2, 1, 3}, {0.125, 0, 0, 0, 0, 0});
  auto u8e = host::uint8({0, 4}, {});
  // The cell and int16 arrays are made through the mx API directly and wrapped in host::Array.
  host::Array cell(mxCreateCellMatrix(1, 2));
  host::Array other(mxCreateNumericMatrix(1, 1, mxINT16_CLASS, mxREAL));
  testing::internal::CaptureStdout();
  host::Result r = host::call("mxu_probe", 1,
                              {cmd.get(), ch.get(), u8.get(), i32.get(), sg.get(), em.get(), db.get(), u8e.get(),
                               cell.get(), other.get()});
  EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex("Note mexarg [0-9]+: narg=9\n"));
  ASSERT_FALSE(r.raised);
  EXPECT_EQ(host::reals(r.out[0].get()), std::vector<double>{1});
  EXPECT_EQ(r.console,
            "arg 0, dims 1 2, char, 'hi'\n"
            "arg 1, dims 1 1, uint8, val[0] = 7\n"
            "arg 2, dims 1 1, int32, val[0] = -3\n"
            "arg 3, dims 1 2, single, val[0] = 2.5\n"
            "arg 4, dims 0 0, double, empty\n"
            "arg 5, dims 2 1 3, double, val[0] = 0.125\n"
            "arg 6, dims 0 4, uint8, empty\n"
            "arg 7, dims 1 2, cell\n"
            "arg 8, dims 1 1, UNKNOWN!?\n");
}

}  // namespace
