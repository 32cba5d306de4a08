// MNCP command execution on the network link's task: the dispatch, the
// result and reply conventions, and the transport, locate and scan commands.
// Every change to the recorder goes through the controller's queued
// commands; a refused command logs "MNC COMMAND ERROR: " with its reason.
#include <cstdio>
#include <cstring>

#include "Drivers/sync/SMPTE.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "iface/Archiver.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkTask.h"
#include "file/filelib/records/CStorageDeviceData.h"

namespace {

using namespace mncp;

// Counts characters without the terminator, so the buffer in EditLoc is one byte larger.
constexpr int kMaxLocatorName = 16;
// The paged lists: data bytes a packet may carry after its seven fields.
constexpr int kPagedLimitBase = 1451;
// The project list: 20 bytes an entry on the wire, 21 announced.
constexpr int kProjectLimitBase = 1447;
constexpr int kProjectEntrySize = 21;
// Four bytes of project number followed by sixteen of name.
constexpr int kProjectWireSize = 20;

}  // namespace

// Text longer than the entry's buffer is cut to fit. No terminator is added, so readers must go by
// the stored length, as SendPagedList does.
void NetworkLinkTask::AddEntry(TextList* list, char const* text, size_t length, int kind) {
  TextEntry e;
  size_t const n = length < sizeof e.text ? length : sizeof e.text;
  std::memcpy(e.text, text, n);
  e.length = static_cast<int32_t>(n);
  e.kind = kind;
  list->push_back(e);
}

// Starts a reply addressed to the sender of the request, with the part that is the same for each
// result type: one byte of link ID, then the command being answered and the result type, four
// bytes each. The caller appends the data length and the data, then hands the packet to
// SendReturnData and doesn't touch it again.
NetworkLinkPacket* NetworkLinkTask::ReplyPacket(NetworkLinkPacket const& request, Result const& r) {
  auto* reply = new NetworkLinkPacket(0, mncp::kSlaveReturnData, UniqueTag());
  reply->SetData8(static_cast<unsigned char>(LinkID()));
  reply->SetData32(request.Command());
  reply->SetData32(static_cast<unsigned long>(r.type));
  reply->Peer(request.PeerAddress(), request.PeerPort());
  return reply;
}

// Sends a list of variable-length entries as one or more packets. The whole list is divided in a
// first pass because each packet carries the packet total, which isn't known until the last entry
// has been placed.
void NetworkLinkTask::SendPagedList(NetworkLinkPacket const& request, Result const& r,
                                    TextList const& list) {
  // First the division, so that every packet can say how many there are.
  struct Page {
    size_t first = 0, count = 0;
    // Counts the entries with their two leading fields, but not the packet's own seven fields.
    unsigned long bytes = 0;
  };
  // Starting with one empty page means an empty list still produces a reply: packet 1 of 1 with no
  // entries.
  std::vector<Page> pages(1);
  // The 9 bytes are the link ID, command and type that ReplyPacket has already written (1 + 4 +
  // 4).
  int const limit = kPagedLimitBase - (NetworkLinkPacket::kHeaderSize + 9);
  for (size_t i = 0; i < list.size(); ++i) {
    // Each entry is preceded by its kind and its length, four bytes each, so a text of 12
    // characters takes 20 bytes.
    unsigned long const size = static_cast<unsigned long>(list[i].length) + 8;
    // The count test keeps an entry larger than the limit from leaving an empty page behind it;
    // such an entry gets a page to itself. Entries are never split between packets.
    if (pages.back().count > 0 && pages.back().bytes + size > static_cast<unsigned long>(limit)) {
      Page next;
      next.first = i;
      pages.push_back(next);
    }
    pages.back().count++;
    pages.back().bytes += size;
  }
  for (size_t n = 0; n < pages.size(); ++n) {
    NetworkLinkPacket* reply = ReplyPacket(request, r);
    reply->SetData32(pages[n].bytes);
    reply->SetData32(static_cast<unsigned long>(r.code));
    reply->SetData32(static_cast<unsigned long>(r.context));
    reply->SetData32(pages[n].count);
    reply->SetData32(list.size());
    // Packets are numbered from 1, so the first of three says 1 of 3.
    reply->SetData32(n + 1);
    reply->SetData32(pages.size());
    for (size_t i = pages[n].first; i < pages[n].first + pages[n].count; ++i) {
      reply->SetData32(static_cast<unsigned long>(list[i].kind));
      reply->SetData32(static_cast<unsigned long>(list[i].length));
      reply->SetData(list[i].text, list[i].length);
    }
    SendReturnData(reply);
  }
}

