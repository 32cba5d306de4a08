// The dialog manager: one task that owns the stack of front-panel dialogs and feeds them key.
#include "dialog/frame/DialogManager.h"

#include <atomic>
#include <cstring>

#include "Drivers/sync/SMPTEIn.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BUSMainDialog.h"
#include "dialog/frame/ButtonFilter.h"
#include "dialog/frame/ButtonFilters.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"

// Runs the front panel's dialogs on one task. Any task may post an event through QueueEvent, which
// packs it into a queue record; ProcessDialog unpacks the records one by one, and Dispatch hands
// each to the top dialog, whose result says how many dialogs PopDialogs removes. Keys first pass
// the record-safe check, the filters, the recorders' copies and the held-key table, while ticks
// drive key repeat, calls handed over by other tasks and queued messages. The held-key table is
// atomic because QueueEvent's handlers read it on the posting task.
DialogManager* theDialogManager = nullptr;

namespace {

// Powers of ten indexed by fastLevel in FastValue, which keeps the index within 0 to 9; the last
// entry still fits a 32-bit int.
constexpr int fastValues[10] = {1,      10,      100,      1000,      10000,
                                100000, 1000000, 10000000, 100000000, 1000000000};
// Counted in 20 Hz ticks: the first repeat comes on the 15th tick after the press, about 0.75 s.
constexpr int kRepeatStart = 15;
// Ticks a repeating key is held before fastLevel rises, about 3 s for each level.
constexpr int kFastCount = 60;
// The mark for QueueFull only; QueueEvent goes by its caller's limit and the queue's own refusal.
constexpr int kFullQueue = 128;
// An idle loop sleeps until a post wakes it: events queued here and the
// tick timer signal it. The bound only covers a message put straight into a
// queue, and the stop flag.
constexpr int kIdleWaitMicros = 100000;

// InitKP4IIButtonToChar uses the code as a table index, so it must stay below Buttons::kCodes.
struct ViewerKey {
  int character;
  unsigned code;
};

// The keys the PDF viewer understands, as characters.
constexpr ViewerKey KP4IICharToButton[] = {
    {30, 62}, {31, 63},  {28, 100}, {29, 101}, {'+', 148}, {'-', 147}, {' ', 108},
    {10, 99}, {27, 102}, {11, 424}, {12, 425}, {9, 49},    {8, 107},
};

// Queue record: type and button as 16 bits at bytes 2 and 4, words 3 and 4
// whole; the text does not travel.
RTXMessage Pack(MorvuEvent const& event) {
  RTXMessage m{};
  // Unpack mirrors these shifts and masks, so the two must change together. Button 107 sits in the
  // low half of word 1 and comes back through the same 0xFFFF mask.
  m.word[0] = (event.Type() & 0xFFFF) << 16;
  m.word[1] = event.Button() & 0xFFFF;
  m.word[2] = event.Param3();
  m.word[3] = event.Param4();
  return m;
}

// The text is null after the trip, so string events cannot use the queues; RecordWhereAreWe gives
// them to the recorders directly.
MorvuEvent Unpack(RTXMessage const& m) {
  return MorvuEvent(m.word[0] >> 16, m.word[1] & 0xFFFF, m.word[2], m.word[3], nullptr);
}

// A refused copy is only logged, and the key still goes on to the dialog. The text passes through
// "%s" so that a percent sign in it is not read as a format.
void CopyTo(EventRecorder* recorder, MorvuEvent const& event, char const* failure) {
  if (recorder->QueueEvent(event, 0) == 0) Printf("%s", failure);
}

// Expects a track key or ARM_ALL. Track keys count from 1 and mask tracks from 0, so code 5 flips
// track 4. ARM_ALL sets all tracks only when none is set: with tracks 3 and 5 on, the first press
// clears them and the second sets all.
void ToggleTrack(ChannelMaskTemplate<PhysicalChannelMaskType>& mask, unsigned code) {
  if (code == Buttons::ARM_ALL) {
    if (mask.IsZero())
      mask.SetAllTracks();
    else
      mask.ClearAllTracks();
  } else if (mask.Track(static_cast<int>(code) - 1)) {
    mask.ClearTrack(static_cast<int>(code) - 1);
  } else {
    mask.SetTrack(static_cast<int>(code) - 1);
  }
}

// The 20 Hz tick; it also wakes the loop.
class DialogTickTimer : public RTXQueueTimer {
 public:
  DialogTickTimer(RTXQueue* queue, RTXMessage const& message, RTXEvent* wake)
      : RTXQueueTimer(queue, message, RTXSystem::FreqToTicks(20, 1), 1, 1), wake(wake) {}
  void Tick() override {
    // The base call queues the tick before the signal, so the woken loop finds it there.
    RTXQueueTimer::Tick();
    wake->Signal();
  }

