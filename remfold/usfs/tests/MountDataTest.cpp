// The mount data block and the options text inside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/Errors.h"
#include "remfold/usfs/MountData.h"

// Checks the block that carries mount strings and options, and the parser for the options text.
// Packing is followed by unpacking and by cuts at the lengths inside the strings. The option tests
// are tables of texts with the expected result, and output variables are preset so that an
// unwanted write is noticed. Escaping is tested through the string versions and through the
// fixed-buffer versions, where the space for the terminator matters.
TEST(RemfoldMountData, PacksAndUnpacksTheStringsAndOptions) {
  const char* strings[3] = {"ftp.example", "anna", "pa ss"};
  void* block = driver_marshal_arguments(3, strings, "port=2121");
  ASSERT_NE(block, nullptr);
  size_t const size = driver_marshalled_size(3, strings, "port=2121");
  auto const* bytes = static_cast<const unsigned char*>(block);
  int32_t const l = int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
  // Each string counts with its terminator: 12 for the server, 5 and 6 for the next two, 10 for
  // the options. The sum is 33, stored low byte first in the first four bytes, and the whole block
  // is 40 bytes long.
  EXPECT_EQ(l, 12 + 5 + 6 + 10);
  EXPECT_EQ(size, size_t(l) + 7) << "what remfold_mount hands the kernel";
  const char* out[3] = {};
  const char* options = nullptr;
  ASSERT_EQ(driver_unmarshal_arguments(block, size, 3, out, &options), 0);
  EXPECT_STREQ(out[0], "ftp.example");
  EXPECT_STREQ(out[1], "anna");
  EXPECT_STREQ(out[2], "pa ss");
  EXPECT_STREQ(options, "port=2121");
  // Cut anywhere inside its strings, the block is refused, not overrun.
  for (size_t cut = 0; cut < size_t(l) + 4; ++cut)
    EXPECT_EQ(driver_unmarshal_arguments(block, cut, 3, out, &options), B_BAD_VALUE) << cut;
  free(block);

  // Null options pack like an empty text, so the size computed for "" fits this block and
  // unpacking yields an empty string instead of null.
  void* empty = driver_marshal_arguments(3, strings, nullptr);
  ASSERT_EQ(
      driver_unmarshal_arguments(empty, driver_marshalled_size(3, strings, ""), 3, out, &options),
      0);
  EXPECT_STREQ(options, "");
  free(empty);
}

// The first text holds "port" inside "export" too, but a space follows there, so the search must
// go on to the real option. Digits are read up to the first other character, which makes "-3x"
// yield -3, while a lone minus sign or a number too large for an int counts as not found.
TEST(RemfoldMountData, OptionsAreFoundOnlyWhereANameMeetsItsEqualsSign) {
  struct IntCase {
    const char* text;
    const char* name;
    bool found;
    int value;
  } const ints[] = {
      {"volume=//export port=2121", "port", true, 2121},
      {"cachesize=abc", "cachesize", false, 0},
      {"cachesize=20", "cachesize", true, 20},
      {"encoding=-3x", "encoding", true, -3},
      {"encoding=-", "encoding", false, 0},
      {"port", "port", false, 0},
      {"port=99999999999", "port", false, 0},
      {"", "port", false, 0},
  };
  for (IntCase c : ints) {
    // A failed parse must leave the caller's default in place, and 12345 occurs in none of the
    // cases.
    int value = 12345;
    EXPECT_EQ(parse_int_option(c.text, c.name, &value), c.found) << c.text;
    EXPECT_EQ(value, c.found ? c.value : 12345) << c.text;
  }
  struct BoolCase {
    const char* text;
    bool found;
    bool value;
  } const bools[] = {
      {"deletecache=TRUE", false, true},
      {"deletecache=falsely", true, false},
      {"deletecache=true", true, true},
      {"x=1 deletecache=yes", false, true},
  };
  for (BoolCase c : bools) {
    // Starts as true, so the value changes only where a text is read as false. "falsely" is such a
    // text, because its beginning is enough, while the upper-case TRUE is not recognised.
    bool value = true;
    EXPECT_EQ(parse_bool_option(c.text, "deletecache", &value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  struct StringCase {
    const char* text;
    bool found;
    const char* raw;
    const char* plain;
  } const strings[] = {
      {"volume=My\\ Share port=21", true, "My\\ Share", "My Share"},
      {"volume=a\\\\b", true, "a\\\\b", "a\\b"},
      {"volume=bad\\", false, "", ""},
      {"port=21 volume=", true, "", ""},
  };
  // The parser returns a start and a length inside the original text, with the escapes still in
  // it. An escaped space belongs to the value and a plain one ends it. A backslash with nothing
  // after it makes the option invalid, whereas an empty value is found with length 0.
  for (StringCase c : strings) {
    const char* start = nullptr;
    size_t length = 99;
    ASSERT_EQ(parse_string_option(c.text, "volume", &start, &length), c.found) << c.text;
    if (!c.found) continue;
    std::string const raw(start, length);
    EXPECT_EQ(raw, c.raw);
    std::string plain;
    EXPECT_TRUE(UnescapeOption(raw.c_str(), &plain));
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(RemfoldMountData, EscapingRoundTripsAndReportsWhatDidNotFit) {
  std::string escaped, back;
  ASSERT_TRUE(EscapeOption("a b\\c", &escaped));
  EXPECT_EQ(escaped, "a\\ b\\\\c");
  ASSERT_TRUE(UnescapeOption(escaped.c_str(), &back));
  EXPECT_EQ(back, "a b\\c");
  EXPECT_FALSE(UnescapeOption("ends\\", &back));
  // A failed conversion clears the result, which held the earlier text until then.
  EXPECT_EQ(back, "");

  char small[4];
  EXPECT_TRUE(escape_option("abc", small, sizeof small));
  EXPECT_STREQ(small, "abc");
  EXPECT_FALSE(escape_option("abcd", small, sizeof small)) << "cut";
  // Escaped, the text is a, b, backslash, space: four characters plus a terminator for four
  // places.
  EXPECT_FALSE(escape_option("ab ", small, sizeof small)) << "the backslash took the last place";
  EXPECT_FALSE(escape_option("a", small, 0));
  // Here the source is as long as the buffer, but the result needs only three characters and the
  // terminator.
  EXPECT_TRUE(unescape_option("a\\ b", small, sizeof small));
  EXPECT_STREQ(small, "a b");
  EXPECT_FALSE(unescape_option("abcd", small, sizeof small));
}
