// Input-server facade: the filter add-on interface. An add-on exports
//   extern "C" BInputServerFilter* instantiate_input_filter();
// and its filter sees every input event of the program's windows before
// they are handled (InputFilters.h).
#pragma once

#include "platform/app/Message.h"

class BList;

enum filter_result { B_SKIP_MESSAGE = 0, B_DISPATCH_MESSAGE = 1 };

class BInputServerFilter {
 public:
  BInputServerFilter() = default;
  virtual ~BInputServerFilter() = default;
  BInputServerFilter(const BInputServerFilter&) = delete;
  BInputServerFilter& operator=(const BInputServerFilter&) = delete;
  // B_OK when the filter can work.
  virtual status_t InitCheck() { return B_OK; }
  // The event may be changed; outList (unused here) would take more events.
  virtual filter_result Filter(BMessage* message, BList* outList) {
    (void)message;
    (void)outList;
    return B_DISPATCH_MESSAGE;
  }
};

typedef BInputServerFilter* (*instantiate_input_filter_func)();
