// The network link's status reply to a master's poll: the unit's state, position,
// project and record time, its track masks and names; and the masks as the log
// shows them.
#include "netlink/NetworkLinkTask.h"

#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "netlink/NetworkLinkTasks.h"

// ---- the status reply -------------------------------------------------------

int NetworkLinkTask::RespondToPoll(NetworkLinkPacket const& poll) {
  // Read once into a local, so the value tested, sent and logged is the same even if another
  // thread changes status meanwhile.
  int const reported = status.load();
  if (reported == 0 || reported == kStatusCompleted || reported == kStatusFailed ||
      reported == kStatusWaitDone) {
    // Reported once; a command handed over meanwhile keeps its status.
    int expected = reported;
    // Goes to idle only if status still holds the reported value. If a new command has replaced
    // kStatusCompleted since the load, the exchange fails and that command's state stays for a
    // later poll.
    status.compare_exchange_strong(expected, kStatusIdle);
  }
  auto* reply = new NetworkLinkPacket(0, mncp::kSlaveStatus, 0);
  reply->Peer(poll.PeerAddress(), poll.PeerPort());
  Controller* const c = theController;
  // Declared outside the block because the log at the end prints them after the semaphore block
  // has closed.
  Controller::LogMask arm, record, solo, edit, mute;
  {
    // Held while the reply is filled, up to the checksum. Queueing and the mask log come after the
    // block ends.
    RTXSemaphoreBlock hold(syncSem, 0);
    // From here the order and width of the fields are the wire layout. The master finds them by
    // position, so a field moved or resized here shifts all that follow.
    reply->SetData8(static_cast<unsigned char>(UnitID()));
    reply->SetData16(UniqueTag());
    reply->SetData8(static_cast<unsigned char>(reported));
    reply->SetData8(static_cast<unsigned char>(GetFlags()));
    reply->SetData8(c != nullptr ? static_cast<unsigned char>(c->State()) : 0);
    SampleNumber const at = c != nullptr ? c->CurSample().Unbias() : SampleNumber(0);
    // Keeps the low 32 bits of the position; a position of -1 goes out as FFFFFFFF hex.
    reply->SetData32(static_cast<unsigned long>(static_cast<long long>(at)) & 0xFFFFFFFFUL);
    reply->SetData32(c != nullptr ? static_cast<unsigned long>(c->Prefs()->CurProject()) : 0);
    char songName[16];
    // The name is a fixed field of 16 characters, padded with spaces and without a terminator:
    // "ABC" is sent with 13 spaces after it.
    std::memset(songName, ' ', sizeof songName);
    if (c != nullptr && c->Song() != nullptr) {
      char const* n = c->Song()->Name();
      for (size_t i = 0; i < sizeof songName && n[i] != '\0'; ++i) songName[i] = n[i];
    }
    reply->SetData(songName, sizeof songName);
    reply->SetData8(c != nullptr ? static_cast<unsigned char>(c->NumLogicalTracks(0)) : 0);
    unsigned long recordTime = 0;
    if (c != nullptr) {
      long ksamples = theQD6 != nullptr ? theQD6->RecKsamples(0, c->ArmMask()) : 0;
      // An answer of -1 for the armed tracks leads to a second question, for the first logical
      // track alone, so the reply can still show a time.
      if (ksamples == -1 && theQD6 != nullptr) {
        Controller::LogMask first;
        first.SetTrack(0);
        ksamples = theQD6->RecKsamples(0, c->Logical2PhysicalMask(first));
      }
      char text[32];
      // A value still negative after the second try, or a missing counter, is sent as 0; the cast
      // to unsigned would otherwise make it a huge time.
      recordTime = ksamples >= 0 && c->Counter() != nullptr
                       ? static_cast<unsigned long>(c->Counter()->Samples2Units(
                             static_cast<unsigned long>(ksamples), text))
                       : 0;
      // Called only with a controller. Without one the masks go out as they were constructed.
      GetMNCTrackMasks(arm, record, solo, edit);
      c->GetMuteStatus(&mute);
    }
    reply->SetData32(recordTime);
    // Four masks of two 24-bit words each, tracks 1-24 first, make 24 bytes. The mute mask after
    // them has only its first word sent.
    for (Controller::LogMask const* m : {&arm, &record, &solo, &edit}) {
      reply->SetData24(m->Mask(0) & 0xFFFFFF);
      reply->SetData24(m->Mask(1) & 0xFFFFFF);
    }
    reply->SetData24(mute.Mask(0) & 0xFFFFFF);
    // The poll's flags choose the optional blocks. They are added in the fixed order names, LCD,
    // lamps, meters, and each sets its flag in the reply so the master can tell which blocks are
    // there.
    unsigned char const asked = poll.Flags();
    if ((asked & mncp::kFlagTrackNames) != 0) {
      // Always 24 fields of 16 characters, 384 bytes in all. A missing name is sent as spaces so
      // that the later fields keep their places.
      for (int t = 0; t < 24; ++t) {
        char field[16];
        std::memset(field, ' ', sizeof field);
        char const* n = c != nullptr && c->Song() != nullptr ? c->Song()->TrackName(t) : "";
        for (size_t i = 0; n != nullptr && i < sizeof field && n[i] != '\0'; ++i) field[i] = n[i];
        reply->SetData(field, sizeof field);
      }
      reply->SetFlag(mncp::kFlagTrackNames);
    }
    if ((asked & mncp::kFlagLcd) != 0) {
      char lines[32];
      std::memset(lines, ' ', sizeof lines);
      if (theDisplay != nullptr) {
        for (int row = 0; row < 2; ++row) {
          char const* line = row == 0 ? theDisplay->Lcd()->Text1() : theDisplay->Lcd()->Text2();
          // Row 0 fills bytes 0-15 and row 1 bytes 16-31. A short line keeps its spaces, so the
          // second row starts at the same offset every time.
          for (int i = 0; i < 16 && line[i] != '\0'; ++i) lines[row * 16 + i] = line[i];
        }
      }
      reply->SetData(lines, sizeof lines);
      reply->SetFlag(mncp::kFlagLcd);
    }
    if ((asked & mncp::kFlagLamps) != 0) {
      // Sized by the kKP4IISize constant. The size reported by the display must not exceed it,
      // since the copy below uses that size as it is.
      unsigned char lamps[LED::kKP4IISize] = {};
      int size = LED::kKP4Size;
      if (theDisplay != nullptr) {
        size = theDisplay->Led()->KP4Size();
        std::memcpy(lamps, theDisplay->Led()->KP4Data(), static_cast<size_t>(size));
      }
      reply->SetData(lamps, size);
      reply->SetFlag(mncp::kFlagLamps);
    }
    if ((asked & mncp::kFlagMeters) != 0) {
      // Power levels take bytes 0-23 and peaks 24-47: track index 5 has its power in byte 5 and
      // its peak in byte 29.
      unsigned char levels[BaseChannelMask::kTracks] = {};
      if (theDisplay != nullptr) {
        for (int t = 0; t < 24; ++t) {
          levels[t] = static_cast<unsigned char>(theDisplay->Meters()->Power(t));
          levels[24 + t] = static_cast<unsigned char>(theDisplay->Meters()->Peak(t));
        }
      }
      reply->SetData(levels, sizeof levels);
      reply->SetFlag(mncp::kFlagMeters);
    }
    Printf(MORVU_MNCDebug4Flag,
           "NetworkLink::Process(): SlaveID=%u slave status=%u ctrl state=%u numLT=%u",
           static_cast<unsigned>(UnitID()), static_cast<unsigned>(reported),
           c != nullptr ? static_cast<unsigned>(c->State()) : 0u,
           c != nullptr ? static_cast<unsigned>(c->NumLogicalTracks(0)) : 0u);
    // Must come after the last field and flag, because the checksum is taken over the packet as it
    // stands.
    reply->ComputeChecksum();
  }
  // A zero from QueueEvent means the reply was not taken and still belongs here, so it is counted
  // and deleted. Once it is queued it must not be touched. A missing transmitter counts as a full
  // queue.
  if (theNetworkLinkTransmitter == nullptr ||
      theNetworkLinkTransmitter->QueueEvent(reply, 0) == 0) {
    counts.queueFull.fetch_add(1);
    delete reply;
  }
  if (MORVU_MNCDebug4Flag != 0) {
    struct {
      char const* name;
      Controller::LogMask const& mask;
    } const shown[] = {{"ARM", arm}, {"REC", record}, {"SOLO", solo}, {"EDIT", edit}};
    char text[kMaskTextSize];
    for (auto const& m : shown) {
      Printf("NLINK: TRACK %s STATUS 1-24=%s", m.name,
             Display24BitMaskBinaryFormat(m.mask, 0, text));
      Printf("NLINK: TRACK %s STATUS 25-48=%s", m.name,
             Display24BitMaskBinaryFormat(m.mask, 1, text));
    }
  }
  return 0;
}

