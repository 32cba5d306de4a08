// The network link's clock, sync, parameter, machine-link and bandwidth
// commands. The sync changes hold the link's sync locks around the
// controller calls that switch synchronisation.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetworkLinkTasks.h"
#include "netlink/NetlinkShared.h"
#include "platform/kernel/OS.h"

namespace {

using namespace mncp;

// Sync sources on the wire.
enum : int {
  kInternal = 0,
  kTimecode = 1,
  kMidiTimecode = 2,
  kVideo = 3,
  kWordClock = 4,
  kTwoChannelSync = 5,
  kAdatSync = 6,
  // The value 7 is not listed here, so SetSync takes it, like other values without a case of its
  // own, through its default branch as internal sync.
  kBiphase = 8,
  kAesMultiSync = 9,
  kTdifLR = 10,
  kTdifWord = 11,
  // Exists on the wire only. SetSync maps it to kTwoChannelSync once the digital format has been
  // found to be S/PDIF, so the controller sees one two-channel source for both formats.
  kSpdifTwoChannel = 12,
};

constexpr int kBandwidthPackets = 5000;
// Bytes of filler in a kBandwidthTest2 packet, beside the two 32-bit counters that the packet also
// carries.
constexpr int kBandwidthFill = 1461;

// Reads count u32 fields named by names; false (code 4, logged) at the
// first missing one.
bool ReadWords(NetworkLinkPacket* packet, NetworkLinkResult& r, char const* const* names, int count,
               char const* command, unsigned long* out) {
  // Values read before a missing one stay in out while the rest is left unset, so a caller has to
  // return on false without looking at the array.
  for (int i = 0; i < count; ++i) {
    if (!packet->MoreBytes()) {
      Printf("MNC COMMAND ERROR: No %s value given for %s", names[i], command);
      r.Fail(kFieldMissing);
      return false;
    }
    out[i] = packet->GetData32();
  }
  return true;
}

// Reads all three fields, lays them over the current clock reading and writes the clock only when
// one of them differs. The controller link is told after the clock has been set.
void SetTime(NetworkLinkPacket* packet, NetworkLinkResult& r) {
  static char const* const names[3] = {"hours", "minutes", "seconds"};
  unsigned long v[3];
  if (!ReadWords(packet, r, names, 3, "SET_TIME", v)) return;
  // Starting from the running clock keeps the date and the daylight saving flag. Only the three
  // time fields are replaced below, and SetCurrentTime receives the whole structure.
  tm now{};
  RTXTime::GetCurrentTime(&now);
  // Upper limits are enough because the fields are unsigned. They also make the casts to int below
  // exact. A seconds value of 60 is refused.
  unsigned long const limits[3] = {23, 59, 59};
  for (int i = 0; i < 3; ++i) {
    if (v[i] > limits[i]) {
      Printf("MNC COMMAND ERROR: Bad %s value %lu given for SET_TIME", names[i], v[i]);
      r.Fail(kValueOutOfRange);
      return;
    }
  }
  int* const fields[3] = {&now.tm_hour, &now.tm_min, &now.tm_sec};
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    if (*fields[i] != static_cast<int>(v[i])) {
      *fields[i] = static_cast<int>(v[i]);
      changed = true;
    }
  }
  // A request for the time the clock already shows succeeds without writing the clock or sending a
  // parameter, so r stays untouched.
  if (!changed) {
    Printf("MNC: SET_TIME changes nothing");
    return;
  }
  RTXTime::SetCurrentTime(&now);
  // Packs seconds, minutes, hours and the daylight saving flag into one byte each, lowest first.
  // 13:45:30 without daylight saving gives 0x000D2D1E. A negative tm_isdst, which means unknown,
  // is sent as 0.
  unsigned long const value = static_cast<unsigned long>(now.tm_sec) |
                              static_cast<unsigned long>(now.tm_min) << 8 |
                              static_cast<unsigned long>(now.tm_hour) << 16 |
                              static_cast<unsigned long>(now.tm_isdst > 0 ? 1 : 0) << 24;
  ControllerLink::Get().SetParameter(48, value, 0, nullptr);
}

