// The machine link as the edit engine meets it: whether this unit is a
// slave or the master in broadcast mode, the block that keeps the link from
// forwarding what is done under it, and the edit parameters and undo steps
// that the master sends on to its slaves.
//
// So far the forwarding rules; the packets go out through the sender that
// the link protocol installs.
#pragma once

#include <atomic>

#include "iface/MorvuLinkBlock.h"

class NPEData;

class MorvuLink {
 public:
  // Where forwarded messages go; null members send nothing.
  struct Sender {
    void (*parameter)(int id, unsigned long value) = nullptr;
    void (*undo)(int flag, int operation) = nullptr;
    // An edit with the record's fields (the record is only read).
    void (*edit)(int code, NPEData const* record) = nullptr;
    // Waits for every slave to complete; 0 or the link's status.
    int (*waitForSlaves)(int timeout, int force) = nullptr;
    // The slaves' locate points: all removed, then one point set.
    void (*clearLocates)() = nullptr;
    void (*locate)(int id, long long position, int point, char const* name) = nullptr;
  };

  bool IsSlave() const { return slave; }
  void IsSlave(bool on) { slave = on; }
  bool IsBroadcastMode() const { return broadcast; }
  void IsBroadcastMode(bool on) { broadcast = on; }
  bool IsMaster() const { return master; }
  void IsMaster(bool on) { master = on; }
  // This unit is the link's soloed unit.
  bool IsSoloed() const { return soloed; }
  void IsSoloed(bool on) { soloed = on; }
  // The unit number of the n-th entry of the slave table (n from 1 to 7):
  // 0 for an empty entry, -1 for n outside 1 to 7. The link keeps the
  // table (units sorted, dense from the first entry).
  int ActiveSlave(int n) const {
    return n >= 1 && n <= kNumSlaves ? table[n - 1].load(std::memory_order_relaxed) : -1;
  }
  void ActiveSlaveEntry(int n, int unit) {
    if (n >= 1 && n <= kNumSlaves) table[n - 1].store(unit, std::memory_order_relaxed);
  }

  // The name of a link command code; "?UnknownMvlinkCmd?" for the codes
  // without one. InitNames fills the table (the link does, once).
  static void InitNames();
  static char const* CommandName(int code);
  static constexpr int kNumSlaves = 7;
  // The units on the link: this one and the slaves in the table.
  int NumUnits() const {
    int n = 1;
    for (int i = 1; i <= kNumSlaves; ++i) n += ActiveSlave(i) > 0 ? 1 : 0;
    return n;
  }
  // This unit's id on the link (0 the master) and the unit the master has
  // soloed, while IsUnsoloed says the others are muted by it.
  int UnitID() const { return unitID; }
  void UnitID(int id) { unitID = id; }
  int SoloID() const { return soloID; }
  void SoloID(int id) { soloID = id; }
  bool IsUnsoloed() const { return unsoloed; }
  void IsUnsoloed(bool on) { unsoloed = on; }

  // Alerts for the main screen, which shows each once and clears it: a
  // slave's realignment (unit in bits 0-7, signed sample error above),
  // the lost unit (-1 the master), the master's request to configure this
  // unit as a slave, and the link switched off.
  int RealignMessageFlag() const { return realignMessage; }
  void RealignMessageFlag(int flag) { realignMessage = flag; }
  int TimeoutMask() const { return timeoutMask; }
  void TimeoutMask(int mask) { timeoutMask = mask; }
  int ConfigureSlavesFlag() const { return configureSlaves; }
  void ConfigureSlavesFlag(int flag) { configureSlaves = flag; }
  int DisableMorvuLinkFlag() const { return disableLink; }
  void DisableMorvuLinkFlag(int flag) { disableLink = flag; }

  // Not owned; null: nothing is sent.
  void InstallSender(Sender const* s) { sender = s; }

  // The master in broadcast mode, outside a link command, sends on.
  bool Forwards() const;
  // Ids 4 to 7: the edit, play, punch-in and punch-out crossfade times;
  // 23 listening; 30 the edit flag. 0.
  int SetParameter(int id, unsigned long value, unsigned long unused, char const* text);
  // The slaves' locate-point list: emptied, and one point (id 22) set to
  // a biased position with its id and name. 0.
  int ClearLocates();
  int SetParameterSampleNumber(int id, long long position, int point, char const* name);
  // An undo (flag 0) or redo (flag 1) of the level's operation. 0.
  int Undo(int flag, int operation);
  // An edit (code 136: the start of a slide) sent on before it is done
  // here; an edit is then pending. 0.
  int Edit(int code, NPEData* record);
  // A refused edit (status non-zero) is no longer pending.
  void EditFailed(int status) { editState = status != 0 ? 0 : 2; }
  int EditState() const { return editState; }
  // On the master in broadcast mode (outside a link command unless force).
  int WaitForSlaves(int timeout, int force);
  // On a master, merges the slaves' meter levels into the display; the
  // engine's status poll returns its result. No slave records yet: 0.
  int UpdateTrackMeters() { return 0; }

 private:
  // Set on the link's task, read by the controller, the dialogs, the
  // remote buses and the engine's timer thread.
  std::atomic<bool> slave{false};
  std::atomic<bool> broadcast{false};
  std::atomic<bool> master{false};
  std::atomic<bool> soloed{false};
  std::atomic<int> unitID{0};
  std::atomic<int> soloID{0};
  std::atomic<bool> unsoloed{false};
  std::atomic<int> table[kNumSlaves]{};
  // Written by the link's tasks, read and cleared on the dialog task.
  std::atomic<int> realignMessage{0};
  std::atomic<int> timeoutMask{0};
  std::atomic<int> configureSlaves{0};
  std::atomic<int> disableLink{0};
  int editState = 0;
  Sender const* sender = nullptr;
};

// The link of this unit; null while there is none.
extern MorvuLink* theMorvuLink;
