// The filters that give keys a second meaning: each keeps its table's
// capacity, and a release gets the meaning its press got, once.
#include <gtest/gtest.h>

#include <memory>

#include "dialog/frame/ButtonFilters.h"
#include "dialog/tests/DialogFixture.h"

namespace button_translations_test {
namespace {

using namespace dialogtest;

using Translations = DialogTest;

TEST_F(Translations, TheTableHoldsItsCapacityAndAReleaseFollowsItsPress) {
  constexpr unsigned kKey = 61;
  struct Case {
    char const* what;
    std::unique_ptr<TranslatingButtonFilter> filter;
    unsigned capacity;
  };
  Case cases[] = {
      {"held modifier", std::make_unique<ModifierButtonFilter>(kKey), ModifierButtonFilter::kPairs},
      {"latch", std::make_unique<LatchedButtonFilter>(kKey), LatchedButtonFilter::kPairs},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TranslatingButtonFilter& f = *c.filter;
    for (unsigned i = 0; i <= c.capacity; i++) f.AddTranslate(200 + i, 400 + i);
    f.ButtonPress(kKey);
    EXPECT_EQ(f.ButtonPress(200), 400u);
    EXPECT_EQ(f.ButtonPress(200 + c.capacity - 1), 400 + c.capacity - 1) << "the last that fits";
    EXPECT_EQ(f.ButtonPress(200 + c.capacity), 200 + c.capacity) << "one past the capacity";
    EXPECT_EQ(f.ButtonRelease(200 + c.capacity - 1), 400 + c.capacity - 1);
    EXPECT_EQ(f.ButtonRelease(200 + c.capacity - 1), 200 + c.capacity - 1) << "only once";
    EXPECT_EQ(f.ButtonRelease(200), 200u) << "only the last translated key";
  }
}

}  // namespace
}  // namespace button_translations_test
