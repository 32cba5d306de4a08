// The panel's busy blink while the controller works on something long
// without a dialog of its own, and its messages. The dialog layer stands above the
// controller and installs the indicator; without it nothing shows.
#pragma once

class ControllerBusy {
 public:
  virtual ~ControllerBusy() = default;
  // Starts the blink, with a text when it is given (null: none); Hide ends it.
  virtual void Show(char const* text) { (void)text; }
  virtual void Hide() {}
  // Queues a two-line message for the panel (line 2 null: the dialogs'
  // "press any button"); time 0 waits for a key.
  virtual void Message(char const* line1, char const* line2, int time) {
    (void)line1;
    (void)line2;
    (void)time;
  }

  // The installed indicator, or the silent one; never null. Not owned.
  static ControllerBusy& Get();
  static void Install(ControllerBusy* busy);
};

// The blink for the life of the scope.
class ControllerBusyBlock {
 public:
  explicit ControllerBusyBlock(char const* text) : busy(ControllerBusy::Get()) { busy.Show(text); }
  ~ControllerBusyBlock() { busy.Hide(); }
  ControllerBusyBlock(ControllerBusyBlock const&) = delete;
  ControllerBusyBlock& operator=(ControllerBusyBlock const&) = delete;

 private:
  ControllerBusy& busy;
};
