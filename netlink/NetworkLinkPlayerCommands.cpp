// The network link's CD and clip commands: the disc played, paused and
// looped in the recorder's drive, and a sound file auditioned through the
// clip player. CD replies carry a return text (types 7 and 8).
#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "netlink/NetworkLinkPlayers.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkRiff.h"
#include "netlink/NetworkLinkTask.h"

namespace {

using namespace mncp;

// Carries out the CD and clip commands of the network link. PlayerCommand drives
// NetworkLinkPlayers and leaves the outcome in the Result: the drive's own status mostly in
// second, the code derived from it by the converters in code. The clip commands finish on their
// own, while the CD commands, apart from the media query, share one path that checks the disc,
// then the track range, then starts playing. PLAY_CLIP and STOP_CLIP are tied together by
// clipPlaying, and cdLoop is raised once a loop has started.
enum : int32_t {
  kNoDisc = 69,
  kDoorOpen = 70,
  kNotReady = 71,
  kNoMedia = 72,
  kMediaChanged = 73,
  kDriveError = 74,
  kTrackOutside = 75,
  kNoClip = 85,
};

constexpr unsigned long kMaxPath = 1023;

}  // namespace

// A status of -1 gives 0 like a success, since it is no device code. Callers that must tell it
// apart test for -1 themselves and fetch the text with LastError.
int NetworkLinkTask::ConvertCD_Command_Error_2_MNC_RETCODE(int status) {
  if (status == -1 || status >= 0) return 0;
  switch (static_cast<status_t>(status)) {
    case B_DEV_NO_MEDIA: return kNoMedia;
    case B_DEV_NOT_READY: return kNotReady;
    case B_DEV_MEDIA_CHANGED: return kMediaChanged;
    case B_DEV_DOOR_OPEN: return kDoorOpen;
    default: return kDriveError;
  }
}

// Leaves the text untouched when the status converts to 0. The copy is not bounded, so the
// caller's array must hold the longest message, 27 characters and the terminator.
void NetworkLinkTask::ConvertCD_Command_Error_2_MNC_RETSTRING(char* text, int status) {
  if (ConvertCD_Command_Error_2_MNC_RETCODE(status) == 0) return;
  char const* message = "DVD drive not ready";
  if (status == B_DEV_NO_MEDIA)
    message = "DVD or CD media not present";
  else if (status == B_DEV_MEDIA_CHANGED)
    message = "DVD or CD media changed";
  else if (status == B_DEV_DOOR_OPEN)
    message = "DVD drive door open";
  std::strcpy(text, message);
}

// Both 0 (no disc) and 1 (disc present) give code 0, so a 0 from here does not prove that a disc
// is there.
int NetworkLinkTask::ConvertCD_MediaPresent_Error_2_MNC_RETCODE(int status) {
  return status == 0 || status == 1 ? 0 : ConvertCD_Command_Error_2_MNC_RETCODE(status);
}

int NetworkLinkTask::ConvertCD_Play_Error_2_MNC_RETCODE(int status) {
  return status == 0 || status == -1 ? 0 : ConvertCD_Command_Error_2_MNC_RETCODE(status);
}

// A sound file inside the machine root played as a clip, one at a time.
void NetworkLinkTask::PlayClipCommand(NetworkLinkPacket* packet, Result& r) {
  NetworkLinkPlayers& cd = NetworkLinkPlayers::Get();
  if (clipPlaying.load()) {
    Printf("MNC COMMAND ERROR: Device not ready or busy");
    r.Fail(kNotReady);
    return;
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No wav name given to play");
    r.Fail(kFieldMissing);
    return;
  }
  unsigned long const length = packet->GetData32();
  // Checked before ReadBytes, so a length outside 1 to 1023 is never used for reading. A length
  // field lying behind the buffer reads as 0 and is refused here as well.
  if (length < 1 || length > kMaxPath) {
    Printf("MNC COMMAND ERROR: Invalid file name size, expecting 1-%lu but received %lu", kMaxPath,
           length);
    r.Fail(kStringSize);
    return;
  }
  std::string const path = ReadBytes(packet, length);
  // The clip must lie inside the machine root like every path a peer names.
  std::string const safe = RiffSafePath(path);
  // An empty result from RiffSafePath is answered like a missing file, without calling the player.
  status_t const result = safe.empty() ? B_ENTRY_NOT_FOUND : cd.PlaySound(safe.c_str());
  if (result == B_NO_INIT) {
    Printf("MNC COMMAND ERROR: Device not ready or busy");
    r.Fail(kNotReady);
  } else if (result == B_ENTRY_NOT_FOUND) {
    Printf("MNC COMMAND ERROR: Sound file not found %s", path.c_str());
    r.Fail(kFileNotFound);
  } else {
    clipPlaying.store(true);
  }
  return;
}

