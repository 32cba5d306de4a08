// The dialog manager: one task that owns the stack of front-panel dialogs
// and feeds them key, wheel, strip and tick events. Producers on any task
// hand it events through QueueEvent; a 20 Hz timer adds the ticks.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXQueue.h"
#include "RTXTask.h"
#include "dialog/frame/Buttons.h"
#include "iface/MorvuEvent.h"

class ButtonFilter;
class Dialog;
class RTXEvent;
class RTXSemaphore;

class DialogManager : public RTXTask {
 public:
  static constexpr int kQueueSize = 512;
  static constexpr int kFilters = 10;
  static constexpr int kMessages = 16;
  static constexpr int kMessageLine = 20;
  // A producer's limit of waiting messages: wheel and strip events; keys
  // pass 0 and wait for room.
  static constexpr int kWheelLimit = 20;
  static constexpr int kStripLimit = 8;

  DialogManager();
  // Ends the loop first, then deletes the dialogs still on the stack.
  ~DialogManager() override;

  void Main() override;
  // First thing on the dialog task: the tick timer, the main dialog and the
  // start-up check.
  void Initialize();
  // One run of the event loop; returns when the dialog on top at entry, and
  // everything pushed above it, has been popped.
  int ProcessDialog();

  // Any task. 1 when taken by a hook or queued; 0 when refused because the
  // button queue already holds limit or more messages (limit nonzero).
  int QueueEvent(MorvuEvent const& event, int limit);
  int QueueFull();
  // Discards the waiting ticks.
  void FlushAllEvents();

  void PushDialog(Dialog* dialog);
  void PopDialogs(int n);
  Dialog* CurDialog() const { return curDialog; }
  Dialog* PrevDialog() const { return prevDialog; }
  Dialog* MainDialog() const { return mainDialog; }
  char const* WhereAreWe();
  int IsJogTransport();
  int IsShifted();

  int IsButtonPressed(unsigned code) const;
  void PressButton(unsigned code);
  void ReleaseButton(unsigned code);
  // 1 only during an auto-repeat's ButtonPress.
  int RepeatFlag() const { return repeatFlag; }
  // 10 to the smaller of the fast level and limit.
  int FastValue(int limit) const;

  // Any task: shown on the dialog task's next tick; at most 16 wait. A null
  // line2 becomes "PRESS ANY BUTTON"; timeout in manager ticks, 0 for none.
  void Message(char const* line1, char const* line2, int timeout);
  // Any task: the call runs on the dialog task at its next tick (at once
  // when that is the caller's) and its result is returned; -1 while another
  // task's call waits.
  int CallOnDialogTask(int (*call)());
  void CancelMessageDialogFlag(int flag) { cancelMessageFlag.store(flag); }
  int CancelMessageDialogFlag() const { return cancelMessageFlag.load(); }

  // Start-up is complete: meters as levels, and the task steps down to 10.
  void ResetPriority();

  void AddFilter(ButtonFilter* filter);
  unsigned FilterPress(unsigned code);
  unsigned FilterRelease(unsigned code);
  void InitFilters();
  // Any task: the chain is rebuilt on the dialog task before the next key.
  void RequestInitFilters() { filtersStale.store(1, std::memory_order_release); }

  int PDFViewerActive() const;
  void PDFViewerButtonMessage(unsigned key, unsigned long type, unsigned long modifiers);
  void PDFViewerCommand(int cmd) { PDFViewerCommand(cmd, -1); }
  void PDFViewerCommand(int cmd, int index);
  int HandlePDFViewerEvent(MorvuEvent const& event);
  int HandleDebugEvent(MorvuEvent const& event);
  int HandleGrafixEvent(MorvuEvent const& event);
  int HandleRecordSafe(unsigned code);
  int HandleTrackDebug(unsigned code);

  // The characters the PDF viewer gets for the KP-4 keys.
  static void InitKP4IIButtonToChar(int* table);
  int CharFor(unsigned code) const { return code < Buttons::kCodes ? charTable[code] : 0; }

  RTXQueue* ButtonQueue() const { return buttonQueue; }
  RTXQueue* TimerQueue() const { return timerQueue; }

 private:
  struct MessageSlot {
    char line1[kMessageLine];
    char line2[kMessageLine];
    int8_t timeout;
  };

  // The manager's part of a tick: auto-repeat, then the message ring.
  int Tick();
  int Dispatch(MorvuEvent const& event);
  // A code outside the button table is logged and dropped.
  static bool KnownButton(unsigned code, char const* what);
  int Press(unsigned code);
  int Release(unsigned code);
  int TickEvent();
  void NewMainDialog();
  // A menu-path text for the macro recorder and the key log.
  void RecordWhereAreWe();

  RTXQueue* buttonQueue;
  RTXQueue* timerQueue;
  RTXQueueTimer* tickTimer = nullptr;
  // Signalled after every post to either queue, so the idle loop need not
  // sleep out its whole poll interval.
  RTXEvent* wake;
  // The dialog task pushes and pops them while the display's renderer asks
  // whether a dialog stands over the main one (for its LCD copy).
  std::atomic<Dialog*> curDialog{nullptr};
  Dialog* prevDialog = nullptr;
  int32_t repeatCount = 0;
  uint32_t repeatButton = 0;
  int32_t repeatFlag = 0;
  int32_t fastCount = 60;
  int32_t fastLevel = 0;
  ButtonFilter* filters[kFilters] = {};
  std::atomic<int32_t> filtersStale{0};
  std::atomic<int32_t> held[Buttons::kCodes] = {};
  int32_t dialogCount = 0;
  std::atomic<Dialog*> mainDialog{nullptr};
  int32_t messageCount = 0;
  int32_t messageHead = 0;
  MessageSlot messages[kMessages] = {};
  RTXSemaphore* messageSem;
  std::atomic<int32_t> cancelMessageFlag{0};
  // The handed-over call: claimed by one caller, taken by the tick, its
  // result signalled back.
  std::atomic<bool> callBusy{false};
  std::atomic<int (*)()> queuedCall{nullptr};
  int callResult = 0;
  RTXEvent* callDone;
  int charTable[Buttons::kCodes] = {};
  // Graphics hook: an upward or downward scroll key is held.
  // Producers on several tasks run the hook.
  std::atomic<int32_t> upHeld{0};
  std::atomic<int32_t> downHeld{0};
};

// Null until the application has built the manager.
extern DialogManager* theDialogManager;

// The help family's PDF viewer, which the manager hands keys to while it is
// in front; registered by that family (the framework knows no family).
struct PdfViewerDoor {
  int (*active)(int checkGraphics) = nullptr;
  void (*button)(unsigned key, unsigned long type, unsigned long modifiers) = nullptr;
  void (*command)(int command, int index) = nullptr;
};
void DialogManager_RegisterPdfViewer(PdfViewerDoor door);
