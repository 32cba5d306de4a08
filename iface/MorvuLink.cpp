// The machine link as the edit engine meets it.
#include "iface/MorvuLink.h"

// Starts null and nothing here assigns it, so code that uses the link has to test the pointer
// first.
MorvuLink* theMorvuLink = nullptr;

// The three conditions must hold together. The depth is counted for the whole program, so a scope
// opened on the link's task also holds back what another task would send meanwhile. After
// MorvuLinkBlock::Override the depth reads 0, and forwarding resumes although scopes are still
// open. The master flag is not consulted here.
bool MorvuLink::Forwards() const { return !slave && broadcast && MorvuLinkBlock::Depth() == 0; }

// The last two arguments are dropped; only id and value reach the sender. The result is 0 whether
// or not anything was sent, so a caller cannot learn from it if the slaves were told.
int MorvuLink::SetParameter(int id, unsigned long value, unsigned long, char const*) {
  // The sender must be tested before its member: the pointer is null until InstallSender is
  // called, and a Sender may leave out single callbacks. The link doesn't own the sender, so it
  // has to outlive its installation.
  if (Forwards() && sender != nullptr && sender->parameter != nullptr) sender->parameter(id, value);
  return 0;
}

int MorvuLink::ClearLocates() {
  if (Forwards() && sender != nullptr && sender->clearLocates != nullptr) sender->clearLocates();
  return 0;
}

int MorvuLink::SetParameterSampleNumber(int id, long long position, int point, char const* name) {
  // The position goes out exactly as given, with no unbiasing or range check, and the name pointer
  // is handed on without a copy.
  if (Forwards() && sender != nullptr && sender->locate != nullptr)
    sender->locate(id, position, point, name);
  return 0;
}

int MorvuLink::Undo(int flag, int operation) {
  if (Forwards() && sender != nullptr && sender->undo != nullptr) sender->undo(flag, operation);
  return 0;
}

// The record is passed on as a pointer to const, so the sender reads the caller's own record, not
// a snapshot.
int MorvuLink::Edit(int code, NPEData* record) {
  if (Forwards() && sender != nullptr && sender->edit != nullptr) {
    sender->edit(code, record);
    // Marks an edit as pending only when one was really handed to the sender. If forwarding is
    // held back, editState keeps its earlier value; EditFailed with a non-zero status takes it
    // back to 0.
    editState = 2;
  }
  return 0;
}

int MorvuLink::WaitForSlaves(int timeout, int force) {
  // Spells out the test of Forwards because force lifts only the depth condition. With one scope
  // open, force 0 returns 0 at once while force 1 waits; a slave, or a unit not in broadcast mode,
  // never waits, even when forced.
  bool const sends = !slave && broadcast && (force != 0 || MorvuLinkBlock::Depth() == 0);
  // Having nobody to wait for gives 0, the same value as a completed wait.
  if (!sends || sender == nullptr || sender->waitForSlaves == nullptr) return 0;
  return sender->waitForSlaves(timeout, force);
}

namespace {

constexpr int kNumCommands = 66;
char const* const kUnknownCommand = "?UnknownMvlinkCmd?";
// Filled once by InitNames; the codes without a name keep the unknown text.
char const* M_CommandNames[kNumCommands] = {};

}  // namespace

void MorvuLink::InitNames() {
  // The position in this list is the command code: SET_PARAMETER is 26. The six nulls hold codes
  // 55 to 60, which keeps SCREEN_SAVER_LOCK at 61, so adding or removing an entry in the middle
  // would rename every later code.
  static char const* const names[kNumCommands] = {"SCAN_ALL_SLAVES",
                                                  "REQUEST_SLAVE_ID",
                                                  "GRANT_SLAVE_ID",
                                                  "DUPLICATE_SLAVE_ID",
                                                  "CONFIGURE_MODE",
                                                  "NOTHING",
                                                  "WAIT_FOR_SLAVES",
                                                  "RESET_AND_HOLD",
                                                  "DISABLE_LINK",
                                                  "POLL_SLAVE",
                                                  "SLAVE_STATUS",
                                                  "SYNCHRONOUS_STOP",
                                                  "SYNCHRONOUS_PLAY",
                                                  "SYNCHRONOUS_RECORD",
                                                  "SYNCHRONOUS_WIND",
                                                  "PAUSE_QD6",
                                                  "START_QD6",
                                                  "CUE_QD6",
                                                  "CUE_SLAVES",
                                                  "SCRUB_STATE",
                                                  "SCRUB_SPEED",
                                                  "TRACK_ARM",
                                                  "MULTI_TRACK_ARM",
                                                  "TRACK_SOLO",
                                                  "MUTE_AUDIO",
                                                  "EDIT_SLAVES",
                                                  "SET_PARAMETER",
                                                  "SAVE_STATE",
                                                  "CLEAR_LOCATES",
                                                  "SYNC_JOG",
                                                  "SLIP_DELTA",
                                                  "ABORT_SYNC_JOG",
                                                  "SHOW_PLL_LOCK",
                                                  "ALIGNMENT_CHECK",
                                                  "ALIGNMENT_DATA",
                                                  "MOUNT",
                                                  "SHOW_DEBUG_STATUS",
                                                  "DIGITAL_ROUTING",
                                                  "SYNKEN_BLINKEN",
                                                  "DISPLAY_PACKET",
                                                  "JOG_PACKET",
                                                  "BUTTON_PACKET",
                                                  "MODE_PACKET",
                                                  "DISABLE_PACKET",
                                                  "UNDO_SLAVE",
                                                  "RESET_UNDO",
                                                  "HEARTBEAT",
                                                  "ZOOM_TRACK_SOLO",
                                                  "EDIT_MASK",
                                                  "NEXT_LINKED_PROJ",
                                                  "NAME_PROJECT",
                                                  "COPY_PROJECT",
                                                  "DELETE_PROJECT",
                                                  "SWAP_PROJECTS",
                                                  "MOVE_AUDIO",
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  "SCREEN_SAVER_LOCK",
                                                  "CAN_SLAVES_FLATTEN",
                                                  "FLATTEN_PROJECT_FILES",
                                                  nullptr,
                                                  nullptr};
  for (int i = 0; i < kNumCommands; ++i)
    M_CommandNames[i] = names[i] != nullptr ? names[i] : kUnknownCommand;
}

char const* MorvuLink::CommandName(int code) {
  // The range test comes first so that -1 or 66 never indexes the table. The null test covers
  // calls made before InitNames, when the whole table is still null. The result is therefore never
  // null, and it points to a string literal that the caller must not free.
  if (code < 0 || code >= kNumCommands || M_CommandNames[code] == nullptr) return kUnknownCommand;
  return M_CommandNames[code];
}
