// A host folder volume with the project side of the standard volume: it
// finds the OpenTL projects in "TL Projects/<project>/<name>.tl", lists
// their tracks as track records and makes project folders, so that the
// project manager and the event-list handler meet real project folders
// and files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "tests/support/HostFolderVolume.h"

// Walks the host folders two levels deep, builds a project for each ".tl" file and puts one record
// on the caller's list for each track whose file is on the volume. FillQueryList drives this and
// hands each project to ReadTLTrackInfo once gVolumeManager has it. FillSortString later goes back
// from a record to its project through that same manager, by project id. New projects take the
// other path, where CreateProject and CreateProjectFolders share CreateFolders.
class ProjectFolderVolume : public HostFolderVolume {
 public:
  using HostFolderVolume::HostFolderVolume;

  // The same 7 is given to each TrackQueryInfo in ReadTLTrackInfo, so the values must change
  // together.
  bool SupportsEDLFormat(EDLFormat f) override { return f == 7; }
  EDLFormat GetDefaultEDLFormat() override { return 7; }

  // A path that can't be opened as a folder gives an empty list, so a missing "TL Projects" or a
  // stray file in it means no projects, not an error.
  static std::vector<std::string> Entries(const std::string& path) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      ::closedir(d);
    }
    // readdir promises no order; sorting makes the records come out alike on every host.
    std::sort(out.begin(), out.end());
    return out;
  }

  void FillQueryList(EDLFormat, TrackQueryList* list) override {
    for (const std::string& folder : Entries(mFolder + "/TL Projects"))
      for (const std::string& file : Entries(mFolder + "/TL Projects/" + folder)) {
        // The size test comes first because size() - 3 would wrap on a shorter name and make
        // compare throw. "a.tl" passes, "a.TL" does not.
        if (file.size() < 4 || file.compare(file.size() - 3, 3, ".tl") != 0) continue;
        std::string const ds = "TL Projects/" + folder + "/" + file;
        std::string const key = std::string(GetVolumeName()) + ":" + ds;
        auto* p =
            new TLOnStdVolProject(key.c_str(), file.c_str(),
                                  new FileSpec(GetVolumeName(), ds.c_str(), new AttributeList, 1));
        gVolumeManager->AddProject(p);
        ReadTLTrackInfo(p, list);
      }
  }

  void ReadTLTrackInfo(mxProject* project, TrackQueryList* list) {
    char title[261] = "";
    int rate = 0, frames = 0, tape = 0;
    FileTypeEnum type = 0;
    unsigned long trackSeq = 0, punchSeq = 0;
    TL_TrackList* tracks = TimeLineEventListReader::sGetTrackValidList(
        project, title, rate, frames, type, tape, trackSeq, punchSeq);
    project->InstallMarkerList(&tracks->GetMarkers());
    // With no tracks the project keeps the settings it was built with, though its markers are
    // already installed.
    if (tracks->Size() > 0) {
      // Must precede the loop, which copies the display name into each record's "Show" attribute;
      // an empty title leaves the name alone.
      if (*title) project->SetDisplayName(title);
      project->SetSampleRate(rate, false);
      project->SetFrameRate(frames, false);
      project->SetRecFileType(type, false);
      project->SetCurrTrackSeq(trackSeq);
      project->SetCurrPunchSeq(punchSeq);
      project->SetTapeModeState(tape);
      project->InstallNewVirtualTracks(tracks->GetAndResetVTable());
      project->InstallNewUserGroups(tracks->GetAndResetUserGroupsTable());
      for (TL_TrackInfo* t = tracks->Head(); t; t = tracks->GetNext(t)) {
        if (!t->GetFileRef() || !t->GetFileRef()->GetDataSetName()) continue;
        char name[300];
        std::snprintf(name, sizeof name, "%s", t->GetFileRef()->GetDataSetName());
        // The stored name is tried as it stands, then the path the project generates; a track
        // found at neither gets no record and isn't counted.
        if (!DataSetExists(name))
          project->GenTrackFilePath(t->GetFileRef()->GetDataSetName(), name);
        if (!DataSetExists(name)) continue;
        auto* attributes = new AttributeList;
        attributes->SetAttributeValue("Show", project->GetDisplayName(), 0);
        // Track numbers count from 0 and ids from 1, so track 0 gets id "1".
        auto* record =
            new TrackQueryInfo(std::to_string(t->GetTrackNum() + 1u).c_str(), t->GetTrackName(),
                               project->GetProjectId(), GetVolumeName(), name, attributes, 7);
        record->SetOrigTrackIndex(t->GetTrackOrigNum());
        list->Put(record);
        project->IncNumTracks();
      }
    }
    delete tracks;
  }

  // "TL Projects/<name without .tl>/<name>" with its audio and track folders.
  std::string CreateFolders(const char* name) {
    std::string n = name ? name : "";
    // "Song.tl" gives folder "Song" and returns "TL Projects/Song/Song.tl".
    std::string f =
        n.size() > 3 && n.compare(n.size() - 3, 3, ".tl") == 0 ? n.substr(0, n.size() - 3) : n;
    // Parents come first, as mkdir makes one level only. Its result is ignored, so folders that
    // already exist do no harm.
    for (const std::string& d :
         {std::string("TL Projects"), "TL Projects/" + f, "TL Projects/" + f + "/Audio Files",
          "TL Projects/" + f + "/Track Files"})
      ::mkdir((mFolder + "/" + d).c_str(), 0777);
    return "TL Projects/" + f + "/" + n;
  }

  mxProject* CreateProject(EDLFormat, char* name, char*, char*) override {
    std::string const ds = CreateFolders(name);
    std::string const key = std::string(GetVolumeName()) + ":" + ds;
    return new TLOnStdVolProject(key.c_str(), name,
                                 new FileSpec(GetVolumeName(), ds.c_str(), new AttributeList, 0));
  }
  void CreateProjectFolders(mxProject* p) override {
    ++folderCalls;
    CreateFolders(p->GetDisplayName());
  }
  unsigned char UpdateProject(mxProject* p, FileSpec* s) override {
    // Counted before the base call, so a failed save counts too.
    ++saves;
    return HostFolderVolume::UpdateProject(p, s);
  }

  // The standard volume's sort string: project and format tag, then the
  // padded track id.
  void FillSortString(TrackQueryInfo* record) override {
    mxProject* p = gVolumeManager->FindProject(record->GetProjectId());
    std::string text = p && p->GetDisplayName() ? p->GetDisplayName() : "";
    EventListHandler::AppendFormatInfo(record, text);
    std::string id = record->GetTrackId();
    // Pads "7" to "07" so that it sorts before "10" as text.
    if (id.size() < 2) id = "0" + id;
    unsigned long const n = std::strtoul(id.c_str(), nullptr, 10) & 0xFFFF;
    char suffix[300];
    // Ids above 164 sort behind the rest: "165" with original index 3 gives "Z 03-165", while "07"
    // gives "A 07".
    if (n > 164)
      std::snprintf(suffix, sizeof suffix, "Z %02d-%s", record->GetOrigTrackIndex(), id.c_str());
    else
      std::snprintf(suffix, sizeof suffix, "A %s", id.c_str());
    // The literals are split because C is a hex digit: written together, "\x03C" would be read as
    // a single escape.
    record->SetSortString((text +
                           "\x03"
                           "Crap\x03"
                           "Crap\x03" +
                           suffix)
                              .c_str());
  }

  // Counts CreateProjectFolders only; folders made through CreateProject don't show here.
  int folderCalls = 0;
  int saves = 0;
};
