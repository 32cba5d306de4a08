// The machine link as the edit engine meets it: whether this unit is a
// slave or the master in broadcast mode, the block that keeps the link from
// forwarding what is done under it, and the edit parameters and undo steps
// that the master sends on to its slaves.
//
// So far the forwarding rules; the packets go out through the sender that
// the link protocol installs.
#pragma once

#include "link/MorvuLinkBlock.h"

class MorvuLink {
 public:
  // Where forwarded messages go; null members send nothing.
  struct Sender {
    void (*parameter)(int id, unsigned long value) = nullptr;
    void (*undo)(int flag, int operation) = nullptr;
  };

  bool IsSlave() const { return slave; }
  void IsSlave(bool on) { slave = on; }
  bool IsBroadcastMode() const { return broadcast; }
  void IsBroadcastMode(bool on) { broadcast = on; }
  // Not owned; null: nothing is sent.
  void InstallSender(Sender const* s) { sender = s; }

  // The master in broadcast mode, outside a link command, sends on.
  bool Forwards() const;
  // Ids 4 to 7: the edit, play, punch-in and punch-out crossfade times;
  // 23 listening; 30 the edit flag. 0.
  int SetParameter(int id, unsigned long value, unsigned long unused, char const* text);
  // An undo (flag 0) or redo (flag 1) of the level's operation. 0.
  int Undo(int flag, int operation);
  // On a master, merges the slaves' meter levels into the display; the
  // engine's status poll returns its result. No slave records yet: 0.
  int UpdateTrackMeters() { return 0; }

 private:
  bool slave = false;
  bool broadcast = false;
  Sender const* sender = nullptr;
};

// The link of this unit; null while there is none.
extern MorvuLink* theMorvuLink;