// Entries have a fixed size here, so the division into packets is plain arithmetic and needs no
// first pass as in SendPagedList.
void NetworkLinkTask::SendProjectList(NetworkLinkPacket const& request, Result const& r) {
  int const limit = kProjectLimitBase - (NetworkLinkPacket::kHeaderSize + 9);
  size_t const perPacket = static_cast<size_t>(limit / kProjectEntrySize);
  size_t const total = projectList.size();
  // Rounds up, and sends one packet even for no projects so that the requester gets an answer. If
  // 60 entries fitted a packet, 60 projects would give (60 + 59) / 60 = 1 packet and 61 would give
  // 2.
  size_t const packets = total == 0 ? 1 : (total + perPacket - 1) / perPacket;
  for (size_t n = 0; n < packets; ++n) {
    size_t const first = n * perPacket;
    // All packets but the last are full; the last takes what remains, which is 0 for an empty
    // list.
    size_t const count = total - first < perPacket ? total - first : perPacket;
    NetworkLinkPacket* reply = ReplyPacket(request, r);
    bool const last = n + 1 == packets;
    reply->SetData32(last ? static_cast<unsigned long>(kProjectEntrySize * count)
                          : static_cast<unsigned long>(limit));
    reply->SetData32(static_cast<unsigned long>(r.code));
    reply->SetData32(kProjectEntrySize);
    reply->SetData32(count);
    reply->SetData32(total);
    reply->SetData32(n + 1);
    reply->SetData32(packets);
    for (size_t i = first; i < first + count; ++i) {
      reply->SetData32(static_cast<unsigned long>(projectList[i].number));
      // Copies a fixed 16 bytes whatever the length of the name, so the name field must be at
      // least that wide.
      reply->SetData(projectList[i].name, kProjectWireSize - 4);
    }
    SendReturnData(reply);
  }
}

void NetworkLinkTask::SendVolumeList(NetworkLinkPacket const& request, Result const& r) {
  // The volume ID (4) plus letter (3), name (14) and label (256). This must change together with
  // the buffers in the loop below.
  constexpr unsigned long kEntrySize = 277;
  constexpr unsigned long kLimit = 1435;
  unsigned long const total = static_cast<unsigned long>(CountDevices());
  unsigned long const size = total * kEntrySize < kLimit ? total * kEntrySize : kLimit;
  NetworkLinkPacket* reply = ReplyPacket(request, r);
  reply->SetData32(size);
  reply->SetData32(static_cast<unsigned long>(r.code));
  reply->SetData32(kEntrySize);
  reply->SetData32(total);
  unsigned long sent = 0;
  // 1435 / 277 leaves room for five entries. Further devices are not listed, though the total sent
  // above still counts them.
  for (CStorageDeviceData* d = devices.peekHead(); d != nullptr && sent < kLimit / kEntrySize;
       d = devices.next(d), ++sent) {
    char letter[3], name[14], label[256];
    // Fills a fixed-width field with blanks and copies the text over them. A null text leaves all
    // blanks, and a text as wide as the field leaves no terminator.
    auto pad = [](char* out, size_t width, char const* text) {
      std::memset(out, ' ', width);
      size_t const n = text != nullptr ? strnlen(text, width) : 0;
      if (n > 0) std::memcpy(out, text, n);
    };
    pad(letter, sizeof letter, d->Letter());
    pad(name, sizeof name, d->Name());
    // The name with its terminator, blanks after it; a longer one is cut.
    pad(label, sizeof label, d->Label());
    size_t const n = d->Label() != nullptr ? strnlen(d->Label(), sizeof label) : 0;
    // Must follow the padding, which writes no terminator. A null label becomes a zero byte
    // followed by 255 blanks.
    if (n < sizeof label) label[n] = 0;
    reply->SetData32(static_cast<unsigned long>(d->VolumeID()));
    reply->SetData(letter, sizeof letter);
    reply->SetData(name, sizeof name);
    reply->SetData(label, sizeof label);
  }
  SendReturnData(reply);
}

