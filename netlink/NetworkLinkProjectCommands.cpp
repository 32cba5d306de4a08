// The network link's project and notes commands: the project list, new,
// open, name and delete, and the notes of a project read and written.
#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetlinkShared.h"

namespace {

using namespace mncp;

// Room for the header lines of one notes list. BuildNotesList bounds both the fill and the scan by
// this size.
constexpr int kHeaderArea = 2048;

// Looks a project up by a number taken from a packet. The range test runs on the long before the
// cast to int, so 0 or a number past kLastProject gives null without a lookup. An unused slot
// gives null as well, so callers need only one test.
Project const* Defined(Controller* c, long number) {
  if (number < 1 || number > ProjectArray::kLastProject) return nullptr;
  Project const* p = c->System()->Projects()->GetProject(static_cast<int>(number));
  return p != nullptr && p->IsDefined() ? p : nullptr;
}

// Only kStopped passes. Every other controller state counts as rolling for the commands that ask
// here.
bool Stopped(Controller* c) { return c->State() == Controller::kStopped; }

}  // namespace

// Reports on two channels. With no free slot, returnCode is 47, project is 0 and the return value
// is 0. When a slot is found but cannot be opened, the return value is 1, returnCode stays 0 and
// project still holds the slot's number.
int NetworkLinkTask::NewProject(int* project, unsigned long* returnCode) {
  Controller* const c = theController;
  int error = 0;
  *returnCode = 0;
  int const number = c->System()->Projects()->NextFreeProject(-1);
  *project = number;
  if (number == 0) {
    Printf("MNC: No more projects left!");
    *returnCode = kNoFreeProject;
  } else {
    // Whatever non-zero value GotoProject gives is folded to 1, so the reply carries a plain flag.
    error = c->GotoProject(number, nullptr) != 0 ? 1 : 0;
  }
  c->DirtyState(1);
  c->SaveState(0);
  return error;
}

// Appends to notesList without emptying it, so the caller clears the list first. The project's
// header lines go in ahead of its notes. Returns 58 when there is no song to read notes from, else
// 0.
int NetworkLinkTask::BuildNotesList(int project) {
  Controller* const c = theController;
  ::Song* const song = c->NotesSong(project);
  if (song == nullptr) {
    Printf("MNC COMMAND ERROR: No project file");
    return kFileNotFound;
  }
  // Zeroed so that any part the header call leaves unwritten scans as empty strings.
  char area[kHeaderArea] = {};
  int const lines = c->GetProjNotesHeader(project, song, area, sizeof area);
  char const* at = area;
  // The lines lie end to end, each closed by a zero byte. The loop stops at the reported count or
  // at the end of the area, whichever comes first.
  for (int i = 0; i < lines && at < area + sizeof area; ++i) {
    // With "AB", zero, "CD", zero in the area, n is 2 and at moves on by 3, which lands on the C.
    size_t const n = strnlen(at, static_cast<size_t>(area + sizeof area - at));
    AddEntry(&notesList, at, n, 1);
    at += n + 1;
  }
  for (int line = 0; line < ::Song::kProjNoteLines; ++line) {
    char const* text = song->ProjNotes(line);
    // The length is capped at kNoteSize, so a note that fills its whole field needs no terminator.
    size_t const n = strnlen(text, ::Song::kNoteSize);
    if (n > 0) AddEntry(&notesList, text, n, 1);
  }
  return 0;
}