 private:
  // Not owned: the manager deletes it, after the timer.
  RTXEvent* wake;
};

// The remote-bus receivers' events, on their own tasks.
int QueueFromRemoteBus(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit) {
  // Read once, so that the null test and the call use the same pointer. A result of 0 tells the
  // receiver that the event was not taken.
  DialogManager* manager = theDialogManager;
  return manager != nullptr ? manager->QueueEvent(MorvuEvent(type, button, p3, p4), limit) : 0;
}

// Asks for the rebuild instead of doing it here, since InitFilters deletes filters that the dialog
// task may be walking.
void RebuildFiltersForRemote() {
  if (DialogManager* manager = theDialogManager) manager->RequestInitFilters();
}

}  // namespace

// The queues, events and semaphore exist before the pointer is published, so a task that finds the
// manager can post at once. The dialogs come later, in Initialize on the manager's own task.
DialogManager::DialogManager()
    : RTXTask("DLG:DialogManager", 20, 100, 1024),
      buttonQueue(new RTXQueue("Queue::Button", kQueueSize)),
      timerQueue(new RTXQueue("Queue::Timer", kQueueSize)),
      wake(new RTXEvent("DLG::Wake", false, false)),
      messageSem(new RTXSemaphore("DLG::Message")),
      callDone(new RTXEvent("DLG::CallDone", false, false)) {
  // The terminal's thread asks whether the manager is there yet.
  std::atomic_ref<DialogManager*>(theDialogManager).store(this, std::memory_order_release);
  // The hooks go in after the pointer is set, because QueueFromRemoteBus turns events away while
  // it is null.
  REMBUS_EventHook(QueueFromRemoteBus);
  REMBUS_ResetHook(RebuildFiltersForRemote);
  InitFilters();
  InitKP4IIButtonToChar(charTable);
  if (buttonQueue == nullptr) AssertFailedLine("buttonQueue", __FILE__, __LINE__, 0);
  if (timerQueue == nullptr) AssertFailedLine("timerQueue", __FILE__, __LINE__, 0);
}

DialogManager::~DialogManager() {
  // The loop must be gone before the queues it polls.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // The flag is set before the signal, so a loop woken by it sees the stop without sleeping out
    // its bound. None of this runs on the manager's own task, which would be waiting for its own
    // end.
    StopFlag(1);
    wake->Signal();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  // Whatever is still on the stack once the loop has gone goes with the
  // manager, which owns it (at the program's end the main dialog at least).
  while (curDialog != nullptr) {
    // The link is read first because it lives in the dialog about to be deleted.
    Dialog* below = curDialog.load()->PrevDialog();
    delete curDialog.load();
    curDialog = below;
    dialogCount--;
  }
  mainDialog = nullptr;
  // The timer goes before the queue and the event, both of which its Tick uses.
  delete tickTimer;
  for (ButtonFilter*& f : filters) {
    delete f;
    f = nullptr;
  }
  delete buttonQueue;
  delete timerQueue;
  delete wake;
  delete callDone;
  delete messageSem;
  if (theDialogManager == this) {
    REMBUS_EventHook(nullptr);
    REMBUS_ResetHook(nullptr);
    std::atomic_ref<DialogManager*>(theDialogManager).store(nullptr, std::memory_order_release);
  }
}

void DialogManager::Main() {
  Initialize();
  while (StopFlag() == 0) ProcessDialog();
}

void DialogManager::Initialize() {
  if (theController != nullptr) theController->Update();
  RTXMessage tick = Pack(MorvuEvent(MorvuEvent::kTick));
  // Only into an empty queue, so at most one tick ever waits.
  tickTimer = new DialogTickTimer(timerQueue, tick, wake);
  tickTimer->Schedule();
  NewMainDialog();
  // The check screen lies above the main dialog, so popping one level uncovers the main dialog.
  // Null means there is no such screen to show.
  if (Dialog* check = MAINDIAL_NewScreen(MainScreen::kSystemCheck, {})) PushDialog(check);
  mainDialog.load()->Refresh();
}

// Used at start-up and again by ProcessDialog whenever it finds the stack empty.
void DialogManager::NewMainDialog() {
  if (MORVU_stationFlag != 0)
    mainDialog = new BUSMainDialog(0);
  else
    mainDialog = new ::MainDialog(0);
  PushDialog(mainDialog);
}

// ---- the event loop ------------------------------------------------------------------