// Runs one command and answers it as the packet's flags ask. Returns 1 if the command left a
// return code or an error in the result, otherwise 0.
int NetworkLinkTask::ProcessPacket(NetworkLinkPacket* packet) {
  unsigned long const command = packet->Command();
  char const* const name = mncp::CommandName(command);
  if (command != mncp::kBandwidthTest && command != mncp::kBandwidthTest2) {
    char title[64];
    std::snprintf(title, sizeof title, "MNC Received %s command", name);
    packet->Dump(title);
  }
  Result r;
  // Has to come before the flags are read, since a command may change them on the packet to hold
  // back the answer.
  RunCommand(packet, r);
  // A command that answers later (the import) clears the flags.
  unsigned char flags = packet->Flags();
  if (r.code != 0)
    Printf("MNC COMMAND ERROR: %s answered with return code %d", name, static_cast<int>(r.code));
  // Commands such as MarkLoc just set the mark in the result and leave the notification to this
  // line; EditLoc and MarkSpecialLocatePoint call DirtyState themselves.
  if (r.dirty != 0 && theController != nullptr) theController->DirtyState(7);

  // Return data takes precedence: a request with both flags set gets the data and no separate
  // acknowledgement.
  if ((flags & mncp::kFlagReturnData) != 0) {
    switch (r.type) {
      case 1:
      case 2: {
        NetworkLinkPacket* reply = ReplyPacket(*packet, r);
        // The length covers what follows it: the code alone for type 1, the code and a second
        // value for type 2.
        reply->SetData32(r.type == 1 ? 4 : 8);
        reply->SetData32(static_cast<unsigned long>(r.code));
        if (r.type == 2) reply->SetData32(static_cast<unsigned long>(r.second));
        SendReturnData(reply);
        break;
      }
      case 3: SendProjectList(*packet, r); break;
      case 4: SendVolumeList(*packet, r); break;
      case 5: SendPagedList(*packet, r, fileList); break;
      case 7:
      case 8: {
        NetworkLinkPacket* reply = ReplyPacket(*packet, r);
        // The bounded search copes with a text that fills its buffer without a terminator. The
        // text travels without one, preceded by its length.
        size_t const n = strnlen(r.text, sizeof r.text);
        // Type 7 has three four-byte fields before the text (code, second value, text length) and
        // type 8 has four. A text of 5 characters gives 17 or 21.
        reply->SetData32((r.type == 7 ? 12 : 16) + n);
        reply->SetData32(static_cast<unsigned long>(r.code));
        reply->SetData32(static_cast<unsigned long>(r.second));
        if (r.type == 8) reply->SetData32(static_cast<unsigned long>(r.third));
        reply->SetData32(n);
        reply->SetData(r.text, static_cast<int>(n));
        SendReturnData(reply);
        break;
      }
      case 9: SendPagedList(*packet, r, notesList); break;
      case 10: SendPagedList(*packet, r, chunkList); break;
      case 11: SendPagedList(*packet, r, headerList); break;
      default:
        Printf(
            "NetworkLink::ProcessPacket(): Return data requested but no return data type was "
            "set (this should not happen!)");
        flags = static_cast<unsigned char>(flags & ~mncp::kFlagReturnData);
        break;
    }
    // The LIST length travels once.
    if (r.type >= 9 && r.type <= 11) listLength = 0;
  } else if ((flags & mncp::kFlagAck) != 0) {
    // Confirms that the command was received and run, not that it succeeded: it is sent whatever
    // the return code is.
    SendAck(command, packet->PeerAddress(), packet->PeerPort());
  }
  return r.code != 0 || r.error != 0 ? 1 : 0;
}

