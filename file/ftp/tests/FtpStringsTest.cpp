// The bounded copies, heap-string builders, tokenisers and the line list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "file/ftp/FtpStrings.h"

// Checks the string helpers on small fixed buffers and literals, so each expected value can be
// counted by hand. The cases go from copies bounded by a caller's array, through strings the
// builders allocate and may free, to tokenisers that keep their place in a caller's cursor and a
// doubly linked list of lines. Inside a test the steps share one buffer, pointer or cursor, so
// their order matters: each starts from what the last one left.
TEST(FtpStrings, BoundedCopiesCutAndZeroTheTail) {
  char buffer[16];
  std::memset(buffer, 'Z', sizeof buffer);
  Strncpy(buffer, "abcdefghijklmnopqrst", sizeof buffer);
  EXPECT_STREQ(buffer, "abcdefghijklmno");  // 15 characters and the terminator
  Strncpy(buffer, "ab", sizeof buffer);
  for (size_t i = 2; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << i;  // no stale tail

  // The size is that of the whole buffer, not the room left: "abcd" plus eleven more characters
  // and the terminator fill the 16 bytes.
  Strncat(buffer, "cd", sizeof buffer);
  EXPECT_STREQ(buffer, "abcd");
  Strncat(buffer, "0123456789abcdef", sizeof buffer);
  EXPECT_STREQ(buffer, "abcd0123456789a");
  Strncat(buffer, "more", sizeof buffer);  // already full: unchanged
  EXPECT_STREQ(buffer, "abcd0123456789a");
  Strncat(buffer, "more", 0);
  EXPECT_STREQ(buffer, "abcd0123456789a");
}

TEST(FtpStrings, BuildersGrowReplaceAndRefuseTheirOwnBuffer) {
  char* p = nullptr;
  ASSERT_NE(Dynscat(&p, "SIZE ", "/takes/", "a.wav", nullptr), nullptr);
  EXPECT_STREQ(p, "SIZE /takes/a.wav");
  Dynscat(&p, "!", nullptr);
  EXPECT_STREQ(p, "SIZE /takes/a.wav!");

  Dynsrecpy(&p, "short", nullptr);  // reused in place
  EXPECT_STREQ(p, "short");
  // The old contents must be read before they are overwritten or released, since they are also a
  // source.
  Dynsrecpy(&p, p, " and longer than before", nullptr);  // a piece is the buffer itself
  EXPECT_STREQ(p, "short and longer than before");

  // The failure leaves p null, so nothing remains for the test to free.
  EXPECT_EQ(Dynscat(&p, p, nullptr), nullptr);  // appending a buffer to itself
  EXPECT_EQ(p, nullptr);                        // frees it
  EXPECT_EQ(Dynscat(nullptr, "x", nullptr), nullptr);

  char* copy = StrDup("abc");
  EXPECT_STREQ(copy, "abc");
  StrFree(&copy);
  EXPECT_EQ(copy, nullptr);
  StrFree(&copy);  // twice is harmless
  EXPECT_EQ(StrDup(nullptr), nullptr);
}

TEST(FtpStrings, TokenisersSkipRunsOfDelimiters) {
  char text[] = ",;a,,b";
  char* cursor = nullptr;
  EXPECT_STREQ(strtokc(text, ",;", &cursor), "a");
  EXPECT_STREQ(strtokc(nullptr, ",;", &cursor), "b");
  EXPECT_EQ(strtokc(nullptr, ",;", &cursor), nullptr);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(strtokc(nullptr, ",;", &cursor), nullptr);  // a cleared cursor stays done

  // The token array holds four characters and the terminator. The cut-off "token" is consumed with
  // its word, so the next call yields "next" and not the remainder.
  char line[] = "  longtoken next";
  char token[5];
  cursor = nullptr;
  EXPECT_EQ(strntokc(token, sizeof token, line, " ", &cursor), 4);
  EXPECT_STREQ(token, "long");  // cut to the buffer
  EXPECT_EQ(strntokc(token, sizeof token, nullptr, " ", &cursor), 4);
  EXPECT_STREQ(token, "next");
  EXPECT_EQ(strntokc(token, sizeof token, nullptr, " ", &cursor), 0);
  EXPECT_STREQ(token, "");
  EXPECT_EQ(strtokc(line, nullptr, &cursor), nullptr);
}

TEST(FtpStrings, LineListsOwnTheirNodes) {
  TextLineList list;
  InitLineList(&list);
  TextLine* only = AddLine(&list, "one");
  ASSERT_NE(only, nullptr);
  // Removing the sole node has to clear both ends and the count, or a later AddLine would link to
  // a dead node.
  EXPECT_EQ(RemoveLine(&list, only), nullptr);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.lineCount, 0);

  for (char const* text : {"a", "b", "c"}) AddLine(&list, text);
  RemoveLine(&list, list.first->next);  // the middle one
  TextLineList copy;
  ASSERT_EQ(CopyLineList(&copy, &list), 0);
  std::vector<std::string> seen;
  for (TextLine* n = copy.first; n != nullptr; n = n->next) seen.push_back(n->line);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
  // The forward walk above does not touch the prev links, so the copy's back link is checked
  // separately.
  EXPECT_EQ(copy.last->prev, copy.first);
  EXPECT_EQ(copy.lineCount, 2);
  DisposeLineListContents(&list);
  DisposeLineListContents(&copy);
  EXPECT_EQ(list.lineCount, 0);
  EXPECT_EQ(copy.first, nullptr);
}