// A project named by its number: the transport stopped, the number defined and the
// name 1 to 16 characters long.
void NetworkLinkTask::NameProjectCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  // Tested before the payload is touched. Like the other checks in this method it sets only the
  // return code, and r.error stays 0.
  if (!Stopped(c)) {
    Printf("MNC COMMAND ERROR: Cannot name project while transport rolling (NAME_PROJECT)");
    r.Fail(kTransportRolling);
    return;
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No project ID given for NAME_PROJECT");
    r.Fail(kFieldMissing);
    return;
  }
  long const number = static_cast<long>(packet->GetData32());
  // Out of range and undefined both answer kNoSuchProject. The range is tested apart from Defined
  // only so that the log can tell the two cases.
  if (number < 1 || number > ProjectArray::kLastProject) {
    Printf(
        "MNC COMMAND ERROR: Cannot name project %ld because that number is outside of the "
        "valid project number range (NAME_PROJECT)",
        number);
    r.Fail(kNoSuchProject);
    return;
  }
  if (Defined(c, number) == nullptr) {
    Printf(
        "MNC COMMAND ERROR: Cannot name project %ld because it does not exist "
        "(NAME_PROJECT)",
        number);
    r.Fail(kNoSuchProject);
    return;
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No project name given for NAME_PROJECT %ld", number);
    r.Fail(kFieldMissing);
    return;
  }
  // The name is sent as one length byte followed by that many characters.
  int const length = packet->GetData8();
  if (length < 1 || length > kMaxNameChars) {
    Printf("MNC COMMAND ERROR: Invalid string size, expecting 1-16 but received %d", length);
    r.Fail(kStringSize);
    return;
  }
  std::string const name = ReadBytes(packet, static_cast<unsigned long>(length));
  // A payload that ends early is not refused. With length 10 and 6 bytes present, the project gets
  // the 6-character name and only the log tells.
  if (static_cast<int>(name.size()) < length)
    Printf("MNC Command WARNING: Project name '%s' for project %ld was truncated", name.c_str(),
           number);
  // The comparison yields 0 or 1, so the controller's own error value does not reach the reply.
  r.error = c->NameProject(static_cast<int>(number), name.c_str(), nullptr, nullptr) != 0;
  // The status display and the dirty mark follow only a rename that worked.
  if (r.error == 0) {
    if (theGrafix != nullptr) theGrafix->ChangeStatus();
    c->DirtyState(1);
  } else {
    Printf("MNC COMMAND ERROR: An error occurred trying to name the project");
  }
  return;
}

// One line of a project's notes written while the transport is stopped.
void NetworkLinkTask::WriteNoteCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  if (!Stopped(c)) {
    Printf("MNC COMMAND ERROR: Cannot write note while transport not paused (WRITE_NOTE)");
    r.Fail(kNotesWhileRolling);
    return;
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No project ID given for WRITE_NOTE");
    r.Fail(kFieldMissing);
    return;
  }
  int const project = static_cast<int>(packet->GetData32());
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No note line given for WRITE_NOTE");
    r.Fail(kFieldMissing);
    return;
  }
  long const line = static_cast<long>(packet->GetData32());
  // Lines count from 0, so the highest accepted one is kProjNoteLines - 1. The test is made on the
  // long, before the cast to int further down.
  if (line < 0 || line >= ::Song::kProjNoteLines) {
    Printf("MNC COMMAND ERROR: Note line %ld is outside of 0-%d (WRITE_NOTE)", line,
           ::Song::kProjNoteLines - 1);
    r.Fail(kNoteLineInvalid);
    return;
  }
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No note length given for WRITE_NOTE");
    r.Fail(kFieldMissing);
    return;
  }
  // A length of 0 is accepted and writes an empty line, which BuildNotesList then leaves out of
  // the list.
  int const length = packet->GetData8();
  std::string const text = ReadBytes(packet, static_cast<unsigned long>(length));
  if (c->ProjNote(project, static_cast<int>(line), text.c_str()) != 0) {
    Printf("MNC COMMAND ERROR: No project file");
    // Sets the error flag along with the code, unlike the payload checks above, which set the code
    // alone.
    r.Fail(kFileNotFound, true);
  }
  return;
}