// Carries out the command and leaves the outcome in the result; replying is left to ProcessPacket.
// The null check at the top covers the whole dispatch, which is why EnterTime, MarkLoc, EditLoc
// and RecallLoc use the controller without testing it.
void NetworkLinkTask::RunCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  unsigned long const command = packet->Command();
  if (c == nullptr) {
    r.Fail(kUnknownCommand, true);
    return;
  }
  switch (command) {
    case mncp::kScanAllSlaves:
      // A scan makes this unit a slave that announces itself to the scanner.
      if (IsMaster()) {
        Printf("Master ignores the SCAN_ALL_SLAVES packet");
        return;
      }
      // Here and for an unknown format the request state goes back to 0, so a refused scan leaves
      // no ID request pending. The result isn't marked as failed.
      if (theArchiver != nullptr && theArchiver->State() != 0) {
        Printf("Can't MNC link while the archiver is running!");
        idRequestState.store(0);
        return;
      }
      if (packet->MoreBytes()) {
        Printf("Unknown SCAN_ALL_SLAVES format");
        idRequestState.store(0);
        return;
      }
      SelectSlaveMode();
      // Both counters are cleared before the state becomes 1, so whoever sees the new state
      // doesn't find counts from an earlier request.
      idRetries.store(0);
      duplicateCount.store(0);
      idRequestState.store(1);
      RequestSlaveID(packet->PeerAddress(), packet->PeerPort());
      return;
    case mncp::kWaitForSlaves: Printf(MORVU_MNCDebug3Flag, "NLINK: WAIT_FOR_SLAVES"); return;
    case mncp::kRecord: r.code = c->Record(0xFFFFFFFF); return;
    case mncp::kPlay: {
      // The direction byte is optional, and a packet without it plays forward.
      int direction = 1;
      if (packet->MoreBytes()) {
        direction = packet->GetData8();
        Printf("NLINK: aDirection=%d, packetSize=%d, streamCount=%d", direction,
               packet->PacketSize(), packet->StreamCount());
      }
      if (direction == 0)
        r.code = c->Play(0, 0xFFFFFFFF);
      else if (c->SlaveChaseFlag() == 0 || c->State() == Controller::kRecording)
        r.code = c->Play(1, 0xFFFFFFFF);
      return;
    }
    case mncp::kRewind: r.code = c->Rewind(); return;
    case mncp::kFastForward: r.code = c->FastForward(); return;
    case mncp::kStop: r.code = c->Stop(); return;
    case mncp::kEnterTime: EnterTime(packet, r); return;
    case mncp::kMarkLoc: MarkLoc(r); return;
    case mncp::kEditLoc: EditLoc(packet, r); return;
    case mncp::kRecallLoc: RecallLoc(packet, r); return;
    case mncp::kMarkIn:
    case mncp::kMarkOut:
    case mncp::kMarkSync: MarkSpecialLocatePoint(static_cast<int>(command)); return;
    default:
      // The groups are asked in this order and the first to return true ends the search. A group
      // must therefore return true for a command it recognizes but refuses, or its result is
      // overwritten by the unknown-command failure below.
      if (TrackCommand(packet, r) || ProjectCommand(packet, r) || SystemCommand(packet, r) ||
          EditCommand(packet, r) || PlayerCommand(packet, r) || RiffCommand(packet, r) ||
          BrowseCommand(packet, r))
        return;
      Printf("NLNK: Received an unknown or not yet implemented command.");
      r.Fail(kUnknownCommand, true);
      return;
  }
}