// Returns true for every command handled here, even a failed one, whose error is in the Result;
// false means the command belongs elsewhere.
bool NetworkLinkTask::PlayerCommand(NetworkLinkPacket* packet, Result& r) {
  NetworkLinkPlayers& cd = NetworkLinkPlayers::Get();
  unsigned long const command = packet->Command();
  char const* const name = mncp::CommandName(command);
  switch (command) {
    case kCdMediaPresent: {
      r.type = 7;
      status_t const status = cd.MediaStatus();
      // A changed disc still counts as present, though the reply text then says that the media
      // changed.
      r.second = status == 0 || status == B_DEV_MEDIA_CHANGED ? 1 : 0;
      ConvertCD_Command_Error_2_MNC_RETSTRING(r.text, status);
      return true;
    }
    case kCdPlay:
    case kCdPlayFromTo:
    case kCdLoopFrom:
    case kCdStop:
    case kCdPause:
    case kCdResume:
    case kCdGetTrackRange: break;
    case kPlayClip: {
      PlayClipCommand(packet, r);
      return true;
    }
    case kStopClip:
      if (!clipPlaying.load()) {
        Printf("MNC COMMAND ERROR: No clip is playing (STOP_CLIP)");
        r.Fail(kNoClip);
        return true;
      }
      cd.StopSound();
      cd.UnMute();
      // Lowered last, so PLAY_CLIP stays refused until the sound is stopped and the mute lifted.
      clipPlaying.store(false);
      return true;
    default: return false;
  }

  // The CD commands: a disc must be there first.
  r.type = command == kCdGetTrackRange ? 8 : 7;
  int const present = cd.CheckMediaPresent();
  r.code = ConvertCD_MediaPresent_Error_2_MNC_RETCODE(present);
  // The converter gave code 0 for an empty drive, so this case needs its own test; the one on the
  // code below would let it through.
  if (present == 0) {
    r.Fail(kNoDisc);
    r.second = -1;
    cd.LastError(r.text, sizeof r.text);
    return true;
  }
  if (r.code != 0) {
    r.second = present;
    Printf("MNC COMMAND ERROR: Device not ready (%s)", name);
    return true;
  }
  // Answered before the track list is read, as these three need no track number.
  if (command == kCdStop || command == kCdPause || command == kCdResume) {
    status_t const answer = command == kCdStop    ? cd.Stop()
                            : command == kCdPause ? cd.Pause()
                                                  : cd.Resume();
    r.second = answer;
    r.code = ConvertCD_Command_Error_2_MNC_RETCODE(answer);
    return true;
  }
  int first = 0, last = 0;
  status_t const tracks = cd.GetTracks(&first, &last);
  // Tested apart from the other errors because the converter would turn -1 into code 0, a success.
  if (tracks == -1) {
    r.Fail(kNoDisc);
    r.second = -1;
    cd.LastError(r.text, sizeof r.text);
    return true;
  }
  if (tracks != 0) {
    r.code = ConvertCD_Command_Error_2_MNC_RETCODE(tracks);
    return true;
  }
  if (command == kCdGetTrackRange) {
    r.second = first;
    r.third = last;
    return true;
  }
  // Both ends are included: on a disc with tracks 1 to 12, track 12 passes and 13 does not. The
  // test works on the long value, before it is narrowed to int for the player.
  auto inRange = [&](long track) { return track >= first && track <= last; };
  auto outside = [&](long track) {
    Printf(
        "MNC COMMAND ERROR: Track %ld is not a valid CD track# from which to play, valid "
        "track range is %d - %d (%s)",
        track, first, last, name);
    r.Fail(kTrackOutside);
    r.second = -1;
  };
  status_t played = 0;
  if (command == kCdPlay) {
    if (!packet->MoreBytes()) {
      Printf("No track given, playing entire CD from track 1 (%s)", name);
      played = cd.PlayFrom(1);
    } else {
      long const track = static_cast<long>(packet->GetData32());
      if (!inRange(track)) {
        outside(track);
        return true;
      }
      played = cd.Play(static_cast<int>(track));
    }
  } else if (command == kCdPlayFromTo) {
    // Missing fields fall back to the whole disc. With tracks 1 to 12, a lone 3 plays from 3 to
    // 12.
    long from = 1, to = last;
    if (packet->MoreBytes()) {
      from = static_cast<long>(packet->GetData32());
      to = packet->MoreBytes() ? static_cast<long>(packet->GetData32()) : last;
    }
    if (!inRange(from) || !inRange(to)) {
      // If both tracks are out of range, the starting one is reported.
      outside(!inRange(from) ? from : to);
      return true;
    }
    played = cd.PlayRange(static_cast<int>(from), static_cast<int>(to));
  } else {
    long track = 1;
    if (packet->MoreBytes())
      track = static_cast<long>(packet->GetData32());
    else
      Printf("No track given, looping entire CD from track 1 (%s)", name);
    if (!inRange(track)) {
      outside(track);
      return true;
    }
    // Starts the disc just as a plain play without a track does; what marks it as a loop is the
    // cdLoop flag set below.
    played = cd.PlayFrom(static_cast<int>(track));
  }
  r.second = played;
  r.code = ConvertCD_Play_Error_2_MNC_RETCODE(played);
  if (played == -1) cd.LastError(r.text, sizeof r.text);
  // Code 0 alone is not enough, because a failed start of -1 converts to 0 too and must not raise
  // the loop flag.
  if (command == kCdLoopFrom && r.code == 0 && played != -1) cdLoop.store(true);
  return true;
}