// Works like SetTime, but the date goes out as two parameters because it is spread over five tm
// fields, and two of those are known only after the clock has been set and read back.
void SetDate(NetworkLinkPacket* packet, NetworkLinkResult& r) {
  static char const* const names[3] = {"year", "month", "day"};
  unsigned long v[3];
  if (!ReadWords(packet, r, names, 3, "SET_DATE", v)) return;
  if (v[0] <= 1900 || v[0] > 9999 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) {
    Printf("MNC COMMAND ERROR: Bad date %lu-%lu-%lu given for SET_DATE", v[0], v[1], v[2]);
    r.Fail(kValueOutOfRange);
    return;
  }
  tm now{};
  RTXTime::GetCurrentTime(&now);
  // The tm structure counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2, 5.
  // The lower bound on the year above keeps the first value at 1 or more.
  int const wanted[3] = {static_cast<int>(v[0]) - 1900, static_cast<int>(v[1]) - 1,
                         static_cast<int>(v[2])};
  int* const fields[3] = {&now.tm_year, &now.tm_mon, &now.tm_mday};
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    if (*fields[i] != wanted[i]) {
      *fields[i] = wanted[i];
      changed = true;
    }
  }
  if (!changed) {
    Printf("MNC: SET_DATE changes nothing");
    return;
  }
  // The structure still has the old date's tm_wday and tm_yday at this point. Reading the clock
  // back is what makes the values packed into parameter 49 belong to the new date.
  RTXTime::SetCurrentTime(&now);
  RTXTime::GetCurrentTime(&now);  // weekday and day of the year of the new date
  ControllerLink& link = ControllerLink::Get();
  // Weekday in the low byte, day of the month in the next, day of the year from bit 16 up, where
  // it may need more than eight bits. Tuesday 2024-03-05 gives 2, 5 and 64, packed as 0x400502.
  link.SetParameter(49,
                    static_cast<unsigned long>(now.tm_wday) |
                        static_cast<unsigned long>(now.tm_mday) << 8 |
                        static_cast<unsigned long>(now.tm_yday) << 16,
                    0, nullptr);
  // Zero-based month in the low byte and the years since 1900 above it. March 2024 is 2 and 124,
  // packed as 0x7C02. The year comes last, so values above 255 still fit.
  link.SetParameter(
      50, static_cast<unsigned long>(now.tm_mon) | static_cast<unsigned long>(now.tm_year) << 8, 0,
      nullptr);
  Printf("Date set to %04u-%02u-%02u in yyyy-mm-dd format", static_cast<unsigned>(v[0]),
         static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]));
}

// The video reference that belongs to a timecode rate.
int VideoRefOfRate(int rate) {
  // Indexed by the timecode rate. Rates 4 and 5 give reference 1, which SetSync refuses for video
  // sync, while rate 1 gives 2, which it lets pass.
  static int const refs[8] = {4, 2, 0, 0, 1, 1, 0, 0};
  return rate >= 0 && rate < 8 ? refs[rate] : 0;
}

