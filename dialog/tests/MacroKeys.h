// The keys the macro tests record as macro 3: from the main screen into
// the sync branch of the menu and back out.
#pragma once

#include "dialog/frame/Buttons.h"

namespace dialogtest {

inline constexpr unsigned kSyncBranchAndBack[] = {Buttons::CANCEL, Buttons::MENUPREV, Buttons::DOWN,
                                                  Buttons::DOWN,   Buttons::ENTER,    Buttons::DOWN,
                                                  Buttons::CANCEL};

}  // namespace dialogtest