int DialogManager::ProcessDialog() {
  // Counts the dialogs belonging to this run, starting with the one already on top, so that a
  // handler can run the loop again for a question. Say saved is 3: a question that pops 1 level
  // brings the count to 0 and leaves 3 - 1 + 0 = 2. One that pops 2 brings it to -1 and leaves 1,
  // so the enclosing run knows that one of its own dialogs has gone too.
  int const saved = dialogCount;
  dialogCount = 1;
  while (dialogCount > 0) {
    RTXMessage message;
    // Ticks first, then keys; idle, the loop sleeps until woken, with no
    // time-out.
    for (;;) {
      if (RTXQueue::ReceiveMessage(timerQueue, message, -1) == 0) break;
      if (RTXQueue::ReceiveMessage(buttonQueue, message, -1) == 0) break;
      // Looked at only when both queues are empty, so events already waiting are handled before
      // the loop stops.
      if (StopFlag() != 0) {
        dialogCount = saved;
        return 0;
      }
      wake->Wait(kIdleWaitMicros);
    }
    MorvuEvent const event = Unpack(message);
    // The event that found no dialog is dropped, not passed to the new main dialog.
    if (curDialog == nullptr) {
      Printf("ERR: No dialog!");
      NewMainDialog();
      continue;
    }
    int const result = Dispatch(event);
    if (result != 0) PopDialogs(result);
  }
  // This run's own dialog was counted by the enclosing run as well; pops
  // past it end dialogs of the enclosing run too.
  dialogCount = saved - 1 + dialogCount;
  return 0;
}

// Relies on ProcessDialog having checked that there is a top dialog. Unknown event types give 0,
// which pops nothing.
int DialogManager::Dispatch(MorvuEvent const& event) {
  switch (event.Type()) {
    case MorvuEvent::kPress: return Press(event.Button());
    case MorvuEvent::kRelease: return Release(event.Button());
    case MorvuEvent::kWheel:
      return curDialog.load()->Wheel(event.WheelMovement(), event.WheelCounter());
    case MorvuEvent::kStrip: return curDialog.load()->Strip(event.StripEvent(), event.Position());
    case MorvuEvent::kTick: return TickEvent();
    default: return 0;
  }
}

// Codes index fixed tables, so one at or above kCodes is logged and dropped before anything uses
// it.
bool DialogManager::KnownButton(unsigned code, char const* what) {
  if (code < Buttons::kCodes) return true;
  Printf("DialogManager: %s of unknown button %u dropped", what, code);
  return false;
}

int DialogManager::Press(unsigned code) {
  if (!KnownButton(code, "press")) return 0;
  // Tested on the key as it arrived, before the filters translate it.
  if (HandleRecordSafe(code) != 0) return 0;
  code = FilterPress(code);
  if (MORVU_buttonsFlag != 0) Printf("%s PRESS", Buttons::Name(code));
  MorvuEvent const copy(MorvuEvent::kPress, code, 0, 0, nullptr);
  // From here on the translated code counts: the recorders get it, the held table stores it and
  // the dialog sees it.
  if (theKeylogManager != nullptr && theKeylogManager->Active() != 0)
    CopyTo(theKeylogManager, copy, "DialogManager didn't queue press to KeylogManager properly!\n");
  // Macro keys are copied even when nothing is being recorded. On a station, or with the PDF
  // viewer in front, no key is.
  if (MORVU_stationFlag == 0 && theMacroManager != nullptr &&
      (theMacroManager->IsMacroRecording() != 0 || Buttons::IsMacro(code)) &&
      PDFViewerActive() == 0)
    CopyTo(theMacroManager, copy, "DialogManager didn't queue press to MacroManager properly!\n");
  // A second press without a release between stops here, though the recorders have already had
  // their copy.
  if (IsButtonPressed(code) != 0) return 0;
  PressButton(code);
  // The shutdown chord: tracks 1 and 2 with a rewind and a fast forward key, each in either
  // variant. The question is pushed before ButtonPress below, so the key that completes the chord
  // goes to the question.
  if (IsButtonPressed(Buttons::TRACK1) && IsButtonPressed(Buttons::TRACK2) &&
      (IsButtonPressed(Buttons::REWIND) || IsButtonPressed(Buttons::REWIND_FP)) &&
      (IsButtonPressed(Buttons::FASTFWD) || IsButtonPressed(Buttons::FASTFWD_FP)))
    if (Dialog* question = MAINDIAL_NewScreen(MainScreen::kShutdown, {})) PushDialog(question);
  HandleTrackDebug(code);
  // Any key ends the full screen's saver.
  if (theGrafix != nullptr) theGrafix->ResetSaver();
  int const result = curDialog.load()->ButtonPress(code);
  // Only repeating keys arm the counter. For others it is 0, and the old repeatButton stays
  // without effect.
  repeatCount = Buttons::IsRepeat(code) ? kRepeatStart : 0;
  repeatButton = repeatCount != 0 ? code : repeatButton;
  fastCount = kFastCount;
  fastLevel = 0;
  return result;
}