// Switches the sync source the packet names, refused where the setup cannot
// follow it; the switch holds the link's sync lock.
void SetSync(NetworkLinkPacket* packet, NetworkLinkResult& r, RTXSemaphore* lock) {
  Controller* const c = theController;
  Prefs* const prefs = c->Prefs();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: SYNC command takes 1, not 0 paramters.");
    r.Fail(kFieldMissing, true);
    return;
  }
  int const wanted = packet->GetData8();
  // Starts as the stored preference so that writing it back below changes nothing, except for
  // kTdifWord, which asks for clock source 1.
  int tdifClock = prefs->TdifClockSource();
  int source = kInternal;
  int const digital = prefs->DigitalFormat();
  switch (wanted) {
    case kWordClock: source = kWordClock; break;
    case kVideo:
      // A refusal in this switch only records its code and lets the case run on to its break. The
      // test of r.code after the switch is what stops the command.
      if (c->SyncVideoRef() == 1 || c->SyncVideoRef() == 3) {
        Printf("MNC COMMAND ERROR: Invalid Video Rate, check TC Rate");
        r.Fail(kVideoRateInvalid);
      }
      source = kVideo;
      break;
    case kTimecode:
      if (c->SyncTimecodeSource() == 2) {
        Printf("MNC COMMAND ERROR: Current timecode format is MTC");
        r.Fail(kTimecodeConflict);
      }
      source = kTimecode;
      break;
    case kMidiTimecode:
      if (c->SyncTimecodeSource() == 1) {
        Printf("MNC COMMAND ERROR: Current timecode format is SMPTE");
        r.Fail(kTimecodeConflict);
      }
      source = kMidiTimecode;
      break;
    case kTwoChannelSync:
      // Bit 0 of the digital format tells the two-channel formats apart: set is S/PDIF, clear is
      // AES. The two wire values check opposite states of it and then select the same source.
      if ((digital & 1) != 0) {
        Printf("MNC COMMAND ERROR: Current digital 2-CH format is S/PDIF");
        r.Fail(kDigitalConflict);
      }
      source = kTwoChannelSync;
      break;
    case kSpdifTwoChannel:
      if ((digital & 1) == 0) {
        Printf("MNC COMMAND ERROR: Current digital 2-CH format is AES");
        r.Fail(kDigitalConflict);
      }
      source = kTwoChannelSync;
      break;
    case kAesMultiSync:
      Printf("MNC COMMAND ERROR: SYNC not implemented for AES-MULTI");
      r.Fail(kSyncNotSupported);
      break;
    case kAdatSync:
      if (Channels(&Audio::InstalledADATChannels) == 0) {
        Printf("MNC COMMAND ERROR: No ADAT card installed");
        r.Fail(kNoAdatCard);
      }
      source = kAdatSync;
      break;
    case kTdifLR:
      Printf("MNC COMMAND ERROR: SYNC not implemented for SYNC_TDIF");
      r.Fail(kSyncNotSupported);
      break;
    case kTdifWord:
      if (Channels(&Audio::InstalledTDIFChannels) == 0) {
        Printf("MNC COMMAND ERROR: No TDIF card installed");
        r.Fail(kNoTdifCard);
      }
      source = kTdifWord;
      tdifClock = 1;
      break;
    case kBiphase:
      Printf("MNC COMMAND ERROR: SYNC not implemented for SYNC_BIPHASE");
      r.Fail(kSyncNotSupported);
      break;
    default: source = kInternal; break;
  }
  // Nothing has been written up to here, so a refused source leaves the preferences and the
  // running sync as they were.
  if (r.code != 0) return;
  prefs->TdifClockSource(tdifClock);
  c->SetPrefs();
  // When sync already runs from this source the command ends here, so a repeated request does not
  // drop and re-lock it. The preferences above have been written by then.
  if (c->SlaveSyncFlag() != 0 && c->SyncSource() == source) return;
  RTXSemaphoreBlock hold(lock, 0);
  // Sync goes off before the source changes and comes back on as the last step, once the source,
  // the rechase mode and the start-up mode are in place. The controller is therefore never
  // switched over while slaved.
  c->SlaveSyncFlag(0);
  c->SyncSource(source);
  c->RechaseMode(prefs->RechaseFlag());
  // The start-up mode depends on the new source: 0 for the timecode sources, 1 for the clock
  // sources and for internal sync.
  prefs->StartUpSyncMode(source == kTimecode || source == kMidiTimecode || source == kBiphase ? 0
                                                                                              : 1);
  c->DirtyState(4);
  c->SlaveSyncFlag(1);
}

