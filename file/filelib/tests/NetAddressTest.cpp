/*
 * Checks the conversion between dotted address text and four integers in both directions. Table
 * rows drive my_inet_aton through accepted and refused texts and also check where it leaves the
 * caller's cursor, since a line of a settings file goes on after the address. my_inet_ntop4 is
 * tried with good and bad octets, and a last test feeds its output back into the parser. The tests
 * share no state, so their order is free.
 */
#include "file/filelib/host/NetAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct AtonCase {
  char const* text;
  bool ok;
  int a, b, c, d;
  char const* rest;  // what stays under the cursor on success
};

TEST(NetAddress, ParsesAndRejects) {
  AtonCase const cases[] = {
      {"192.168.0.2", true, 192, 168, 0, 2, ""},
      {"10.0.0.1\"\nIF_x", true, 10, 0, 0, 1, "\"\nIF_x"},
      {"  8.8.4.4\nnameserver", true, 8, 8, 4, 4, "\nnameserver"},
      {"255.255.255.0  ", true, 255, 255, 255, 0, ""},
      {"1 . 2 .3. 4", true, 1, 2, 3, 4, ""},
      {"10.1", true, 10, 1, 0, 0, ""},
      {"", true, 0, 0, 0, 0, ""},
      {"\"", true, 0, 0, 0, 0, "\""},
      {"0.0.0.0", true, 0, 0, 0, 0, ""},
      {"256.1.1.1", false, 0, 0, 0, 0, nullptr},
      {"1.1.1.300", false, 0, 0, 0, 0, nullptr},
      {"1.1.1.99999999999999999999", false, 0, 0, 0, 0, nullptr},
      {"1.2.3.4.5", false, 0, 0, 0, 0, nullptr},
      {"1.2.3.4.", false, 0, 0, 0, 0, nullptr},
      {"1.2.3.4x", false, 0, 0, 0, 0, nullptr},
      {"1.2.3.4/24", false, 0, 0, 0, 0, nullptr},
      {"-1.2.3.4", false, 0, 0, 0, 0, nullptr},
      {"1 2.3.4.5", false, 0, 0, 0, 0, nullptr},
      {"a.b.c.d", false, 0, 0, 0, 0, nullptr},
      {"1.2.3.4\r\n", false, 0, 0, 0, 0, nullptr},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(std::string("text \"") + k.text + "\"");
    std::string buffer = k.text;
    char* start = buffer.data();
    char* cursor = start;
    // -7 can't come out of a parse, as octets run from 0 to 255, so a value still at -7 after a
    // refusal proves that the output was not touched.
    int a = -7, b = -7, c = -7, d = -7;
    bool const ok = my_inet_aton(cursor, &a, &b, &c, &d);
    ASSERT_EQ(ok, k.ok);
    if (ok) {
      EXPECT_EQ(a, k.a);
      EXPECT_EQ(b, k.b);
      EXPECT_EQ(c, k.c);
      EXPECT_EQ(d, k.d);
      // On success the cursor rests on the first character not consumed: blanks after the address
      // are eaten, while a quote or line feed stays under it.
      EXPECT_STREQ(cursor, k.rest);
    } else {
      // A refused text leaves the caller's values and cursor alone.
      EXPECT_EQ(cursor, start);
      EXPECT_EQ(a, -7);
      EXPECT_EQ(d, -7);
    }
  }
}

TEST(NetAddress, FormatsOnlyValidOctets) {
  char text[16];
  ASSERT_TRUE(my_inet_ntop4(text, 255, 255, 255, 255));
  EXPECT_STREQ(text, "255.255.255.255");
  ASSERT_TRUE(my_inet_ntop4(text, 0, 10, 200, 7));
  EXPECT_STREQ(text, "0.10.200.7");

  int const bad[][4] = {{256, 0, 0, 0}, {0, 0, 0, -1}, {1, 1000, 1, 1}};
  for (auto const& o : bad) {
    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(my_inet_ntop4(text, o[0], o[1], o[2], o[3]));
    EXPECT_EQ(text[0], 'x') << "nothing is written for an invalid octet";
  }
  EXPECT_FALSE(my_inet_ntop4(nullptr, 1, 2, 3, 4));
}

TEST(NetAddress, FormattedTextParsesBack) {
  int const samples[][4] = {{192, 168, 1, 20}, {0, 0, 0, 0}, {255, 0, 255, 1}};
  for (auto const& o : samples) {
    char text[16];
    ASSERT_TRUE(my_inet_ntop4(text, o[0], o[1], o[2], o[3]));
    char* cursor = text;
    int a, b, c, d;
    ASSERT_TRUE(my_inet_aton(cursor, &a, &b, &c, &d));
    EXPECT_EQ(a, o[0]);
    EXPECT_EQ(b, o[1]);
    EXPECT_EQ(c, o[2]);
    EXPECT_EQ(d, o[3]);
  }
}

}  // namespace
