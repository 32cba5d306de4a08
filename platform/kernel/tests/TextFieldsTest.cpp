// Texts taken apart at a separator: empty fields kept, a closing separator
// opening none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/TextFields.h"

namespace {

// Runs a table of texts through SplitFields and compares whole vectors, so the number and order of
// the fields are checked along with their contents.
TEST(TextFieldsTest, FieldsLieBetweenTheSeparators) {
  using namespace std::string_literals;
  struct Case {
    // A std::string, since one case holds NUL bytes; its literal needs the s suffix, or the text
    // would end after prog.
    std::string text;
    char separator;
    std::vector<std::string> fields;
  } const cases[] = {
      {"", ' ', {}},
      {"one", ' ', {"one"}},
      {"36 35 98:0 / /mnt rw - ext3", ' ', {"36", "35", "98:0", "/", "/mnt", "rw", "-", "ext3"}},
      {"a  b", ' ', {"a", "", "b"}},
      {" a", ' ', {"", "a"}},
      {"/bin:/usr/bin:", ':', {"/bin", "/usr/bin"}},
      {"/bin::/usr/bin", ':', {"/bin", "", "/usr/bin"}},
      {"prog\0-x\0file\0"s, '\0', {"prog", "-x", "file"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::SplitFields(c.text, c.separator), c.fields);
  }
}

}  // namespace