int DialogManager::Release(unsigned code) {
  if (!KnownButton(code, "release")) return 0;
  if (HandleRecordSafe(code) != 0) return 0;
  // An ENTER release counts as LINK_ACCEPT's while that key is held; otherwise LINK_ACCEPT would
  // stay marked as held.
  if (code == Buttons::ENTER && IsButtonPressed(Buttons::LINK_ACCEPT)) code = Buttons::LINK_ACCEPT;
  code = FilterRelease(code);
  if (MORVU_buttonsFlag != 0) Printf("%s RELEASE", Buttons::Name(code));
  MorvuEvent const copy(MorvuEvent::kRelease, code, 0, 0, nullptr);
  if (theKeylogManager != nullptr && theKeylogManager->Active() != 0)
    CopyTo(theKeylogManager, copy,
           "DialogManager didn't queue release to KeylogManager properly!\n");
  if (MORVU_stationFlag == 0 && theMacroManager != nullptr &&
      (theMacroManager->IsMacroRecording() != 0 || Buttons::IsMacro(code)) &&
      PDFViewerActive() == 0)
    CopyTo(theMacroManager, copy, "DialogManager didn't queue release to MacroManager properly!\n");
  // A release whose press was never recorded as held does not reach the dialog.
  if (IsButtonPressed(code) == 0) return 0;
  ReleaseButton(code);
  int const result = curDialog.load()->ButtonRelease(code);
  // Any release ends the repeat, even that of a key other than the repeating one.
  repeatCount = 0;
  fastCount = kFastCount;
  fastLevel = 0;
  return result;
}

int DialogManager::TickEvent() {
  int const result = Tick();
  // A repeated key that pops dialogs ends the tick here, so a dialog about to go gets neither
  // Pulse nor Tick.
  if (result != 0) return result;
  for (Dialog* d = curDialog; d != nullptr; d = d->PrevDialog()) d->Pulse();
  return curDialog.load()->Tick();
}

int DialogManager::Tick() {
  if (repeatCount != 0) {
    // fastCount runs from 60 down to 0, and the next tick raises the level and starts over, so
    // level 1 comes on the 61st tick. The test against 8 lets the level reach 9, the last index of
    // fastValues.
    if (fastCount != 0) {
      fastCount--;
    } else if (fastLevel <= 8) {
      fastLevel++;
      fastCount = kFastCount;
    }
  }
  if (repeatCount > 1) {
    repeatCount--;
  } else if (repeatCount == 1) {
    // With 2 set, the next tick counts down to 1 and the one after repeats again, giving 10
    // repeats a second. A tick that repeats a key returns early, leaving the queued call and the
    // messages for a later tick.
    repeatCount = 2;
    if (curDialog == nullptr) return 0;
    // Straight to the dialog: no filter, no copies, no held-table change.
    repeatFlag = 1;
    int const result = curDialog.load()->ButtonPress(repeatButton);
    repeatFlag = 0;
    return result;
  }
  // The exchange takes the call and empties the slot in one step, so it runs once. The result is
  // stored before the signal because the waiting task reads it as soon as it wakes.
  if (int (*call)() = queuedCall.exchange(nullptr); call != nullptr) {
    callResult = call();
    callDone->Signal();
  }
  for (;;) {
    MessageSlot slot;
    {
      // Held only while one slot is copied, so other tasks can queue messages while a dialog is
      // being pushed. Each message goes on top of the one before, leaving the last queued in
      // front.
      RTXSemaphoreBlock hold(messageSem);
      if (messageCount == 0) break;
      slot = messages[messageHead];
      messageCount--;
      messageHead = (messageHead + 1) % kMessages;
    }
    if (slot.timeout != 0)
      PushDialog(new MessageTimeoutDialog(slot.line1, slot.line2, 0, slot.timeout));
    else
      PushDialog(new MessageDialog(slot.line1, slot.line2, 0));
  }
  return 0;
}

// ---- the stack ------------------------------------------------------------------------

void DialogManager::RecordWhereAreWe() {
  char const* text = WhereAreWe();
  // No text means the screen has no selection to add to the menu path.
  if (text == nullptr) return;
  MorvuEvent const event(MorvuEvent::kString, 0, 0, 0, text);
  if (theMacroManager != nullptr && theMacroManager->IsMacroRecording() != 0)
    CopyTo(theMacroManager, event,
           "DialogManager didn't queue string command to MacroManager properly!\n");
  if (theKeylogManager != nullptr && theKeylogManager->Active() != 0)
    CopyTo(theKeylogManager, event,
           "DialogManager didn't queue string command to KeylogManager properly!\n");
}

void DialogManager::PushDialog(Dialog* dialog) {
  // A null dialog is logged and leaves the stack as it was.
  if (dialog == nullptr) {
    Printf("ERR: NULL DIALOG!");
    return;
  }
  if (MORVU_stationFlag == 0) {
    // Recorded before curDialog changes, since the text wanted is the choice on the screen being
    // left.
    RecordWhereAreWe();
    if (theMacroManager != nullptr) theMacroManager->MenuAscend();
  }
  dialogCount++;
  prevDialog = curDialog;
  curDialog = dialog;
  // Runs once the dialog is on top and counted.
  dialog->Initialize();
}

