// Marks code that runs for a received link command. While any such scope is
// open the link's sending operations send nothing, so what a slave does for
// its master is never forwarded back into the link.
#pragma once

class MorvuLinkBlock {
 public:
  MorvuLinkBlock();
  ~MorvuLinkBlock();
  MorvuLinkBlock(MorvuLinkBlock const&) = delete;
  MorvuLinkBlock& operator=(MorvuLinkBlock const&) = delete;

  static bool InCommandFlag();
  // How many scopes are open now.
  static int Depth();
  // Lets the link send again inside open scopes (the count is kept aside and
  // set to 0), and puts the kept count back.
  static void Override();
  static void Restore();
};