// Reads a timecode of five bytes, checks it against the current frame rate, converts it to a
// sample position and moves there. Nothing is moved until all the checks have passed.
void NetworkLinkTask::EnterTime(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  if (c->SlaveChaseFlag() != 0) {
    Printf("MNC COMMAND ERROR: No locate while chasing timecode (ENTER_TIME)");
    r.Fail(kChasing, true);
    return;
  }
  static char const* const fields[5] = {"hours", "minutes", "seconds", "frames", "subframes"};
  unsigned char value[5];
  for (int i = 0; i < 5; ++i) {
    if (!packet->MoreBytes()) {
      Printf("MNC COMMAND ERROR: No %s value given for ENTER_TIME", fields[i]);
      r.Fail(kFieldMissing, i < 2);
      return;
    }
    value[i] = packet->GetData8();
  }
  int const rate = c->SmpteRate();
  // The values are unsigned, so upper bounds are enough. The frame limit depends on the rate:
  // where it is 25, frame 24 is accepted and 25 refused. Subframes run from 0 to 99.
  if (value[0] > 23 || value[1] >= 60 || value[2] >= 60 || value[3] >= GetMaxSMPTEFrames(rate) ||
      value[4] >= 100) {
    Printf(
        "MNC COMMAND ERROR: Timecode %02u:%02u:%02u:%02u.%02u is not valid at rate %d "
        "(ENTER_TIME)",
        value[0], value[1], value[2], value[3], value[4], rate);
    r.Fail(kTimecodeInvalid);
    return;
  }
  SMPTE const time(value[0], value[1], value[2], value[3], value[4], rate);
  SampleNumber position = time.GetSample(static_cast<unsigned long>(c->SampleRate()));
  if (position.IsInvalid()) {
    Printf("MNC COMMAND ERROR: Timecode gives no valid position (ENTER_TIME)");
    r.Fail(kPositionInvalid);
    return;
  }
  // Validity is tested before this step. RecallLoc does without it and passes the stored song
  // offset unchanged.
  position = position.Bias();
  r.code = c->GotoSample(&position, 0);
}

// Sets a new, unnamed locator at the current position after snapping, and returns its number as
// the second value of the reply.
void NetworkLinkTask::MarkLoc(Result& r) {
  Controller* const c = theController;
  Song* const song = c->Song();
  // Set ahead of the checks so that a refusal also goes back in the two-value form.
  r.type = 2;
  int const id = song->NextFreePoint();
  SampleNumber const at = c->ApplySnap(c->CurSample(), id);
  LocatePoint const* nearest = song->NearestPoint(at);
  // Points with IDs below zero, such as the in, out and sync marks, don't block a locator at the
  // same position.
  if (nearest != nullptr && nearest->SongOffset() == at && nearest->ID() > 0) {
    Printf("MNC COMMAND ERROR: A locator already exists at the current location.");
    r.Fail(kLocatorExists);
    return;
  }
  // An ID of 0 means that no number was free. With 998 points one more is accepted, with 999 none.
  if (id == 0 || song->NumPoints() > 998) {
    Printf("MNC COMMAND ERROR: There are no free locators available.");
    r.Fail(kNoFreeLocator);
    return;
  }
  c->MarkPoint(at, id, "");
  // Looks the point up again to report the ID the song really holds at this position, falling back
  // on the requested one.
  nearest = song->NearestPoint(at);
  int const made = nearest != nullptr ? nearest->ID() : id;
  r.second = made;
  c->LastLocateID(made);
  r.dirty = 1;
}