// Sets the timecode format and rate, and re-locks a running sync to them.
void SetSyncOptions(NetworkLinkPacket* packet, NetworkLinkResult& r, RTXSemaphore* lock) {
  // Both bytes are read and checked before anything is stored, so a bad rate does not leave a new
  // format behind. The settings are then stored even with sync off, and the re-lock at the end
  // follows only when sync is running.
  Controller* const c = theController;
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: SET_SYNC_OPTIONS command takes 2, not 0 paramters.");
    r.Fail(kFieldMissing);
    return;
  }
  int const format = packet->GetData8();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: SET_SYNC_OPTIONS command takes 2, not 1 paramters.");
    r.Fail(kFieldMissing);
    return;
  }
  int const rate = packet->GetData8();
  if (format < 1 || format > 2) {
    Printf("MNC COMMAND ERROR: Invalid timecode format %d (SET_SYNC_OPTIONS)", format);
    r.Fail(kTimecodeFormatInvalid);
    return;
  }
  if (rate > 7) {
    Printf("MNC COMMAND ERROR: Invalid timecode rate %d (SET_SYNC_OPTIONS)", rate);
    r.Fail(kTimecodeRateInvalid);
    return;
  }
  // changed decides whether a running sync has to be touched at all. videoChanged picks the full
  // restart for video sync, because the reference it locks to has moved.
  bool changed = false, videoChanged = false;
  if (format != c->SyncTimecodeSource()) {
    c->SyncTimecodeSource(format);
    c->TimecodeReference(format);
    c->DirtyState(5);
    changed = true;
  }
  if (rate != c->SyncTimecodeRate()) {
    c->SmpteRate(rate);
    // The video reference follows the rate. Two rates can share one, as 4 and 5 do, and then the
    // controller's video rate is left alone.
    int const ref = VideoRefOfRate(rate);
    if (ref != c->SyncVideoRef()) {
      c->VideoRate(ref);
      videoChanged = true;
    }
    c->DirtyState(5);
    changed = true;
  }
  if (!changed || c->SlaveSyncFlag() == 0) return;
  RTXSemaphoreBlock hold(lock, 0);
  int const source = c->SyncSource();
  // These are both timecode references and sync sources: 1 is kTimecode and 2 is kMidiTimecode. A
  // unit slaved to SMPTE is thus moved to MTC when the format changes to 2, and the other way
  // round.
  int const reference = format == 2 ? 2 : 1;
  if (source == kTimecode || source == kMidiTimecode) {
    c->SlaveSyncFlag(0);
    c->SyncSource(reference);
    c->TimecodeReference(reference);
    c->SlaveSyncFlag(1);
  } else if (source == kVideo && (c->SyncVideoRef() == 1 || c->SyncVideoRef() == 3)) {
    // Sync is switched off and stays off, because there is no usable video reference to lock to.
    // SetSync refuses video for the same references 1 and 3.
    c->SlaveSyncFlag(0);
    Printf("MNC COMMAND ERROR: No valid video reference for this SMPTE rate");
  } else if (source == kVideo && videoChanged) {
    // The chase state is read before sync goes off and is raised again only after sync is back, so
    // a chasing unit goes on chasing across the restart.
    int const chasing = c->SlaveChaseFlag();
    c->SlaveSyncFlag(0);
    c->TimecodeReference(format);
    c->SlaveSyncFlag(1);
    if (chasing != 0) c->SlaveChaseFlag(1);
  } else {
    // Sources that depend on neither timecode nor a changed video reference keep their sync. Only
    // chasing is paused while the timecode reference is replaced.
    int const chasing = c->SlaveChaseFlag();
    if (chasing != 0) c->SlaveChaseFlag(0);
    c->TimecodeReference(format);
    if (chasing != 0) c->SlaveChaseFlag(1);
  }
}

// Sets the sync offset from its timecode fields and polarity.
void SetSyncOffset(NetworkLinkPacket* packet, NetworkLinkResult& r, RTXSemaphore* lock) {
  Controller* const c = theController;
  static char const* const fields[5] = {"hours", "minutes", "seconds", "frames", "subframes"};
  unsigned char v[5];
  for (int i = 0; i < 5; ++i) {
    if (!packet->MoreBytes()) {
      Printf("MNC COMMAND ERROR: No %s value given for SET_SYNC_OFFSET", fields[i]);
      r.Fail(kFieldMissing);
      return;
    }
    v[i] = packet->GetData8();
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No offset polarity (+/-) given for SET_SYNC_OFFSET");
    r.Fail(kFieldMissing);
    return;
  }
  // Only 0 and 1 are accepted, and the value goes to the controller unchanged together with the
  // position.
  int const sign = packet->GetData8();
  if (sign != 0 && sign != 1) {
    Printf("MNC COMMAND ERROR: Invalid offset polarity %d (SET_SYNC_OFFSET)", sign);
    r.Fail(kOffsetSignInvalid);
    return;
  }
  int const rate = c->SmpteRate();
  // The highest frame number depends on the controller's current rate: where the limit is 30,
  // frame 29 passes and 30 is refused. Subframes run from 0 to 99.
  if (v[0] > 23 || v[1] >= 60 || v[2] >= 60 || v[3] >= GetMaxSMPTEFrames(rate) || v[4] >= 100) {
    Printf(
        "MNC COMMAND ERROR: Offset %02u:%02u:%02u:%02u.%02u is not valid at rate %d "
        "(SET_SYNC_OFFSET)",
        v[0], v[1], v[2], v[3], v[4], rate);
    r.Fail(kTimecodeInvalid);
    return;
  }
  SMPTE const offset(v[0], v[1], v[2], v[3], v[4], rate);
  // The position is counted in samples at the song's sample rate, so the same timecode gives
  // another position in a song with another rate. The result is tested before the lock is taken.
  SampleNumber position = offset.GetSample(static_cast<unsigned long>(c->Song()->SampleRate()));
  if (position.IsInvalid()) {
    Printf("MNC COMMAND ERROR: Offset gives no valid position (SET_SYNC_OFFSET)");
    r.Fail(kPositionInvalid);
    return;
  }
  RTXSemaphoreBlock hold(lock, 0);
  c->SyncOffset(&position, sign);
  r.dirty = 1;
}