void DialogManager::PopDialogs(int n) {
  if (n < 0) Printf("DialogManager: cannot pop %d dialogs", n);
  if (theMacroManager != nullptr && theMacroManager->IsMenuClimbing() != 0) {
    RecordWhereAreWe();
    theMacroManager->MenuDescend();
  }
  while (curDialog != nullptr && n > 0) {
    Dialog* below = curDialog.load()->PrevDialog();
    // Contexts are restored from the top down, so the state that remains is the one saved by the
    // lowest dialog popped.
    curDialog.load()->RestoreContext();
    if (curDialog == mainDialog) mainDialog = nullptr;
    delete curDialog.load();
    curDialog = below;
    // May fall below 0 in a nested run; ProcessDialog carries the difference over to the enclosing
    // run.
    dialogCount--;
    n--;
  }
  // Done once after the loop, so dialogs passed on the way down are not refreshed.
  if (curDialog != nullptr) curDialog.load()->Refresh();
  if (theController != nullptr) theController->Update();
}

char const* DialogManager::WhereAreWe() {
  return curDialog != nullptr ? curDialog.load()->Selection() : nullptr;
}

int DialogManager::IsJogTransport() {
  return curDialog != nullptr ? curDialog.load()->IsJogWheelActive() : 0;
}

int DialogManager::IsShifted() {
  // Goes by the lit SHIFT lamp, whereas HandleGrafixEvent goes by the held table.
  return theDisplay != nullptr && theDisplay->Led()->IsLit(Buttons::SHIFT) ? 1 : 0;
}

// ---- events from any task ----------------------------------------------------------------

int DialogManager::QueueEvent(MorvuEvent const& event, int limit) {
  // Runs on the posting task. An event taken by one of these handlers never reaches the queue, yet
  // gives 1 as a queued one does.
  if (HandlePDFViewerEvent(event) != 0 || HandleDebugEvent(event) != 0 ||
      HandleGrafixEvent(event) != 0)
    return 1;
  RTXMessage const record = Pack(event);
  // 0 means no limit. With a limit of 10, the event is refused once 10 records are waiting.
  if (limit != 0 && buttonQueue->MessageCount() >= limit) return 0;
  if (buttonQueue->SendMessage(record, 0) != 0) return 0;
  // Signalled after the record is in the queue; the other way round, the loop could wake, find
  // nothing and sleep again.
  wake->Signal();
  return 1;
}

int DialogManager::QueueFull() {
  return buttonQueue->MessageCount() >= kFullQueue || timerQueue->MessageCount() >= kFullQueue ? 1
                                                                                               : 0;
}

void DialogManager::FlushAllEvents() {
  RTXMessage dropped;
  // Empties the timer queue only; keys waiting in buttonQueue are still dispatched.
  while (RTXQueue::ReceiveMessage(timerQueue, dropped, -1) == 0) {
  }
}

int DialogManager::CallOnDialogTask(int (*call)()) {
  if (call == nullptr) return -1;
  // Called directly on the dialog task, because Tick runs queued calls there and waiting would
  // block it for good.
  if (RTXTask::ActiveID() == ID()) return call();
  bool idle = false;
  // One caller at a time: a second gets -1 at once instead of waiting. A -1 can therefore mean a
  // null call, a busy slot, a failed wait or the call's own result.
  if (!callBusy.compare_exchange_strong(idle, true)) return -1;
  queuedCall.store(call);
  int const waited = callDone->Wait(0);
  int const result = waited == 0 ? callResult : -1;
  callBusy.store(false);
  return result;
}

void DialogManager::Message(char const* line1, char const* line2, int timeout) {
  if (line2 == nullptr) line2 = "PRESS ANY BUTTON";
  // Only queues the text; Tick makes the dialog on the manager's task, so any task may call this.
  RTXSemaphoreBlock hold(messageSem);
  if (messageCount >= kMessages) {
    Printf("DialogManager: Message stack FULL!");
    return;
  }
  // The first free slot of the ring. With a capacity of 8, head 6 and count 1, it would be (6 + 1)
  // % 8 = 7, and with count 3 it wraps to 1.
  MessageSlot& slot = messages[(messageHead + messageCount) % kMessages];
  std::strncpy(slot.line1, line1 != nullptr ? line1 : "", kMessageLine);
  std::strncpy(slot.line2, line2, kMessageLine);
  // strncpy leaves a text that fills the slot without a terminator, so longer lines are cut to
  // kMessageLine - 1 characters.
  slot.line1[kMessageLine - 1] = '\0';
  slot.line2[kMessageLine - 1] = '\0';
  // Kept in 8 bits, so the value must lie within -128 to 127; 0 selects the dialog without a
  // time-out.
  slot.timeout = static_cast<int8_t>(timeout);
  messageCount++;
}

