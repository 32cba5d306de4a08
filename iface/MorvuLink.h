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
  // Non-zero when the link's unit n answers; -1 when the link has n units
  // or fewer.
  int ActiveSlave(int n) const { return n >= 0 && n < units ? 1 : -1; }
  void Units(int n) { units = n; }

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
  bool slave = false;
  bool broadcast = false;
  bool master = false;
  bool soloed = false;
  int units = 1;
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