// Sets the sample rate (parameter 0) or the audio format (1), refused while
// playing or where recorded audio forbids it.
void SetParameter(NetworkLinkPacket* packet, NetworkLinkResult& r) {
  Controller* const c = theController;
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: Expecting a parameter type. (%s)", "SET_PARAMETER");
    r.Fail(kFieldMissing);
    return;
  }
  int const parameter = packet->GetData8();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: Expecting a parameter value. (%s)", "SET_PARAMETER");
    r.Fail(kFieldMissing);
    return;
  }
  long const value = static_cast<long>(packet->GetData32());
  bool const stopped = c->State() == Controller::kStopped;
  bool const audio = c->Song()->HasAudio() != 0;
  if (parameter == 0) {
    static long const rates[] = {32000, 44056, 44100,  47952,  48000,  64000,  88112, 88200,
                                 95904, 96000, 128000, 176224, 176400, 191808, 192000};
    bool known = false;
    for (long const rate : rates) known = known || rate == value;
    if (!known) {
      Printf("MNC COMMAND ERROR: Invalid sample rate value %ld. (%s)", value, "SET_PARAMETER");
      r.Fail(kSampleRateInvalid);
      return;
    }
    // Comes before the transport test, so asking for the rate already in use succeeds even while
    // playing.
    if (value == c->Song()->SampleRate()) return;
    if (!stopped) {
      Printf("MNC COMMAND ERROR: Can't change sample rate while playing. (%s)", "SET_PARAMETER");
      r.Fail(kSampleRateRefused);
      return;
    }
    // Higher rates use more physical tracks for one logical track: 1 up to 48000, 2 up to 96000, 4
    // above. With audio recorded at 44100 a change to 48000 passes, since both need 1, while 88200
    // needs 2 and is refused.
    auto const perTrack = [](long rate) { return rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4; };
    if (audio && perTrack(value) != c->PhysicalTracksPerLogicalTrack(0)) {
      Printf(
          "MNC COMMAND ERROR: Can't change sample rate to another range--audio recorded. "
          "(%s)",
          "SET_PARAMETER");
      r.Fail(kSampleRateRefused);
      return;
    }
    r.error = c->SampleRate(value, 0) != 0 ? 1 : 0;
    r.dirty = 1;
    return;
  }
  if (parameter == 1) {
    if (value != 0 && value != 2) {
      Printf("MNC COMMAND ERROR: Invalid audio format %ld. (%s)", value, "SET_PARAMETER");
      r.Fail(kAudioFormatInvalid);
      return;
    }
    // Stricter than the sample rate: any recorded audio blocks a change of format, whatever the
    // two formats are.
    if (!stopped || audio) {
      Printf(!stopped ? "MNC COMMAND ERROR: Can't change audio format while playing. (%s)"
                      : "MNC COMMAND ERROR: Audio recorded -- can't change audio format. (%s)",
             "SET_PARAMETER");
      r.Fail(kAudioFormatRefused);
      return;
    }
    // The resets stand after the last refusal, so a refused request leaves the undo state and the
    // clipboard alone.
    c->ResetUndo(0);
    c->System()->Clip()->Reset(SampleNumber(0));
    c->System()->NPE()->Reset(0);
    r.error = c->AudioFormat(static_cast<int>(value)) != 0 ? 1 : 0;
    r.dirty = 1;
    return;
  }
  Printf("MNC COMMAND ERROR: Invalid parameter type. (%s)", "SET_PARAMETER");
  r.Fail(kParameterInvalid);
}