void DialogManager::ResetPriority() {
  if (theDisplay != nullptr) theDisplay->BitmaskFlag(0);
  Priority(10);
}

// ---- held keys and repeat ------------------------------------------------------------------

int DialogManager::IsButtonPressed(unsigned code) const {
  // Relaxed order is enough, as each flag stands alone and guards no other data. An unknown code
  // counts as not held.
  return code < Buttons::kCodes ? held[code].load(std::memory_order_relaxed) : 0;
}

void DialogManager::PressButton(unsigned code) {
  if (code < Buttons::kCodes) held[code].store(1, std::memory_order_relaxed);
}

void DialogManager::ReleaseButton(unsigned code) {
  if (code < Buttons::kCodes) held[code].store(0, std::memory_order_relaxed);
}

// The step for a held key, capped by the caller: level 5 with limit 3 gives 1000. A negative limit
// gives 1.
int DialogManager::FastValue(int limit) const {
  int level = fastLevel < limit ? fastLevel : limit;
  if (level < 0) level = 0;
  if (level > 9) level = 9;
  return fastValues[level];
}

// ---- filters -----------------------------------------------------------------------------

void DialogManager::AddFilter(ButtonFilter* filter) {
  if (filter == nullptr) {
    Printf("NULL FILTER!");
    return;
  }
  // Takes the first free slot, so filters run in the order they were added, each getting the code
  // the one before returned.
  for (ButtonFilter*& slot : filters)
    if (slot == nullptr) {
      slot = filter;
      return;
    }
  delete filter;  // all slots taken: it is not added, and not kept
}

unsigned DialogManager::FilterPress(unsigned code) {
  // Clears the request and rebuilds here, on the dialog task and before the walk, so no filter is
  // deleted while in use.
  if (filtersStale.exchange(0, std::memory_order_acq_rel) != 0) InitFilters();
  for (ButtonFilter* f : filters)
    if (f != nullptr) code = f->ButtonPress(code);
  return code;
}

unsigned DialogManager::FilterRelease(unsigned code) {
  if (filtersStale.exchange(0, std::memory_order_acq_rel) != 0) InitFilters();
  for (ButtonFilter* f : filters)
    if (f != nullptr) code = f->ButtonRelease(code);
  return code;
}

void DialogManager::InitFilters() {
  // The old filters are deleted first to free their slots, or AddFilter would find fewer and in
  // the end drop the new ones.
  for (ButtonFilter*& f : filters) {
    delete f;
    f = nullptr;
  }
  AddFilter(new GroupButtonFilter(149, 1, 12, 13));   // TRACK SHIFT: tracks 13-24
  AddFilter(new GroupButtonFilter(149, 78, 81, 74));  // TRACK SHIFT: the other edit keys
  auto* menu = new ModifierButtonFilter(61);          // MENU/ESC (FP) held
  // Maps 64 to 68 onto 69 to 73. The shift filter is added later, so it gets the result, such as
  // 73 for 68.
  for (unsigned c = 64; c <= 68; ++c) menu->AddTranslate(c, c + 5);
  AddFilter(menu);
  auto* shift = new LatchedButtonFilter(103);
  // The flag chooses between two shift tables. They share five pairs, such as 82 to 83; 91 to 93
  // is only in the shorter one.
  if (MORVU_kp4ManlyFlag != 0) {
    for (unsigned c = 395; c <= 402; ++c) shift->AddTranslate(c, c + 8);  // RECORD MACROn
    static unsigned const pairs[][2] = {{394, 444}, {432, 521}, {522, 523}, {82, 83},  {429, 430},
                                        {92, 519},  {98, 96},   {94, 520},  {73, 428}, {75, 390},
                                        {81, 76},   {77, 445},  {489, 491}, {79, 78},  {80, 95},
                                        {517, 518}, {151, 150}, {86, 88},   {88, 89}};
    for (auto const& p : pairs) shift->AddTranslate(p[0], p[1]);
  } else {
    static unsigned const pairs[][2] = {{98, 96}, {80, 95}, {91, 93},
                                        {82, 83}, {86, 88}, {73, 428}};
    for (auto const& p : pairs) shift->AddTranslate(p[0], p[1]);
  }
  AddFilter(shift);
  AddFilter(new OptionButtonFilter);  // typed run-time options
}

// ---- hooks -------------------------------------------------------------------------------

namespace {
// Static storage starts its pointers as null, so until a viewer registers, PDFViewerActive gives 0
// and the two senders do nothing.
PdfViewerDoor gPdfViewer;
}  // namespace

void DialogManager_RegisterPdfViewer(PdfViewerDoor door) { gPdfViewer = door; }

int DialogManager::PDFViewerActive() const {
  return MORVU_debugWinOnlyFlag == 0 && gPdfViewer.active != nullptr && gPdfViewer.active(1) != 0
             ? 1
             : 0;
}

