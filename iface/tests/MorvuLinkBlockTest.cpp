// The link's command scopes: nesting, and the override that lets a take's
// commands reach the slaves from inside a scope.
#include <gtest/gtest.h>

#include "iface/MorvuLinkBlock.h"

namespace {

TEST(MorvuLinkBlock, OverrideOpensTheLinkInsideScopesUntilRestored) {
  EXPECT_FALSE(MorvuLinkBlock::InCommandFlag());
  {
    MorvuLinkBlock outer;
    MorvuLinkBlock inner;
    EXPECT_EQ(MorvuLinkBlock::Depth(), 2);
    MorvuLinkBlock::Override();
    EXPECT_FALSE(MorvuLinkBlock::InCommandFlag());
    {
      MorvuLinkBlock during;  // the take's own scopes still count
      EXPECT_EQ(MorvuLinkBlock::Depth(), 1);
    }
    MorvuLinkBlock::Restore();
    EXPECT_EQ(MorvuLinkBlock::Depth(), 2);
  }
  EXPECT_EQ(MorvuLinkBlock::Depth(), 0);
}

}  // namespace