// Turns the machine link off, or on with the message a refusal shows.
void ToggleMorvuLink(NetworkLinkResult& r) {
  Controller* const c = theController;
  Prefs* const prefs = c->Prefs();
  // The command carries no wanted state. It inverts the current one, so sending it twice brings
  // the link back to where it was.
  if (c->MorvuLinkFlag() != 0) {
    c->MorvuLinkFlag(0, 1);
    prefs->StartUpLinkMode(0);
    c->DirtyState(4);
    return;
  }
  int const result = c->MorvuLinkFlag(1, 1);
  r.error = result != 0 ? 1 : 0;
  if (result != 0) {
    // Results without an entry here are shown as a plain link error, and only 40 fills the second
    // display line. The start-up mode is not touched on this path, so a refused link is not
    // recorded for the next start.
    char const* line1 = result == 40   ? "INCOMPATIBLE S/W"
                        : result == 39 ? "DUPLICATE IDS"
                        : result == 44 ? "NO SLAVES FOUND"
                                       : "LINK ERROR";
    char const* line2 = result == 40 ? "ON SLAVE UNITS" : "";
    Printf("MNC: MORVULINK refused (%d): %s%s%s", result, line1, *line2 != 0 ? " " : "", line2);
    ControllerBusy::Get().Message(line1, line2, 0);
    return;
  }
  prefs->StartUpLinkMode(1);
  c->DirtyState(4);
}

}  // namespace

// True means the command belongs to this group, also when it failed, in which case the reason is
// in r. False means only that the command is not handled here.
bool NetworkLinkTask::SystemCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  switch (packet->Command()) {
    case kSetTime: SetTime(packet, r); return true;
    case kSetDate: SetDate(packet, r); return true;

    case kSync: SetSync(packet, r, syncRefSem); return true;

    case kChase: {
      // Chase shares this semaphore with SetSyncOptions, which also lowers and raises the chase
      // flag. It is taken before the flag is read, so the inversion works on a value that the
      // other command is not changing.
      RTXSemaphoreBlock hold(syncOptionsSem, 0);
      int const on = c->SlaveChaseFlag() != 0 ? 0 : 1;
      if (on != 0 && c->SyncSource() == kBiphase) {
        Printf("MNC COMMAND ERROR: SYNC not implemented for SYNC_BIPHASE");
        r.Fail(kSyncNotSupported);
        return true;
      }
      c->SlaveChaseFlag(on);
      return true;
    }

    case kSetSyncOptions: SetSyncOptions(packet, r, syncOptionsSem); return true;

    case kSetSyncOffset: SetSyncOffset(packet, r, syncOffsetSem); return true;

    case kSetParameter: SetParameter(packet, r); return true;

    case kMorvuLink: ToggleMorvuLink(r); return true;

    case mncp::kBandwidthTest: {
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No packets sent-total given");
        r.Fail(kFieldMissing);
        return true;
      }
      unsigned long const sent = packet->GetData32();
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No max-packets value given");
        r.Fail(kFieldMissing);
        return true;
      }
      unsigned long const total = packet->GetData32();
      // Only a packet whose count has reached the total is acknowledged: 4999 of 5000 gets no
      // answer, 5000 of 5000 does. A total of 0 is acknowledged at once.
      if (sent >= total) SendAck(packet->Command(), packet->PeerAddress(), packet->PeerPort());
      return true;
    }

    case mncp::kBandwidthTest2: {
      // Filler without a terminating null; its size is passed on explicitly and it must not be
      // used as a string.
      char text[kBandwidthFill];
      std::memset(text, 'a', sizeof text);
      for (int n = 1; n <= kBandwidthPackets; ++n) {
        // Waits in steps of 5 milliseconds while the transmit queue is full, so that the test data
        // is not dropped for lack of room. The handler does not return until the last packet has
        // been handed over. Without a transmitter there is no wait, and Transmit deletes the
        // packets.
        while (theNetworkLinkTransmitter != nullptr && !theNetworkLinkTransmitter->RoomInQueue())
          snooze(5000);
        // A new packet for each round, since Transmit takes ownership and the previous one may
        // still be queued. Counting from 1 lets the last packet carry 5000 of 5000.
        auto* out = new NetworkLinkPacket(0, mncp::kBandwidthTest2, 0);
        out->SetData32(static_cast<unsigned long>(n));
        out->SetData32(kBandwidthPackets);
        out->SetData(text, sizeof text);
        out->Peer(packet->PeerAddress(), packet->PeerPort());
        Transmit(out);
      }
      Printf("All BANDWIDTH_TEST2 data sent.");
      return true;
    }
    default: return false;
  }
}