void DialogManager::PDFViewerButtonMessage(unsigned key, unsigned long type,
                                           unsigned long modifiers) {
  if (gPdfViewer.button != nullptr) gPdfViewer.button(key, type, modifiers);
}

void DialogManager::PDFViewerCommand(int cmd, int index) {
  if (gPdfViewer.command != nullptr) gPdfViewer.command(cmd, index);
}

// While the viewer is in front every press is its; a release too, unless
// the key was pressed before it came.
int DialogManager::HandlePDFViewerEvent(MorvuEvent const& event) {
  // Returns 1 for an event it takes. Wheel, strip and tick events are let through even while the
  // viewer is in front.
  if (PDFViewerActive() == 0) return 0;
  unsigned const code = event.Button();
  if (event.Type() == MorvuEvent::kRelease) {
    if (code >= 25 && code <= 48) PDFViewerCommand(74, static_cast<int>(code) - 1);
    // A key pressed before the viewer came is still in the held table, so its release must go
    // through to clear it.
    return IsButtonPressed(code) != 0 ? 0 : 1;
  }
  if (event.Type() != MorvuEvent::kPress) return 0;
  // Indexes are one below the code, so code 18 sends 72 with 17, the same command as PLUS and the
  // zoom-in keys further down.
  if (code >= 1 && code <= 24) PDFViewerCommand(72, static_cast<int>(code) - 1);
  if (code >= 25 && code <= 48) PDFViewerCommand(73, static_cast<int>(code) - 1);
  // Keys without a character send nothing, but are taken all the same.
  auto key = [&](unsigned entry, unsigned long type) {
    if (CharFor(entry) != 0) PDFViewerButtonMessage(static_cast<unsigned>(CharFor(entry)), type, 0);
  };
  switch (code) {
    case Buttons::PLAY: PDFViewerCommand(32); break;
    case Buttons::STOP: PDFViewerCommand(33); break;
    case Buttons::REWIND: PDFViewerCommand(IsShifted() != 0 ? 30 : 34); break;
    case Buttons::FASTFWD: PDFViewerCommand(IsShifted() != 0 ? 35 : 31); break;
    case Buttons::UP:
    case Buttons::DOWN:
    case Buttons::LEFT:
    case Buttons::RIGHT:
    case Buttons::BACKSPACE:
    case Buttons::SPACE: key(code, 2); break;
    case Buttons::ENTER:
      key(code, 2);
      PDFViewerCommand(76);
      break;
    case Buttons::MENUPREV: PDFViewerCommand(78); break;
    case Buttons::CANCEL: PDFViewerCommand(77); break;
    case Buttons::PLUS:
    case 420:  // ZOOM IN
    case 422:  // VERTICAL ZOOM IN
      PDFViewerCommand(72, 17);
      break;
    case Buttons::MINUS:
    case 421:  // ZOOM OUT
    case 423:  // VERTICAL ZOOM OUT
      PDFViewerCommand(72, 18);
      break;
    case Buttons::FIND: PDFViewerCommand(72, 19); break;
    // Sent as the UP key's character, not as the 11 that the table gives code 424.
    case 424: key(Buttons::UP, 2); break;  // VERTICAL SCROLL UP
    case 425: key(Buttons::DOWN, 2); break;
    default:
      // Digits go with type 1 and letters with type 0: 112 is '3' and 121 is 'C'. Any other key is
      // taken without effect.
      if (code >= 109 && code <= 118) key(code, 1);
      if (code >= 119 && code <= 144) key(code, 0);
      break;
  }
  return 1;
}

int DialogManager::HandleDebugEvent(MorvuEvent const& event) {
  unsigned const code = event.Button();
  if (!Buttons::IsSpecial(code)) return 0;
  // The release is taken along with the press, so the dialogs see neither half.
  if (event.Type() == MorvuEvent::kRelease) return 1;
  if (event.Type() != MorvuEvent::kPress) return 0;
  switch (code) {
    case Buttons::DEBUG_RESET: RTXDebug::Reset(); break;
    case Buttons::LIST_DEBUG:
      MORVU_checkListFlag = MORVU_checkListFlag == 0 ? 1 : 0;
      MORVU_errorFlag = MORVU_errorFlag == 0 ? 1 : 0;
      Printf("List  checking = %d", static_cast<int>(MORVU_checkListFlag));
      Printf("Error checking = %d", static_cast<int>(MORVU_errorFlag));
      break;
    case Buttons::MUNGE_DEBUG: MORVU_mungeDebug = MORVU_mungeDebug == 0 ? 1 : 0; break;
    case Buttons::FILE_DEBUG: FILESYS_DebugFlag = FILESYS_DebugFlag == 0 ? 1 : 0; break;
    case Buttons::DEBUG:
      // Both lines are printed while the flag is on: "disabled" before it is cleared, "enabled"
      // after it is set.
      if (RTXDebug::DebugFlag() != 0) RTXDebug::Printf("Debug logging disabled.");
      RTXDebug::DebugFlag(RTXDebug::DebugFlag() == 0 ? 1 : 0);
      if (RTXDebug::DebugFlag() != 0) RTXDebug::Printf("Debug logging enabled.");
      break;
    case Buttons::SYNC_DEBUG:
      MORVU_pb9DebugFlag = MORVU_pb9DebugFlag == 0 ? 1 : 0;
      MORVU_syncDebugFlag = MORVU_syncDebugFlag == 0 ? 1 : 0;
      break;
    case Buttons::TASK_STATUS:
      if (theController != nullptr) theController->ShowDebugStatus();
      break;
    default: break;
  }
  return 1;
}

