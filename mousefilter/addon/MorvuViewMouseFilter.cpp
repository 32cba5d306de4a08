// MorvuViewMouseFilter: an input-server add-on that hands the mouse to the
// recorder. Every mouse movement and button press goes on unchanged and, in
// addition, is broadcast to every running application as 'Frmv' (moved) or
// 'Fdnw' (down), with all the event's fields, so the recorder can use the
// mouse as its jog wheel and its buttons as keys even while its window is
// not the one the mouse is over.
#include "platform/app/Roster.h"
#include "platform/input/InputServerFilter.h"

namespace {

constexpr uint32 kMouseMovedCopy = B_FOUR_CHAR("Frmv");
constexpr uint32 kMouseDownCopy = B_FOUR_CHAR("Fdnw");

class MorvuViewMouseFilter : public BInputServerFilter {
 public:
  MorvuViewMouseFilter() : roster(new BRoster) {}
  ~MorvuViewMouseFilter() override { delete roster; }

  filter_result Filter(BMessage* message, BList* outList) override {
    (void)outList;
    if (message->what == B_MOUSE_MOVED) {
      message->what = kMouseMovedCopy;
      roster->Broadcast(message);
      message->what = B_MOUSE_MOVED;
    }
    if (message->what == B_MOUSE_DOWN) {
      message->what = kMouseDownCopy;
      roster->Broadcast(message);
      message->what = B_MOUSE_DOWN;
    }
    return B_DISPATCH_MESSAGE;
  }

 private:
  BRoster* roster;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
  return new MorvuViewMouseFilter;
}
