// The dialog tests' link: a broadcasting master whose parameters land in
// the sent list the tests read.
#pragma once

#include "dialog/tests/SentParameters.h"
#include "iface/MorvuLink.h"

namespace dialogtest {

// Makes the link the program's, with an empty sent list. The test puts the
// program's link back before the link goes.
inline void ListenTo(MorvuLink& link) {
  sentParameters.clear();
  link.IsBroadcastMode(true);
  link.InstallSender(&kParameterSender);
  theMorvuLink = &link;
}

}  // namespace dialogtest
