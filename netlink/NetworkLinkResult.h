// What one command of the network link fills in while it runs, the return
// codes the commands answer with, and the payload readers they share. Only
// the command sources of the link include it.
#pragma once

#include <cstdint>
#include <string>

#include "netlink/NetworkLinkPacket.h"

// The result record of one command.
struct NetworkLinkResult {
  int32_t code = 0;
  int32_t second = 0;
  int32_t third = 0;
  int32_t type = 1;
  int32_t error = 0;
  int32_t dirty = 0;
  // The paged lists' context field (the volume, the project, the LIST length).
  int32_t context = 0;
  // The return text of the CD replies.
  char text[80] = {};

  void Fail(int32_t c, bool setError = false) {
    code = c;
    if (setError) error = 1;
  }
};

namespace mncp {

// Return codes of command execution.
enum ReturnCode : int32_t {
  kTimecodeInvalid = 2,
  kPositionInvalid = 3,
  kFieldMissing = 4,
  kChasing = 5,
  kTrackInvalid = 6,
  kTimecodeFormatInvalid = 11,
  kTimecodeRateInvalid = 12,
  kUnknownCommand = 13,
  kSyncNotSupported = 14,
  kOffsetSignInvalid = 15,
  kTransportRolling = 16,
  kValueOutOfRange = 17,
  kVideoRateInvalid = 18,
  kTimecodeConflict = 20,
  kDigitalConflict = 21,
  kNoAdatCard = 22,
  kNoTdifCard = 23,
  kLocatorExists = 24,
  kNoFreeLocator = 25,
  kNoSuchLocator = 26,
  kBadLocateOperation = 27,
  kEditUnsupported = 28,
  kEditModeInvalid = 29,
  kOutOfMemory = 30,
  kEditNoTracks = 31,
  kEditNoSpace = 32,
  kClipboardEmpty = 33,
  kClipboardNoTracks = 34,
  kClipboardFormat = 35,
  kClipboardRate = 36,
  kInPointUndefined = 37,
  kOutPointUndefined = 38,
  kOutBeforeIn = 39,
  kShorterThanFade = 40,
  kShorterThanTwoFades = 41,
  kPasteTrackCount = 42,
  kPasteAcrossMachines = 43,
  kInputRouteInvalid = 44,
  kStringSize = 45,
  kNoSuchProject = 46,
  kNoFreeProject = 47,
  kFileNotFound = 58,
  kNoAesCard = 76,
  kTdifBankInvalid = 77,
  kDigitalTracksInvalid = 78,
  kNoDigitalFormat = 79,
  kSampleRateInvalid = 80,
  kParameterInvalid = 81,
  kSampleRateRefused = 82,
  kAudioFormatInvalid = 83,
  kAudioFormatRefused = 84,
  kNotRiff = 87,
  kNoteLineInvalid = 89,
  kNoMadiCard = 90,
  kNotesWhileRolling = 91,
};

// Payload bytes left before the checksum.
inline int Remaining(NetworkLinkPacket const* packet) {
  return packet->PacketSize() - 1 - packet->StreamCount();
}

// A track mask of one or two u24 words (tracks 1-24, then 25-48); false
// when not even the first word is there. The second word is taken when
// its three bytes are there and `after` bytes still follow it.
template <class Mask>
bool ReadTrackMask(NetworkLinkPacket* packet, Mask* mask, int after = 0) {
  if (!packet->MoreBytes()) return false;
  mask->Mask(0, packet->GetData24() & 0xFFFFFF);
  mask->Mask(1, Remaining(packet) >= 3 + after ? packet->GetData24() & 0xFFFFFF : 0);
  return true;
}

// Up to count payload bytes; fewer when the payload ends first.
inline std::string ReadBytes(NetworkLinkPacket* packet, unsigned long count) {
  std::string out;
  while (out.size() < count && packet->MoreBytes())
    out.push_back(static_cast<char>(packet->GetData8()));
  return out;
}

}  // namespace mncp