namespace {

// Writes the lowest track first, with a space after each four. Tracks 1 and 3 of a group show as
// "1010 0000" and so on. For 24 tracks text needs 24 digits, 6 spaces and the terminator, 31
// bytes.
char* BinaryGroup(BaseChannelMask const& mask, int group, char* text) {
  char* out = text;
  for (int i = 0; i < BaseChannelMask::kTracksPerWord; ++i) {
    *out++ = mask.Track(group * BaseChannelMask::kTracksPerWord + i) != 0 ? '1' : '0';
    if (i % 4 == 3) *out++ = ' ';
  }
  *out = '\0';
  return text;
}

}  // namespace

// Returns text itself, so a call can stand directly as a Printf argument. The buffer belongs to
// the caller and is overwritten by the next call that uses it.
char* NetworkLinkTask::Display24BitMaskBinaryFormat(
    ChannelMaskTemplate<LogicalChannelMaskType> const& mask, int group, char* text) {
  return BinaryGroup(mask, group, text);
}

char* NetworkLinkTask::Display24BitMaskBinaryFormat(
    ChannelMaskTemplate<PhysicalChannelMaskType> const& mask, int group, char* text) {
  return BinaryGroup(mask, group, text);
}

// Gathers physical masks by kind, lets the link add the slaves' tracks, then turns each kind into
// a logical mask. Without a controller it returns early and leaves the four outputs as they were.
void NetworkLinkTask::GetMNCTrackMasks(Controller::LogMask& arm, Controller::LogMask& record,
                                       Controller::LogMask& solo, Controller::LogMask& edit) {
  Controller* const c = theController;
  if (c == nullptr) return;
  // These are slots in the two arrays, which the link indexes by kind. They are not consecutive,
  // so the arrays have kSlaveMaskKinds elements although four are used here.
  enum { kArm = 0, kRecord = 1, kSolo = 3, kEdit = 9 };
  PhysMask first[ControllerLink::kSlaveMaskKinds];
  PhysMask second[ControllerLink::kSlaveMaskKinds];
  first[kArm] = c->ArmMask();
  if (theQD6 != nullptr) first[kRecord] = theQD6->ArmMask();
  first[kSolo] = c->SoloMask();
  first[kEdit] = c->PhysEditMask();
  ControllerLink const& link = ControllerLink::Get();
  link.GetSlaveTrackMasks(first, second);
  bool const compact = c->IsCompactGroupingOnAndAllowed();
  // All three conditions are needed before the second word of a mask is replaced by a slave's
  // tracks.
  bool const slavesAbove = c->MorvuLinkFlag() != 0 && link.IsMaster() && link.IsBroadcastMode();
  Controller::LogMask* const outputs[4] = {&arm, &record, &solo, &edit};
  // Must stay in step with outputs: at i = 2 the solo mask is built from slot 3.
  int const kinds[4] = {kArm, kRecord, kSolo, kEdit};
  for (int i = 0; i < 4; ++i) {
    int const k = kinds[i];
    // With compact grouping one conversion takes both physical masks together with the track
    // counts, so the step for slavesAbove is passed over.
    if (compact) {
      *outputs[i] = c->Physical2LogicalMask(
          first[k], second[k], c->PhysicalTracksPerLogicalTrack(0),
          link.PhysicalToLogicalTrackCount(0), link.PhysicalToLogicalTrackCount(1),
          link.PhysicalToLogicalTrackCount(2));
      continue;
    }
    *outputs[i] = c->Physical2LogicalMask(first[k]);
    // A master's first slave shows as tracks 25-48.
    if (slavesAbove) outputs[i]->Mask(1, c->Physical2LogicalMask(second[k]).Mask(0));
  }
}