int DialogManager::HandleGrafixEvent(MorvuEvent const& event) {
  // Acts only while SHIFT is held; otherwise these keys go on to the dialogs.
  if (IsButtonPressed(Buttons::SHIFT) == 0) return 0;
  unsigned const code = event.Button();
  if (event.Type() == MorvuEvent::kRelease) {
    if (code == 62 || code == 147 || code == 424) {
      upHeld = 0;
      return 1;
    }
    if (code == 63 || code == 148 || code == 425) {
      downHeld = 0;
      return 1;
    }
    return 0;
  }
  if (event.Type() != MorvuEvent::kPress) return 0;
  switch (code) {
    case 137:  // S: only while the screen saver is locked
      if (theController == nullptr || theController->ScreenSaverLock() == 0) return 0;
      theController->ScreenSaverLock(0);
      return 1;
    case 107:  // the debug overlay, the full screen, a screen shot and
    case 97:   // the sideways scroll belong to the graphics display
    case 146:
    case 100:
    case 101: return 1;
    case 62:
    case 147:
    case 424:
      // Up and down exclude each other: while one is held, a press of the other is taken but
      // changes nothing.
      if (downHeld == 0) upHeld = 1;
      return 1;
    case 63:
    case 148:
    case 425:
      if (upHeld == 0) downHeld = 1;
      return 1;
    default: return 0;
  }
}

// Gives 1 to swallow the key. While recording with the safe flag set, only RECSAFE and the PLAY
// and STOP keys of both variants get through, for presses and releases alike.
int DialogManager::HandleRecordSafe(unsigned code) {
  if (theController == nullptr || theController->State() != Controller::kRecording) return 0;
  if (theController->RecSafeFlag() == 0) return 0;
  return code == Buttons::RECSAFE || code == Buttons::PLAY || code == Buttons::PLAY_FP ||
                 code == Buttons::STOP || code == Buttons::STOP_FP
             ? 0
             : 1;
}

int DialogManager::HandleTrackDebug(unsigned code) {
  // Always gives 0, so the track key does its normal work too. The held letter picks the mask,
  // with P before R before C.
  if (!Buttons::IsTrack(code) && code != Buttons::ARM_ALL) return 0;
  if (IsButtonPressed(Buttons::LETTER_P) != 0) {
    ToggleTrack(MORVU_playDebug, code);
    Printf("PLAY-DEBUG: %06lxH %06lxH", MORVU_playDebug.Tracks(0, 24),
           MORVU_playDebug.Tracks(24, 24));
  } else if (IsButtonPressed(Buttons::LETTER_R) != 0) {
    ToggleTrack(MORVU_recordDebug, code);
    Printf("RECORD-DEBUG: %06lxH %06lxH", MORVU_recordDebug.Tracks(0, 24),
           MORVU_recordDebug.Tracks(24, 24));
  } else if (IsButtonPressed(Buttons::LETTER_C) != 0) {
    // Unlike ToggleTrack, ARM_ALL on a partly set mask sets every bit; only a full one is cleared.
    // The remainder keeps the shift below 32, so code 33 flips bit 0, as code 1 does.
    if (code == Buttons::ARM_ALL)
      MORVU_clusterDebug = MORVU_clusterDebug == 0xFFFFFFFFu ? 0 : 0xFFFFFFFFu;
    else
      MORVU_clusterDebug ^= 1u << ((code - 1) % 32);
    Printf("CLUSTER-DEBUG: %08xH", MORVU_clusterDebug);
  }
  return 0;
}

void DialogManager::InitKP4IIButtonToChar(int* table) {
  // The table needs kCodes entries. Clearing it first makes 0 mean that a key has no character,
  // which the viewer's key sender tests for.
  for (unsigned c = 0; c < Buttons::kCodes; c++) table[c] = 0;
  for (unsigned l = 0; l < 26; l++) table[119 + l] = 'A' + static_cast<int>(l);
  for (unsigned d = 0; d < 10; d++) table[109 + d] = '0' + static_cast<int>(d);
  for (ViewerKey const& p : KP4IICharToButton) table[p.code] = p.character;
}