// Returns true once the command is one of these, even if it was refused; the outcome is in r.
// False means the command is not handled here and r is untouched.
bool NetworkLinkTask::ProjectCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  switch (packet->Command()) {
    case kNewProject: {
      // The type is set before the work, so a failed attempt still answers with the new-project
      // reply.
      r.type = 2;
      int number = 0;
      unsigned long code = 0;
      r.error = NewProject(&number, &code);
      r.code = static_cast<int32_t>(code);
      r.second = number;
      return true;
    }
    case kGotoProject: {
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No project ID given for GOTO_PROJECT");
        r.Fail(kFieldMissing);
        return true;
      }
      long const number = static_cast<long>(packet->GetData32());
      if (Defined(c, number) == nullptr) {
        Printf(
            "MNC COMMAND ERROR: Cannot goto project %ld because it does not exist "
            "(GOTO_PROJECT)",
            number);
        r.Fail(kNoSuchProject);
        return true;
      }
      // Going to the project that is already open does nothing and reports success.
      if (number != c->Prefs()->CurProject())
        r.error = c->GotoProject(static_cast<int>(number), nullptr) != 0 ? 1 : 0;
      return true;
    }
    case kNameProject: {
      NameProjectCommand(packet, r);
      return true;
    }
    case kDeleteProject: {
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No project ID given for DELETE_PROJECT");
        r.Fail(kFieldMissing);
        return true;
      }
      long const number = static_cast<long>(packet->GetData32());
      if (Defined(c, number) == nullptr) {
        Printf(
            "MNC COMMAND ERROR: Cannot delete project %ld because it does not exist "
            "(DELETE_PROJECT)",
            number);
        r.Fail(kNoSuchProject);
        return true;
      }
      // Nothing the network sends may delete outside the current project:
      // another project's takes and files stay.
      if (number != c->Prefs()->CurProject()) {
        Printf(
            "MNC COMMAND ERROR: Cannot delete project %ld, only the current project %d may be "
            "deleted over the network (DELETE_PROJECT)",
            number, c->Prefs()->CurProject());
        r.Fail(kNoSuchProject);
        return true;
      }
      r.error = c->DeleteProject(static_cast<int>(number), 1) != 0 ? 1 : 0;
      return true;
    }
    case kEraseAllDisks:
      // It would erase every project on every disk: refused outright.
      Printf("MNC COMMAND ERROR: Erasing all disks is refused over the network (ERASE_ALL_DISKS)");
      r.Fail(kUnknownCommand, true);
      return true;
    case kGetProjects: {
      // The list is rebuilt from nothing on each request; otherwise projects of the last request
      // would appear twice.
      DeleteProjectList();
      // Entries come in ascending number order with gaps left out: with projects 1, 2 and 5
      // defined, the list has three entries that carry those numbers.
      for (int n = 1; n <= ProjectArray::kLastProject; ++n) {
        Project const* p = Defined(c, n);
        if (p == nullptr) continue;
        ProjectEntry e;
        e.number = n;
        // Names are fixed fields padded with spaces and have no terminator, so a reader must go by
        // kMaxNameChars.
        std::memset(e.name, ' ', kMaxNameChars);
        char const* name = p->Name();
        for (int i = 0; i < kMaxNameChars && name[i] != '\0'; ++i) e.name[i] = name[i];
        projectList.push_back(e);
      }
      r.type = 3;
      return true;
    }
    case kReadNotes: {
      if (!Stopped(c)) {
        Printf("MNC COMMAND ERROR: Cannot read notes while transport not paused (READ_NOTES)");
        r.Fail(kNotesWhileRolling);
        return true;
      }
      if (!packet->MoreBytes()) return true;
      int const project = static_cast<int>(packet->GetData32());
      r.type = 9;
      r.context = project;
      // Emptied before the build because BuildNotesList appends. If the build then fails for lack
      // of a song, the list stays empty and does not show the notes of an earlier project.
      DeleteNotesList();
      r.code = BuildNotesList(project);
      if (r.code != 0) Printf("MNC COMMAND ERROR: Couldn't build notes list (%s)", "READ_NOTES");
      return true;
    }
    case kWriteNote: {
      WriteNoteCommand(packet, r);
      return true;
    }
    default: return false;
  }
}