// Deletes (operation 0) or renames (operation 1) a locator. The data is an operation byte and a
// locator byte, and for a rename also a length byte and the characters.
void NetworkLinkTask::EditLoc(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  Song* const song = c->Song();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No operation given for EDIT_LOC");
    r.Fail(kFieldMissing);
    return;
  }
  unsigned const operation = packet->GetData8();
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No locator given for EDIT_LOC");
    r.Fail(kFieldMissing);
    return;
  }
  // The byte is read as signed so that the special points can be addressed: 255 becomes -1, the
  // mark-in point.
  int const id = static_cast<signed char>(packet->GetData8());
  if (operation == 0) {
    int const index = song->PointIndex(id);
    if (index < 0) {
      Printf("MNC COMMAND ERROR: No locator %d (EDIT_LOC)", id);
      r.Fail(kNoSuchLocator);
      return;
    }
    // The neighbour that becomes the last located point must be found before the removal shifts
    // the indexes. It is the next one, or the previous one if the last is deleted, or 0 if none is
    // left. With 4, 7, 9 in order, deleting 7 selects 9 and deleting 9 selects 7.
    int current = 0;
    if (index + 1 < song->NumPoints())
      current = song->SortedPoint(index + 1)->ID();
    else if (index > 0)
      current = song->SortedPoint(index - 1)->ID();
    song->RemovePoint(id);
    c->LastLocateID(current);
    if (theMorvuLink != nullptr) {
      // The link's list is rebuilt from the points that remain, so this has to follow RemovePoint.
      theMorvuLink->ClearLocates();
      for (int i = 0; i < song->NumPoints(); ++i) {
        LocatePoint const* p = song->SortedPoint(i);
        if (p != nullptr)
          theMorvuLink->SetParameterSampleNumber(22, p->SongOffset(), p->ID(), p->Name());
      }
    }
    c->DirtyState(1);
    if (theGrafix != nullptr) theGrafix->ChangePoints();
    return;
  }
  if (operation == 1) {
    if (!packet->MoreBytes()) {
      Printf("MNC COMMAND ERROR: No name length given for locator %d (EDIT_LOC)", id);
      r.Fail(kFieldMissing);
      return;
    }
    int const length = packet->GetData8();
    if (length < 1 || length > kMaxLocatorName) {
      Printf(
          "MNC COMMAND ERROR: Invalid string size given for locator %d, expecting 1-16 but "
          "received %d",
          id, length);
      r.Fail(kStringSize);
      return;
    }
    // Zeroed and one byte longer than the longest name, so the name is terminated even at 16
    // characters or when the packet ends early.
    char name[kMaxLocatorName + 1] = {};
    int got = 0;
    while (got < length && packet->MoreBytes()) name[got++] = static_cast<char>(packet->GetData8());
    // A packet shorter than its announced length isn't refused; the characters that arrived become
    // the name.
    if (got < length)
      Printf("MNC Command WARNING: Locator name '%s' for locator %d was truncated", name, id);
    int const index = song->PointIndex(id);
    LocatePoint const* point = index >= 0 ? song->SortedPoint(index) : nullptr;
    if (point == nullptr) {
      Printf("MNC COMMAND ERROR: No locator %d (EDIT_LOC)", id);
      r.Fail(kNoSuchLocator);
      return;
    }
    // Renaming is done by marking the point again with its own offset and ID and the new name.
    c->MarkPoint(point->SongOffset(), point->ID(), name);
    c->DirtyState(1);
    if (theGrafix != nullptr) theGrafix->ChangePoints();
    return;
  }
  Printf("MNC COMMAND ERROR: Invalid locate operation %u (EDIT_LOC)", operation);
  r.Fail(kBadLocateOperation);
}

// Moves to a stored point. The last located ID and the display are updated before the move, so
// they keep the new point even if GotoSample returns an error code.
void NetworkLinkTask::RecallLoc(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No locator given for RECALL_LOC");
    r.Fail(kFieldMissing);
    return;
  }
  int const id = static_cast<signed char>(packet->GetData8());
  LocatePoint* point = c->Song()->Point(id);
  if (point == nullptr) {
    Printf("MNC COMMAND ERROR: No locator %d (RECALL_LOC)", id);
    r.Fail(kNoSuchLocator);
    return;
  }
  c->LastLocateID(id);
  c->ShowDisplay(point, nullptr);
  // GotoSample takes a pointer, so it is given a local copy and not the locator's own offset.
  SampleNumber position = point->SongOffset();
  r.code = c->GotoSample(&position, 0);
}

// Sets the in, out or sync mark at the current position after snapping. These marks have the fixed
// IDs -1, -2 and -3, which RecallLoc and EditLoc accept as locator numbers.
int NetworkLinkTask::MarkSpecialLocatePoint(int command) {
  Controller* const c = theController;
  if (c == nullptr) return 0;
  int const id = command == mncp::kMarkIn ? -1 : command == mncp::kMarkOut ? -2 : -3;
  SampleNumber const at = c->ApplySnap(c->CurSample(), id);
  if (id == -1)
    c->MarkIn(at);
  else if (id == -2)
    c->MarkOut(at);
  else
    c->MarkRef(at);
  c->LastLocateID(id);
  c->DirtyState(1);
  return 0;
}
