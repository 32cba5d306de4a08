// OpenTL track lists on a host folder: texts the writer builds compared byte
// for byte with the format's examples and rules; projects and tracks written
// into files and read back field for field (the sound files made by sox);
// hand-made texts that the reader tolerates or refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TLFormat.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "tests/support/HostFolderVolume.h"
#include "tests/support/Bytes.h"

namespace open_tl_test {

namespace {

using testsupport::ReadAll;

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. An existing file is replaced, and binary mode keeps CR and LF as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A host folder that calls itself an HFS volume.
struct MacFolderVolume : HostFolderVolume {
  using HostFolderVolume::HostFolderVolume;
  // The writer takes its VLTY word from this type: sounds on such a volume are written as "HFS",
  // those on the fixture's own volume as "NON_STD".
  VolumeType GetVolumeType() override { return kMacVolume; }
};

// The fixture's host volume "Take Disk", an HFS volume "Disk1" beside it,
// and mono 24-bit WAV files of a given length made by sox.
struct OpenTLFixture : SoundVolumeFixture {
  OpenTLFixture() {
    std::string const mac = folder + "/mac";
    ::mkdir(mac.c_str(), 0755);
    // The folder lies inside the fixture's own, so tests make its files under folder + "/mac/".
    // The volume is given to the manager's table and not deleted here.
    disk1 = new MacFolderVolume("Disk1", mac);
    manager.GetVolTable(kMacVolume)->AddVolume(disk1);
  }
  void MakeWav(const std::string& path, long samples) {
    std::string const cmd = "sox -q -n -r 48000 -b 24 -c 1 '" + path + "' synth " +
                            std::to_string(samples) + "s sine 440 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Only an EXPECT, as the function returns a value: it can hand back null, so callers assert on
  // the pointer before they build events with it.
  SoundData* Sound(const char* volume, const char* name) {
    SoundData* s = SoundDataCreator::ExistingSoundData(volume, name, kSoundWAV);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  MacFolderVolume* disk1;
};

// The length by reference: it is set by the call that makes the text.
std::string Text(char* text, const unsigned long& length) {
  // Built by length and not up to a terminator, so a wrong length from the writer shows in the
  // comparison. The text is malloc memory and is freed here; the caller's pointer is dead
  // afterwards.
  std::string s(text, length);
  std::free(text);
  return s;
}

// The offset counts samples into the sound, not on the track. An event's place on the track
// follows from the list's start time and the lengths of what was appended before it.
UserSoundEvent* Event(SoundData* s, long long offset, unsigned long n, unsigned long up,
                      unsigned long down, unsigned long upTrap, unsigned long downTrap) {
  return new UserSoundEvent(s, offset, n, up, down, upTrap, downTrap);
}

// ---- the written text ----------------------------------------------------------

TEST(OpenTLText, TheFormatsExamplesComeOutByteForByte) {
  OpenTLFixture fx;
  fx.MakeWav(fx.folder + "/mac/Kick.wav", 100000);
  SoundData* kick = fx.Sound("Disk1", "Kick.wav");
  ASSERT_NE(kick, nullptr);

  TrackObj track;
  track.SetTrackName("Kick");
  auto* list = new SoundEventList;
  // Silence gets no EVNT of its own. It shows only as the position of the next event, here
  // EDPT(48000).
  list->AppendSilence(48000);
  UserSoundEvent* e = Event(kick, 0, 96000, 480, 480, 0, 0);
  e->SE_SetName("Take 1");
  e->SetFinalGain(0.5f);
  list->Append(e);
  track.InstallNewEditList(list, 0);
  TLEDLWriter w;
  unsigned long n = 0;
  // The last argument 0 gives the plain form. With 1, as used further down, each event also
  // carries SELE and SNLN between DSOF and SNTY. The initial gain was not set and comes out as 1.
  EXPECT_EQ(Text(w.WriteEDL(&track, n, 0), n),
            "TKNM(\"Kick\")STTM(0)TKLK(0)EDLS{EVNT{EDNM(\"Take 1\")EDPT(48000)EDLN(96000)"
            "RULN(480)RUOF(0)RUSH(0)RDLN(480)RDOF(0)RDSH(0)INGN(1.000000000)FNGN(0.500000000)"
            "EVMU(0)DSOF(0)SNTY(\"WAV\")EVDS{FILE{VLTY(\"HFS\")VLNM(\"Disk1\")DSNM(\"Kick.wav\")}}"
            "}}#");

  // Its home volume is not mounted, so the record type stays as set (a
  // project on the Mac volume Disk1 would record Sound Designer II).
  TLOnStdVolProject project("Away:Song", "Song", new FileSpec("Away", "Song", nullptr, 0));
  project.SetSampleRate(1, false);
  // The one record type is written as two elements, SASI(3) for the sample size and SNTY("WAV")
  // for the file kind.
  project.SetRecFileType(7, false);  // 24-bit WAV
  project.SetCurrPunchSeq(2);
  project.SetCurrTrackSeq(5);
  // The project form writes only groups below the start index. With 0 none qualifies, so VTTB
  // holds just its two numbers.
  project.GetVirtualTracksTable()->SetStartTrackIndex(0);
  project.GetVirtualTracksTable()->SetNumVirtualTracks(0);
  TL_TrackList tracks;
  auto* entry = new TL_TrackInfo;
  entry->SetTrackName("Kick");
  auto* ref = new TL_FileRef;
  // Set explicitly, since a fresh reference counts as the native type and would be written as
  // "NON_STD".
  ref->SetVolumeType(kMacVolume);
  ref->SetVolumeName("Disk1");
  ref->SetDataSetName("Kick");
  entry->SetFileRef(ref);
  tracks.Put(entry);
  EXPECT_EQ(Text(w.WriteProjectFile(&project, &tracks, n), n),
            "PJNM(\"Song\")SMRT(1)FRRT(0)SASI(3)SNTY(\"WAV\")PUSQ(2)TKSQ(5)VTTB{VTSI(0)VNUM(0)}"
            "TKLS{TRAK{TKNM(\"Kick\")TKIN(0)TKOI(0)TKDS{FILE{VLTY(\"HFS\")VLNM(\"Disk1\")"
            "DSNM(\"Kick\")}}}}#");
}

TEST(OpenTLText, ValuesAndBlocksFollowTheRules) {
  char b[256];
  // The digits are those of the stored float: 0.1f is 0.10000000149..., which cut after nine
  // digits gives 0.100000001. The two small negative values check that the sign survives when the
  // whole part is 0.
  struct Real {
    float value;
    const char* text;
  } const reals[] = {{1.0f, "1.000000000"},      {-0.25f, "-0.250000000"}, {-0.5f, "-0.500000000"},
                     {0.0f, "0.000000000"},      {2.0f, "2.000000000"},    {0.1f, "0.100000001"},
                     {0.7079457f, "0.707945704"}};  // cut after nine digits, not rounded
  for (const Real& r : reals) {
    TLEDLWriter::PrintGain(b, r.value);
    EXPECT_STREQ(b, r.text);
  }
  // A backslash goes in front of each quote and each backslash, so the five characters a"b\c
  // become seven. The result is malloc memory owned by the caller; null in gives null out.
  char* quoted = TLEDLWriter::ConvertString("a\"b\\c");
  EXPECT_STREQ(quoted, "a\\\"b\\\\c");
  std::free(quoted);
  EXPECT_EQ(TLEDLWriter::ConvertString(nullptr), nullptr);
  TLEDLWriter::SampleIndexPrint(0, b);
  EXPECT_STREQ(b, "0");
  // This is 1000 times 2 to the 32nd, so its low 32 bits are all zero: a conversion that passed
  // through 32 bits would print "0".
  TLEDLWriter::SampleIndexPrint(4294967296000LL, b);
  EXPECT_STREQ(b, "4294967296000");

  TLEDLWriter w;
  unsigned long n = 0;
  mxProject project("Take Disk:P", "P", nullptr);
  EXPECT_EQ(Text(w.WriteUserGroupsTable(&project, n), n), "UGTB{}");  // no table at all
  auto* groups = new UserGroupsTable;
  groups->SetGroupName(1, "Drums \"kit\"");
  // Added as 5, then 2, but written as TKIN(2)TKIN(5): the members of a group come out in
  // ascending order, not in the order of adding.
  groups->AddTrackToGroup(5, 1);
  groups->AddTrackToGroup(2, 1);
  project.InstallNewUserGroups(groups);
  EXPECT_EQ(Text(w.WriteUserGroupsTable(&project, n), n),
            "UGTB{UGRP{UGNM(1)UGNA(\"Drums \\\"kit\\\"\")TKIN(2)TKIN(5)}}");

  VirtualTracksTable* vt = project.GetVirtualTracksTable();
  // Start 4 and count 3 make 4, 5 and 6 the virtual tracks. Track 5 is therefore free and can join
  // slot 1. The range has to be set first, because AddVTrackToEnd changes nothing for a track that
  // is not a free virtual one.
  vt->SetStartTrackIndex(4);
  vt->SetNumVirtualTracks(3);
  vt->AddVTrackToEnd(1, 5);
  vt->SetCollapsedView(1, 0);
  // The project form: groups below the start index with more than one entry.
  EXPECT_EQ(Text(w.WriteVirtualTrackTable(&project, n, 0), n),
            "VTTB{VTSI(4)VNUM(3)VTGR{VGRP(1)VCLP(0)TKIN(1)TKIN(5)}}");
  // With 1 as the last argument, groups holding only their own track are written too, and the
  // start index no longer limits them: 24 groups, 0 to 23, although the table has 64 slots.
  std::string const all = Text(w.WriteVirtualTrackTable(&project, n, 1), n);
  // rfind with position 0 can match only at the very start, so comparing with 0 is a prefix test.
  EXPECT_EQ(all.rfind("VTTB{VTSI(4)VNUM(3)VTGR{VGRP(0)VCLP(1)TKIN(0)}VTGR{VGRP(1)VCLP(0)", 0), 0u);
  size_t groupsWritten = 0;
  for (size_t at = all.find("VTGR"); at != std::string::npos; at = all.find("VTGR", at + 1))
    ++groupsWritten;
  EXPECT_EQ(groupsWritten, 24u);
  // The two braces after TKIN(23) close the group and the table, which shows that group 23 is the
  // last one.
  EXPECT_NE(all.find("VTGR{VGRP(23)VCLP(1)TKIN(23)}}"), std::string::npos);

  // Markers at 0 are not written; tape mode 2 is not written; a track entry
  // without a name or a file reference; a file reference without names.
  project.SetMarkerPoint(0, 0, false);
  project.SetMarkerPoint(3, 100, false);
  project.SetMarkerName(3, "Verse", false);
  // Marker 254 lies at 5, before marker 3 at 100, yet is written after it: markers go by number,
  // not by time.
  project.SetMarkerPoint(254, 5, false);
  project.SetTapeModeState(1);
  TL_TrackList tracks;
  auto* entry = new TL_TrackInfo;
  entry->SetTrackNum(7);
  entry->SetTrackOrigNum(3);
  tracks.Put(entry);
  std::string const p = Text(w.WriteProjectFile(&project, &tracks, n), n);
  // The track sequence is the machine's, as far as earlier tests took it.
  std::string const sequence = "TKSQ(" + std::to_string(TrackManager::GetCurrTrackSeq()) + ")";
  EXPECT_NE(p.find(sequence + "TPMD(1)VTTB{"), std::string::npos) << p;
  EXPECT_NE(p.find("}UGTB{UGRP{"), std::string::npos);
  // The entry has neither name nor file reference, so TKNM and TKDS are left out and only the two
  // numbers remain. The same goes for the marker without a name, which gets no MKNM.
  EXPECT_NE(p.find("TKLS{TRAK{TKIN(7)TKOI(3)}}MKLS{MARK{MKNB(3)MKPT(100)MKNM(\"Verse\")}"
                   "MARK{MKNB(254)MKPT(5)}}#"),
            std::string::npos);
  EXPECT_EQ(p.back(), '#');
  // A file reference without names keeps only its type.
  auto* bare = new TL_TrackInfo;
  bare->SetTrackNum(9);
  bare->SetFileRef(new TL_FileRef);
  tracks.Put(bare);
  std::string const q = Text(w.WriteProjectFile(&project, &tracks, n), n);
  EXPECT_NE(q.find("TRAK{TKIN(9)TKOI(0)TKDS{FILE{VLTY(\"NON_STD\")}}}"), std::string::npos);
}

TEST(OpenTLText, AutomationSelectionAndSilenceInTheTrackFile) {
  OpenTLFixture fx;
  fx.MakeWav(fx.Path("a.wav"), 5000);
  SoundData* a = fx.Sound("Take Disk", "a.wav");
  ASSERT_NE(a, nullptr);
  TrackObj track;  // no name: no TKNM
  auto* list = new SoundEventListPlus;
  // Event positions in the file include the start time. The first event stands at 1000 and the
  // second at 1000 + 2000 + 500 = 3500.
  list->SetStartTime(1000);
  list->Append(Event(a, 10, 2000, 0, 0, 0, 0));
  list->AppendSilence(500);
  list->Append(Event(a, 2010, 1000, 100, 0, 50, 0));
  // Fader positions in the list; the file holds their linear factors (a
  // position of 1.0 is +6 dB, a factor of about 1.995).
  auto* gains = new GainList;
  gains->AddGainVal(0, GainList::SliderZero());
  gains->AddGainVal(100, 1.0f);
  list->SetGainList(gains);
  auto* mutes = new MuteList;
  mutes->AddMuteVal(10, 1);
  mutes->AddMuteVal(20, 0);
  list->SetMuteList(mutes);
  track.InstallNewEditList(list, 0);
  TLEDLWriter w;
  unsigned long n = 0;
  std::string const t = Text(w.WriteEDL(&track, n, 1), n);
  // The match at the very start also proves that no TKNM was written for the track without a name.
  EXPECT_EQ(t.rfind("STTM(1000)TKLK(0)EDLS{EVNT{EDPT(1000)EDLN(2000)", 0), 0u);
  // The second event stands after the silence; no event for the silence.
  EXPECT_NE(t.find("EVNT{EDPT(3500)EDLN(1000)RULN(100)RUOF(50)"), std::string::npos);
  // SNLN gives the length of the whole sound, 5000 samples, and not the 2000 that the event plays.
  EXPECT_NE(t.find("DSOF(10)SELE(0)SNLN(5000)SNTY(\"WAV\")EVDS{FILE{VLTY(\"NON_STD\")"
                   "VLNM(\"Take Disk\")DSNM(\"a.wav\")}}}"),
            std::string::npos);
  EXPECT_NE(t.find("}}GNLS{GNEV{GNPT(0)GNLV(1.000000000)}GNEV{GNPT(100)GNLV(1.995262384)}}"
                   "MULS{MUEV{MUPT(10)MULV(1)}MUEV{MUPT(20)MULV(0)}}#"),
            std::string::npos);
  // No whitespace but the volume name's own.
  std::string bare = t;
  // Each pass erases the nine characters of one "Take Disk". The loop ends when find reports none
  // left, and any blank that remains was put there by the writer.
  for (size_t at; (at = bare.find("Take Disk")) != std::string::npos;) bare.erase(at, 9);
  EXPECT_EQ(bare.find_first_of(" \t\r\n"), std::string::npos);
  size_t events = 0;
  for (size_t at = t.find("EVNT"); at != std::string::npos; at = t.find("EVNT", at + 1)) ++events;
  EXPECT_EQ(events, 2u);
}

TEST(OpenTLText, ListingBlocks) {
  OpenTLFixture fx;
  char stamp[16];
  // Ten digits with leading zeros hold any 32-bit value, and the 16-byte buffer leaves room for
  // the terminator.
  std::snprintf(stamp, sizeof stamp, "%10.10u", OsTime::PackStamp(1700000000));
  // The expected dates are what the stamp itself converts back to, not the 1700000000 put in, so
  // the test does not depend on how fine the packed form is.
  long const unix = OsTime::StampToUnix(stamp);
  FileList files;
  files.PutTail(new DataSetInfo(const_cast<char*>("Song.tlp"), stamp, 1234));
  TLEDLWriter w;
  unsigned long n = 0;
  EXPECT_EQ(Text(w.WriteFileList(fx.volume, &files, n), n),
            "FILS{UFIL{FNNM(\"Song.tlp\")FISZ(1234)FIDT(" + std::to_string(unix) +
                ")FILE{VLTY(\"NON_STD\")VLNM(\"Take Disk\")DSNM(\"Song.tlp\")}}}");
  // The type from the extension in any case; no "#" after a listing.
  for (auto [file, type] : {std::pair{"a.Bwf", "WAV"}, {"a.aif", "AIFF"}, {"a.sd2", "SDII"}}) {
    // A new list for each file, so that every text holds exactly one SOUN block. The sound is
    // called "id1" and the file carries the extension: SNTY can follow only from the file name.
    SoundFileList sounds(0);
    sounds.AddSoundFileInfo(const_cast<char*>("id1"), const_cast<char*>(file),
                            const_cast<char*>("Take Disk"), stamp, 99, 0);
    EXPECT_EQ(Text(w.WriteSoundFileList(&sounds, n), n),
              "SNLS{SOUN{SNNM(\"id1\")SNSZ(99)SNDT(" + std::to_string(unix) + ")SNTY(\"" + type +
                  "\")FILE{VLTY(\"NON_STD\")VLNM(\"Take Disk\")DSNM(\"" + file + "\")}}}");
  }
}

// ---- write, then read back ------------------------------------------------------------

struct EventFields {
  // What must survive a write and a read. Sounds are compared by pointer, which works because
  // looking up the same file again gives the same SoundData object. Gains are compared exactly,
  // with no tolerance.
  bool silence;
  SoundData* sound;
  long long offset;
  unsigned long length, up, down, upTrap, downTrap;
  FadeShape upShape, downShape;
  float init, final;
  bool muted;
  std::string name;
  bool operator==(const EventFields&) const = default;
};

std::vector<EventFields> Fields(SoundEventList* l) {
  std::vector<EventFields> out;
  for (SoundEvent* e = l->HeadEvent(); e; e = e->GetNextEvent()) {
    // For silence only the length is kept. The other members get fixed values, so that a silence
    // made by the reader for a gap equals one appended by hand.
    if (e->IsSilence()) {
      out.push_back({true, nullptr, 0, e->GetNumSamples(), 0, 0, 0, 0, 0, 0, 0, 0, false, ""});
      continue;
    }
    // A null name is turned into "", so an unnamed event and one with an empty name count as
    // equal.
    out.push_back({false, e->GetEventSoundData(), e->GetEventOffset(), e->GetNumSamples(),
                   e->GetRampUp(), e->GetRampDown(), e->GetRUTrapOffset(), e->GetRDTrapOffset(),
                   e->GetRampUpShape(), e->GetRampDownShape(), e->GetInitGain(), e->GetFinalGain(),
                   e->IsMuted(), e->SE_GetName() ? e->SE_GetName() : ""});
  }
  return out;
}

TEST(OpenTLRoundTrip, AProjectWithTracksFadesAutomationAndMarkersComesBackEqual) {
  OpenTLFixture fx;
  for (const char* name : {"Kick.wav", "Snare.wav", "Bass \"DI\".wav"})
    fx.MakeWav(fx.Path(name), 200000);
  SoundData* kick = fx.Sound("Take Disk", "Kick.wav");
  SoundData* snare = fx.Sound("Take Disk", "Snare.wav");
  // The double quotes pass through the shell because MakeWav puts the path in single quotes. In
  // the track file they have to be escaped, which makes this the check on DSNM.
  SoundData* bass = fx.Sound("Take Disk", "Bass \"DI\".wav");
  ASSERT_TRUE(kick && snare && bass);

  // Three tracks: fades of every shape, trap offsets, gains (one negative),
  // mutes, names with quotes and backslashes, silence gaps, automation.
  std::vector<std::unique_ptr<TrackObj>> tracks;
  // Adds a track and returns an empty list for it. The list is filled first and then installed
  // into tracks.back(), so each block has to install its list before make is called again.
  auto make = [&](const char* name, long long start) {
    tracks.push_back(std::make_unique<TrackObj>());
    tracks.back()->SetTrackName(name);
    auto* l = new SoundEventListPlus;
    l->SetStartTime(start);
    return l;
  };
  {
    SoundEventListPlus* l = make("Kick", 0);
    UserSoundEvent* a = Event(kick, 0, 48000, 480, 480, 240, 240);
    a->SE_SetName("Take 1");
    a->SetRampUpShape(2);
    a->SetRampDownShape(4);
    l->Append(a);
    l->AppendSilence(12000);
    // Offset 60000 is the 48000 already played plus the 12000 of the gap, so the sound stays in
    // step with the track across the silence.
    UserSoundEvent* b = Event(kick, 60000, 30000, 1000, 2000, 0, 500);
    b->SetInitGain(0.25f);
    b->SetFinalGain(1.5f);
    b->SetMuted();
    l->Append(b);
    auto* g = new GainList;
    // Fader positions, which the file holds as linear factors with nine decimals. The points are
    // compared exactly later on, so conversion and cut-off digits must lead back to the same
    // float.
    for (auto [t, v] : {std::pair{0LL, 0.70794576f}, {48000LL, 0.5f}, {90000LL, 1.0f}})
      g->AddGainVal(t, v);
    l->SetGainList(g);
    auto* m = new MuteList;
    m->AddMuteVal(1000, 1);
    m->AddMuteVal(2000, 0);
    l->SetMuteList(m);
    tracks.back()->InstallNewEditList(l, 0);
  }
  {
    SoundEventListPlus* l = make("Snare \\ \"top\"", 96000);
    // Silence at the head differs from a later start. The list starts at 96000 and its event
    // stands at 101000; the reader must give back the start time and 5000 samples of silence, not
    // one merged gap.
    l->AppendSilence(5000);
    UserSoundEvent* a = Event(snare, 123, 40000, 0, 480, 0, 0);
    a->SetInitGain(-0.5f);
    a->SE_SetName("hit \"2\"");
    l->Append(a);
    // Offset 40123 is where the event before it ends, 123 + 40000. With no gap between them, the
    // reader must add no silence here.
    l->Append(Event(snare, 40123, 1000, 480, 480, 240, 240));
    tracks.back()->InstallNewEditList(l, 0);
  }
  {
    // 2 to the 32nd, so a start time cut to 32 bits would come back as 0.
    SoundEventListPlus* l = make("Bass", 4294967296LL);  // beyond 32 bits
    l->Append(Event(bass, 0, 150000, 0, 0, 0, 0));
    auto* g = new GainList;
    g->AddGainVal(4294967296LL, 0.1f);
    l->SetGainList(g);
    tracks.back()->InstallNewEditList(l, 0);
  }

  auto* project = new TLOnStdVolProject("Take Disk:Mix", "Mix \"A\"",
                                        new FileSpec("Take Disk", "Mix.tlp", nullptr, 0));
  fx.manager.AddProject(project);
  project->SetSampleRate(1, false);
  project->SetFrameRate(5, false);
  project->SetRecFileType(7, false);
  project->SetTapeModeState(0);
  project->SetCurrPunchSeq(17);
  project->SetCurrTrackSeq(42);
  project->SetMarkerPoint(1, 48000, false);
  project->SetMarkerName(1, "Chorus", false);
  project->SetMarkerPoint(200, 123456789012LL, false);
  // 70 lies in the default range of virtual tracks, 64 to 163, and is free, so it is appended
  // behind the slot's own track 2. The next call then moves 2 to the end, giving the order 70, 2.
  project->GetVirtualTracksTable()->AddVTrackToEnd(2, 70);
  project->GetVirtualTracksTable()->AddVTrackToEnd(2, 2);  // the take before the slot's own
  project->GetVirtualTracksTable()->SetCollapsedView(2, 0);
  auto* groups = new UserGroupsTable;
  // Group 3 is never given a name and must come back as "Group 3"; group 7 is named before it has
  // a member.
  groups->AddTrackToGroup(0, 3);
  groups->AddTrackToGroup(2, 3);
  groups->SetGroupName(7, "Rhythm");
  groups->AddTrackToGroup(1, 7);
  project->InstallNewUserGroups(groups);

  TL_TrackList list;
  const char* files[] = {"Kick.tlt", "Snare.tlt", "Bass.tlt"};
  // In ascending order, because the list read back is sorted by track number and is compared with
  // these arrays index by index.
  uint16_t const slots[] = {0, 2, 70};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TL_TrackInfo;
    e->SetTrackName(tracks[i]->GetTrackName());
    e->SetTrackNum(slots[i]);
    e->SetTrackOrigNum(static_cast<uint16_t>(10 + i));
    auto* ref = new TL_FileRef;
    ref->SetVolumeName("Take Disk");
    ref->SetDataSetName(files[i]);
    e->SetFileRef(ref);
    list.Put(e);
    // Track ids are texts that count from 1 while slots count from 0, so slot 70 has the id "71".
    // The same record is built again for the reading below.
    TrackQueryInfo record(std::to_string(slots[i] + 1).c_str(), tracks[i]->GetTrackName(),
                          "Take Disk:Mix", "Take Disk", files[i]);
    TLEventListWriter::WriteTrackFile(&record, tracks[i].get());
  }
  // Set by hand, so that the clean state checked after the write is the write's doing.
  project->SetDirty(1);
  TLEventListWriter::WriteTLProjectFile(project, &list);
  EXPECT_TRUE(project->GetFirstFileSpec()->OnDisk());
  EXPECT_FALSE(project->IsDirty());

  // The project file.
  char name[256] = {0};
  int rate = 0, frames = 0, tape = 0;
  FileTypeEnum type = 0;
  unsigned long trackSeq = 0, punchSeq = 0;
  // The project's settings come back through the reference arguments, the tables and markers
  // inside the returned list, which the caller deletes.
  TL_TrackList* back = TimeLineEventListReader::sGetTrackValidList(project, name, rate, frames,
                                                                   type, tape, trackSeq, punchSeq);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(name, "Mix \"A\"");
  EXPECT_EQ(rate, 1);
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(tape, 0);
  EXPECT_EQ(trackSeq, 42u);
  EXPECT_EQ(punchSeq, 17u);
  ASSERT_EQ(back->Size(), 3);
  TL_TrackInfo* e = back->Head();
  for (int i = 0; i < 3; ++i, e = back->GetNext(e)) {
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetTrackName(), tracks[i]->GetTrackName());
    EXPECT_EQ(e->GetTrackNum(), slots[i]);
    EXPECT_EQ(e->GetTrackOrigNum(), 10 + i);
    ASSERT_NE(e->GetFileRef(), nullptr);
    EXPECT_EQ(e->GetFileRef()->GetVolumeType(), kNativeVolume);
    EXPECT_STREQ(e->GetFileRef()->GetVolumeName(), "Take Disk");
    EXPECT_STREQ(e->GetFileRef()->GetDataSetName(), files[i]);
  }
  // The table belongs to the list, as do the user groups and the markers below; none of them may
  // be used after back is deleted. The group fetched from it, by contrast, is a copy to be freed.
  VirtualTracksTable* vt = back->GetVTable();
  EXPECT_EQ(vt->GetStartTrackIndex(), 64);
  EXPECT_EQ(vt->GetNumVirtualTracks(), 100u);
  std::unique_ptr<VirtualTrackGroup> g2(vt->GetTrackGroupCopy(2));
  ASSERT_EQ(g2->GetNumEntries(), 2u);
  EXPECT_EQ(g2->GetFirstEntry()->GetTrackNum(), 70);
  EXPECT_EQ(static_cast<vTrackNode*>(g2->GetFirstEntry()->GetNext())->GetTrackNum(), 2);
  EXPECT_EQ(g2->GetCollapsedView(), 0);
  // The file has no element for the free flags. Track 70 is taken because it was read as a member
  // of group 2, while 71 is in no group.
  EXPECT_FALSE(vt->IsVTrackFree(70));
  EXPECT_TRUE(vt->IsVTrackFree(71));
  UserGroupsTable* ug = back->GetUserGroupsTable();
  ASSERT_NE(ug, nullptr);
  ASSERT_EQ(ug->Size(), 2);
  EXPECT_EQ(ug->Head()->GetGroupNum(), 3u);
  EXPECT_STREQ(ug->Head()->GetGroupName(), "Group 3");
  EXPECT_TRUE(ug->Head()->ContainsTrack(0) && ug->Head()->ContainsTrack(2));
  EXPECT_STREQ(ug->Tail()->GetGroupName(), "Rhythm");
  EXPECT_TRUE(ug->Tail()->ContainsTrack(1));
  auto& markers = back->GetMarkers();
  ASSERT_EQ(markers.Size(), 2);
  EXPECT_EQ(markers.Head()->GetMarkerNumber(), 1u);
  EXPECT_EQ(markers.Head()->GetMarkerPoint(), 48000);
  EXPECT_STREQ(markers.Head()->GetMarkerName(), "Chorus");
  EXPECT_EQ(markers.Tail()->GetMarkerNumber(), 200u);
  EXPECT_EQ(markers.Tail()->GetMarkerPoint(), 123456789012LL);
  // A marker written without a name comes back with null, not with an empty string.
  EXPECT_EQ(markers.Tail()->GetMarkerName(), nullptr);
  mxProject again("Take Disk:Again", "Again", nullptr);
  // Has to come before the delete, as the markers are still those inside back.
  again.InstallMarkerList(&markers);
  EXPECT_EQ(again.GetMarkerPoint(200), 123456789012LL);
  delete back;

  // The track files.
  TimeLineEventListReader reader;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    TrackQueryInfo record(std::to_string(slots[i] + 1).c_str(), tracks[i]->GetTrackName(),
                          "Take Disk:Mix", "Take Disk", files[i]);
    std::unique_ptr<TrackObj> read(reader.TimeLineReadEventInfo(&record));
    EXPECT_STREQ(read->GetTrackName(), tracks[i]->GetTrackName());
    EXPECT_EQ(read->GetStartTime(), tracks[i]->GetStartTime());
    std::unique_ptr<SoundEventList> want(tracks[i]->GetEditListCopy());
    std::unique_ptr<SoundEventList> got(read->GetEditListCopy());
    EXPECT_EQ(Fields(got.get()), Fields(want.get()));
    auto* wantPlus = dynamic_cast<SoundEventListPlus*>(want.get());
    // The reader gives this richer kind of list for every track here, including "Snare", which has
    // no automation at all.
    auto* gotPlus = dynamic_cast<SoundEventListPlus*>(got.get());
    ASSERT_NE(gotPlus, nullptr);
    // A list without gain automation gives an empty vector, so no GainList and an empty one
    // compare as equal. The mutes below are treated alike.
    auto gainsOf = [](SoundEventListPlus* l) {
      std::vector<std::pair<long long, float>> out;
      if (GainList* g = l->GetGainList())
        for (GainEvent* p = g->FirstGainEvent(); p; p = g->GetNextGainEvent(p))
          out.emplace_back(p->GetGainTime(), p->GetGainVal());
      return out;
    };
    auto mutesOf = [](SoundEventListPlus* l) {
      std::vector<std::pair<long long, int>> out;
      if (MuteList* m = l->GetMuteList())
        for (MuteEvent* p = m->FirstMuteEvent(); p; p = m->GetNextMuteEvent(p))
          out.emplace_back(p->GetMuteTime(), p->GetMuteOn());
      return out;
    };
    EXPECT_EQ(gainsOf(gotPlus), gainsOf(wantPlus));
    EXPECT_EQ(mutesOf(gotPlus), mutesOf(wantPlus));
    EXPECT_EQ(reader.GetTrackLocked(), 0);
    // Written again, the text is the same to the byte.
    TLEDLWriter w;
    unsigned long n = 0;
    // Written in the plain form, with 0 as the last argument, which is also the form of the track
    // files.
    EXPECT_EQ(Text(w.WriteEDL(read.get(), n, 0), n), ReadAll(fx.Path(files[i])));
  }
  // The track list read back is written back unchanged.
  TL_TrackList* relist = TimeLineEventListReader::sGetTrackValidList(
      project, name, rate, frames, type, tape, trackSeq, punchSeq);
  // Read before the two rewrites, because they overwrite the same file. The first writes the list
  // just read back; the second gets the project alone and must still keep the track entries.
  std::string const before = ReadAll(fx.Path("Mix.tlp"));
  TLEventListWriter::WriteTLProjectFile(project, relist);
  delete relist;
  EXPECT_EQ(ReadAll(fx.Path("Mix.tlp")), before);
  TLEventListWriter::UpdateTLProject(project);
  EXPECT_EQ(ReadAll(fx.Path("Mix.tlp")), before);
}

// Whatever list the writer writes, its reader takes back: tracks without
// events or automation, automation alone, sounds on a memory volume and on
// a volume gone, and a project without track entries.
TEST(OpenTLRoundTrip, EveryListTheWriterWritesReadsBack) {
  OpenTLFixture fx;
  fx.MakeWav(fx.Path("Kick.wav"), 100000);
  SoundData* kick = fx.Sound("Take Disk", "Kick.wav");
  ASSERT_NE(kick, nullptr);
  // Each track in the loop is destroyed at the end of its pass together with its events. The extra
  // count keeps the sound alive for the next case and is given back at the end.
  kick->vIncRefCount();  // held across the tracks
  SoundData* scratch = SoundDataCreator::NewUserSoundData(
      kFileTypeWAV_24, const_cast<char*>("Take Disk:Song"), const_cast<char*>("MEMORY"),
      const_cast<char*>("Scratch"), 0, 0);
  ASSERT_NE(scratch, nullptr);
  scratch->vIncRefCount();
  // 5000 samples of 24 bits take three bytes each. The event below uses 4000 of them.
  std::vector<unsigned char> zeros(3 * 5000);
  EXPECT_EQ(scratch->WriteSamples(5000, zeros.data(), 0), 5000u);
  // A sound whose volume is no longer mounted keeps its volume's name.
  auto* lostSet = new mxDataSet(const_cast<char*>("Lost.wav"), const_cast<char*>("Gone"), 0, 0);
  auto* lost = new WAVSoundData(lostSet, kSoundWAV);
  lost->vIncRefCount();

  auto gains = [](std::vector<std::pair<long long, float>> points) {
    auto* g = new GainList;
    for (auto [t, v] : points) g->AddGainVal(t, v);
    return g;
  };
  auto mutes = [](std::vector<std::pair<long long, int>> points) {
    auto* m = new MuteList;
    for (auto [t, on] : points) m->AddMuteVal(t, static_cast<unsigned char>(on));
    return m;
  };
  struct Case {
    const char* name;
    // A function and not a finished list, because the track takes over the list it is given. The
    // lambdas capture the sounds by reference and are called only while those are still held.
    std::function<SoundEventListPlus*()> make;
    // An index into the event list in which silences count as well, matching the vector that
    // Fields returns.
    int dropped;  // the event the reader cannot find again, -1 for none
  } const cases[] = {
      {"Empty", [] { return new SoundEventListPlus; }, -1},
      {"Automation only",
       [&] {
         auto* l = new SoundEventListPlus;
         l->SetStartTime(500);
         // The first point lies exactly on the start time of 500. With no events in the list,
         // start time and points must survive without any sound to hold on to.
         l->SetGainList(gains({{500, 0.5f}, {900, 0.25f}}));
         l->SetMuteList(mutes({{600, 1}, {700, 0}}));
         return l;
       },
       -1},
      {"Fades and gains",
       [&] {
         auto* l = new SoundEventListPlus;
         l->SetStartTime(48000);
         UserSoundEvent* a = Event(kick, 100, 20000, 480, 960, 240, 0);
         a->SetRampUpShape(3);
         a->SetRampDownShape(1);
         a->SetInitGain(0.75f);
         a->SetFinalGain(0.125f);
         l->Append(a);
         l->AppendSilence(1000);
         l->Append(Event(kick, 30000, 10000, 0, 480, 0, 240));
         // The events run from 48000 to 68000 and from 69000 to 79000, so one point lies on the
         // start and the other inside the second event.
         l->SetGainList(gains({{48000, 1.0f}, {70000, 0.5f}}));
         return l;
       },
       -1},
      {"On a memory volume",
       [&] {
         auto* l = new SoundEventListPlus;
         // The reader refuses "MEMORY" as a volume type, so the writer has to give such a sound a
         // reference that the reader takes. The case expects the event back and no message.
         l->Append(Event(scratch, 0, 4000, 0, 0, 0, 0));
         l->Append(Event(kick, 0, 2000, 0, 0, 0, 0));
         return l;
       },
       -1},
      {"On a volume gone",
       [&] {
         auto* l = new SoundEventListPlus;
         l->Append(Event(kick, 0, 2000, 0, 0, 0, 0));
         // Placed in the middle, from 2000 to 3500, so that its loss would be seen in the place of
         // the third event if the gap were closed up.
         l->Append(Event(lost, 0, 1500, 0, 0, 0, 0));
         l->Append(Event(kick, 5000, 2000, 0, 0, 0, 0));
         l->SetMuteList(mutes({{0, 0}, {100, 1}}));
         return l;
       },
       1},
  };
  TimeLineEventListReader reader;
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackObj track;
    track.SetTrackName(c.name);
    track.InstallNewEditList(c.make(), 0);
    // Every case gets its own file, T1.tlt, T2.tlt and so on, so none can read what an earlier one
    // left behind.
    std::string const dataSet = "T" + std::to_string(++file) + ".tlt";
    TrackQueryInfo record("1", c.name, "Take Disk:Song", "Take Disk", dataSet.c_str());
    TLEventListWriter::WriteTrackFile(&record, &track);
    std::string const text = ReadAll(fx.Path(dataSet.c_str()));
    EXPECT_EQ(text.find("EVDS{}"), std::string::npos) << text;

    ::testing::internal::CaptureStderr();
    std::unique_ptr<TrackObj> read(reader.TimeLineReadEventInfo(&record));
    std::string const said = ::testing::internal::GetCapturedStderr();
    // Also checks that the cases without a dropped event print nothing at all.
    EXPECT_EQ(said, c.dropped < 0 ? "" : "ERROR: Missing Sound File Lost.wav\n");
    EXPECT_STREQ(read->GetTrackName(), c.name);
    EXPECT_EQ(read->GetStartTime(), track.GetStartTime());
    std::unique_ptr<SoundEventList> want(track.GetEditListCopy());
    std::unique_ptr<SoundEventList> got(read->GetEditListCopy());
    std::vector<EventFields> expected = Fields(want.get());
    if (c.dropped >= 0) {
      // Left out, it leaves its span silent: the next event keeps its place.
      EventFields& e = expected[static_cast<size_t>(c.dropped)];
      // The new value is built in full, including the read of the old length, before it is
      // assigned. In the case with the lost volume, entry 1 becomes a silence of 1500.
      e = {true, nullptr, 0, e.length, 0, 0, 0, 0, 0, 0, 0, 0, false, ""};
    }
    EXPECT_EQ(Fields(got.get()), expected);
    EXPECT_EQ(got->GetNumSamples(), want->GetNumSamples());
    // Gain and mute points go into one vector. A mute is stored as -1 for on and -2 for off,
    // values that none of the gains used here has, so the two kinds cannot be taken for each
    // other.
    auto points = [](SoundEventList* l) {
      std::vector<std::pair<long long, float>> out;
      if (GainList* g = l->GetGainList())
        for (GainEvent* p = g->FirstGainEvent(); p; p = g->GetNextGainEvent(p))
          out.emplace_back(p->GetGainTime(), p->GetGainVal());
      if (MuteList* m = l->GetMuteList())
        for (MuteEvent* p = m->FirstMuteEvent(); p; p = m->GetNextMuteEvent(p))
          out.emplace_back(p->GetMuteTime(), p->GetMuteOn() ? -1.0f : -2.0f);
      return out;
    };
    EXPECT_EQ(points(got.get()), points(want.get()));
  }
  lost->vDecRefCount();
  scratch->vDecRefCount();
  kick->vDecRefCount();

  // A project without track entries keeps its settings.
  auto* project = new TLOnStdVolProject("Take Disk:Bare", "Bare",
                                        new FileSpec("Take Disk", "Bare.tlp", nullptr, 0));
  fx.manager.AddProject(project);
  project->SetSampleRate(1, false);
  project->SetFrameRate(3, false);
  project->SetRecFileType(7, false);
  // An empty list, as opposed to a null one. Reading the file must give an empty list as well, not
  // null, along with all the settings.
  TL_TrackList none;
  ASSERT_TRUE(TLEventListWriter::WriteTLProjectFile(project, &none));
  char name[256] = {0};
  int rate = 0, frames = 0, tape = 0;
  FileTypeEnum type = 0;
  unsigned long trackSeq = 0, punchSeq = 0;
  std::unique_ptr<TL_TrackList> back(TimeLineEventListReader::sGetTrackValidList(
      project, name, rate, frames, type, tape, trackSeq, punchSeq));
  EXPECT_STREQ(name, "Bare");
  EXPECT_EQ(rate, 1);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(back->Size(), 0);
}

// ---- storing tracks into a project's track list ----------------------------------------

TEST(OpenTLWriter, StoringTracksAssignsSlotsAndParksDisplacedOnes) {
  OpenTLFixture fx;
  fx.MakeWav(fx.Path("a.wav"), 1000);
  SoundData* a = fx.Sound("Take Disk", "a.wav");
  ASSERT_NE(a, nullptr);
  a->vIncRefCount();  // held across the tracks that come and go
  auto* project = new mxProject("Take Disk:P", "P", new FileSpec("Take Disk", "P.tlp", nullptr, 0));
  fx.manager.AddProject(project);
  // Puts a readable project file on disk before the first store, which has to read the track list,
  // change it and write it back.
  TLEventListWriter::WriteTLProjectFile(project, nullptr);  // no tracks yet
  // Stores a small track and returns the id the record holds afterwards. The writer changes the id
  // in the record when the track ends up in another slot than the one asked for.
  auto store = [&](const char* name, const char* id, unsigned short orig = 0) {
    TrackObj t;
    t.SetTrackName(name);
    auto* l = new SoundEventList;
    l->Append(new UserSoundEvent(a, 0, 500, 0, 0, 0, 0));
    t.InstallNewEditList(l, 0);
    TrackQueryInfo record(id, name, "Take Disk:P", "Take Disk",
                          (std::string(name) + ".tlt").c_str());
    record.SetOrigTrackIndex(orig);
    TLEventListWriter::sWriteEventInfo(&record, &t);
    return std::string(record.GetTrackId());
  };
  // Reads the project file anew on each call, so the result is what was really written and not
  // some state in memory.
  auto slots = [&]() {
    char name[256];
    int r = 0, f = 0, tape = 0;
    FileTypeEnum type = 0;
    unsigned long ts = 0, ps = 0;
    std::unique_ptr<TL_TrackList> l(
        TimeLineEventListReader::sGetTrackValidList(project, name, r, f, type, tape, ts, ps));
    std::vector<std::pair<std::string, int>> out;
    for (TL_TrackInfo* e = l->Head(); e; e = l->GetNext(e))
      out.emplace_back(e->GetTrackName() ? e->GetTrackName() : "", e->GetTrackNum());
    return out;
  };
  using Slots = std::vector<std::pair<std::string, int>>;
  // Id "5" asks for slot 4, as ids count from 1. The 9 becomes the original number, TKOI(9).
  EXPECT_EQ(store("Kick", "5", 9), "5");
  EXPECT_EQ(slots(), (Slots{{"Kick", 4}}));
  EXPECT_NE(ReadAll(fx.Path("P.tlp"))
                .find("TRAK{TKNM(\"Kick\")TKIN(4)TKOI(9)TKDS{FILE{"
                      "VLTY(\"NON_STD\")VLNM(\"Take Disk\")DSNM(\"Kick.tlt\")}}}"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(fx.Path("Kick.tlt")));
  // Slot 4 taken: the other track parks at 8192, then the next at 8193.
  EXPECT_EQ(store("Snare", "5"), "5");
  EXPECT_EQ(slots(), (Slots{{"Snare", 4}, {"Kick", 8192}}));
  EXPECT_EQ(store("Tom", "5"), "5");
  EXPECT_EQ(slots(), (Slots{{"Tom", 4}, {"Kick", 8192}, {"Snare", 8193}}));
  // Storing a known track again changes nothing.
  std::string const before = ReadAll(fx.Path("P.tlp"));
  // Id 8193 is slot 8192, where "Kick" already is, so nothing has to move and the file keeps its
  // bytes.
  EXPECT_EQ(store("Kick", "8193"), "8193");
  EXPECT_EQ(ReadAll(fx.Path("P.tlp")), before);
  // Beyond the 164 slots nothing is displaced: the newcomer parks.
  EXPECT_EQ(store("Bass", "201"), "201");
  EXPECT_EQ(store("Keys", "201"), "8195");
  EXPECT_EQ(slots(),
            (Slots{{"Tom", 4}, {"Bass", 200}, {"Kick", 8192}, {"Snare", 8193}, {"Keys", 8194}}));

  // A track loaded in slot 7 of a machine moves there whatever its id says.
  SoundDocument doc(0);
  // The document is a local object, while the pointer to it is kept by the static TrackManager. It
  // must be set back to null, as done below, before the document goes out of scope.
  TrackManager::SetSoundDoc(0, &doc);
  auto* loaded = new TrackObj;
  loaded->SetTrackName("Tom");
  // The loaded track is recognised by its record: project, volume and data set match those that
  // store uses for "Tom". Slot 7 of the document then outweighs the id "3", and the returned id is
  // "8".
  loaded->SetTrackDescr(new TrackQueryInfo("3", "Tom", "Take Disk:P", "Take Disk", "Tom.tlt"));
  doc.InstallTrack(7, loaded);
  EXPECT_EQ(store("Tom", "3"), "8");
  TrackManager::SetSoundDoc(0, nullptr);
  EXPECT_EQ(slots(),
            (Slots{{"Tom", 7}, {"Bass", 200}, {"Kick", 8192}, {"Snare", 8193}, {"Keys", 8194}}));

  // Deleting with the entry kept deletes only the file; without, both.
  TrackQueryInfo bass("201", "Bass", "Take Disk:P", "Take Disk", "Bass.tlt");
  std::string const list = ReadAll(fx.Path("P.tlp"));
  // The second argument 1 keeps the entry in the project's list and 0 removes it too.
  EXPECT_TRUE(TLEventListWriter::sDeleteTrackEntry(&bass, 1));
  EXPECT_FALSE(std::filesystem::exists(fx.Path("Bass.tlt")));
  EXPECT_EQ(ReadAll(fx.Path("P.tlp")), list);
  // The file went with the call before, yet this one succeeds because there is still an entry to
  // remove. The third call finds neither and returns false.
  EXPECT_TRUE(TLEventListWriter::sDeleteTrackEntry(&bass, 0));
  EXPECT_EQ(slots(), (Slots{{"Tom", 7}, {"Kick", 8192}, {"Snare", 8193}, {"Keys", 8194}}));
  EXPECT_FALSE(TLEventListWriter::sDeleteTrackEntry(&bass, 0));
  a->vDecRefCount();
}

// ---- what the reader tolerates and what it refuses ---------------------------------

struct ReaderFixture : OpenTLFixture {
  ReaderFixture() {
    MakeWav(Path("a.wav"), 10000);
    MakeWav(Path("b.wav"), 10000);
    // The final 1 marks the file as being on disk. With 0, as for "N.tlp" in the last test, the
    // reader does not look at the file and returns an empty list.
    project = new mxProject("Take Disk:P", "P", new FileSpec("Take Disk", "P.tlp", nullptr, 1));
    manager.AddProject(project);
  }
  // Reads a hand-made track file; the console lines it printed go to `said`.
  std::unique_ptr<TrackObj> Track(const std::string& text, const char* id = "3") {
    // The same file is overwritten on every call, and said is replaced along with it, so the
    // messages have to be checked before the next call.
    WriteFile(Path("t.tlt"), text);
    TrackQueryInfo record(id, "T", "Take Disk:P", "Take Disk", "t.tlt");
    ::testing::internal::CaptureStderr();
    std::unique_ptr<TrackObj> t(reader.TimeLineReadEventInfo(&record));
    std::fflush(stderr);
    said = ::testing::internal::GetCapturedStderr();
    return t;
  }
  // Only the name is cleared first. The numbers keep the values of the call before, so a check on
  // them shows what the reader itself has set. Errors thrown by the reader pass through to the
  // test.
  std::unique_ptr<TL_TrackList> Project(const std::string& text) {
    WriteFile(Path("P.tlp"), text);
    name[0] = '\0';
    return std::unique_ptr<TL_TrackList>(TimeLineEventListReader::sGetTrackValidList(
        project, name, rate, frames, type, tape, trackSeq, punchSeq));
  }
  TimeLineEventListReader reader;
  mxProject* project;
  std::string said;
  char name[256];
  int rate = 0, frames = 0, tape = 0;
  FileTypeEnum type = 0;
  unsigned long trackSeq = 0, punchSeq = 0;
};

// Writes one event with just a position, a length and a file reference. Fades, gains and names are
// left out, which the reader accepts.
std::string Ev(long long at, long long len, const char* file = "a.wav", const char* more = "") {
  return "EVNT{EDPT(" + std::to_string(at) + ")EDLN(" + std::to_string(len) + ")" + more +
         "SNTY(\"WAV\")EVDS{FILE{VLTY(\"NON_STD\")VLNM(\"Take Disk\")DSNM(\"" + file + "\")}}}";
}

// The events of a track as (silence?, length) pairs.
std::vector<std::pair<bool, unsigned long>> Shape(TrackObj* t) {
  // Works on a copy of the edit list, which is freed on return; the track is not changed.
  std::unique_ptr<SoundEventList> l(t->GetEditListCopy());
  std::vector<std::pair<bool, unsigned long>> out;
  for (SoundEvent* e = l->HeadEvent(); e; e = e->GetNextEvent())
    out.emplace_back(e->IsSilence(), e->GetNumSamples());
  return out;
}

TEST(OpenTLReader, ToleratesOrderUnknownElementsCommentsAndLineEnds) {
  ReaderFixture fx;
  using Shp = std::vector<std::pair<bool, unsigned long>>;
  // Shapes follow from the positions. An event at 1000 leaves 1000 samples of silence before it.
  // The event without a file reference, 0 to 50, vanishes, so the next one at 100 gets a single
  // silence of 100. A foreign element is skipped whole, including the TKNM inside it.
  struct Case {
    const char* what;
    std::string text;
    Shp shape;
  } const cases[] = {
      {"gap filled with silence", "EDLS{" + Ev(1000, 500) + "}#", {{true, 1000}, {false, 500}}},
      {"lists before the header, header twice",
       "GNLS{}EDLS{" + Ev(0, 10) + "}STTM(5)TKNM(\"x\")STTM(0)#",
       {{false, 10}}},
      {"foreign elements anywhere, keywords inside them",
       "ABCD(\"x\")XY{TKNM(1)QQ{RR(2)}}EDLS{EVNT{SELE(1)SNLN(4800)EDPT(0)EDLN(7)"
       "EVDS{Q1(1)FILE{ZZ(3.5)VLNM(\"Take Disk\")DSNM(\"a.wav\")}}}}#",
       {{false, 7}}},
      {"CRLF, CR, tabs and comments between tokens",
       "/* c */STTM\r\n(\t0\r)\rEDLS\r\n{\r\n/**/" + Ev(0, 9) + "\n}\r\n#",
       {{false, 9}}},
      {"an event without a file reference adds nothing",
       "EDLS{EVNT{EDPT(0)EDLN(50)}" + Ev(100, 5) + "}#",
       {{true, 100}, {false, 5}}},
      {"a plus sign and the text after # never read",
       "EDLS{EVNT{EDPT(+3)EDLN(4)EVDS{FILE{VLNM(\"Take Disk\")DSNM(\"a.wav\")}}}}#)(}{\"",
       {{true, 3}, {false, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = fx.Track(c.text);
    EXPECT_EQ(Shape(t.get()), c.shape);
    EXPECT_EQ(fx.said, "");
  }

  // Values: reals with a leading point, escapes, sound-type words, two FILE
  // blocks (the last counts), points at or before the last are dropped.
  auto t = fx.Track(
      "EDLS{EVNT{EDNM(\"a\\\"b\\\\c\")EDPT(0)EDLN(100)INGN(.5)FNGN(-0.25)RULN(30)RUOF(5)"
      "RDLN(20)RDOF(2)RUSH(3)EVMU(1)"
      "DSOF(77)EVDS{FILE{VLNM(\"Take Disk\")DSNM(\"b.wav\")}FILE{VLNM(\"Take Disk\")"
      "DSNM(\"a.wav\")}}SNTY(\"WAVE\")}}GNLS{GNEV{GNPT(10)GNLV(1.0)}GNEV{GNPT(10)GNLV(0.5)}"
      "GNEV{GNLV(0.25)GNPT(20)}}MULS{MUEV{MULV(1)}MUEV{MUPT(5)}}#");
  std::unique_ptr<SoundEventList> l(t->GetEditListCopy());
  ASSERT_NE(l->HeadEvent(), nullptr);
  SoundEvent* e = l->HeadEvent();
  // In the file this reads a\"b\\c; the reader takes off the escapes that ConvertString puts on.
  EXPECT_STREQ(e->SE_GetName(), "a\"b\\c");
  EXPECT_FLOAT_EQ(e->GetInitGain(), 0.5f);
  EXPECT_FLOAT_EQ(e->GetFinalGain(), -0.25f);
  EXPECT_EQ(e->GetRampUpShape(), 3);
  EXPECT_EQ(e->GetRampUp(), 30u);
  EXPECT_EQ(e->GetRUTrapOffset(), 5u);
  EXPECT_EQ(e->GetRampDown(), 20u);
  EXPECT_EQ(e->GetRDTrapOffset(), 2u);
  EXPECT_TRUE(e->IsMuted());
  EXPECT_EQ(e->GetEventOffset(), 77);
  // a.wav is named in the second FILE block and b.wav in the first, so the last block wins. The 6
  // is the sound type that the word "WAVE" stands for, as checked at the end of this test.
  EXPECT_EQ(e->GetEventSoundData(), SoundDataCreator::ExistingSoundData("Take Disk", "a.wav", 6));
  auto* plus = dynamic_cast<SoundEventListPlus*>(l.get());
  ASSERT_TRUE(plus && plus->GetGainList() && plus->GetMuteList());
  // Three points were given, two of them at 10. The second of these is dropped, with the first
  // one's level kept. The third has its level before its time, which is accepted.
  EXPECT_EQ(plus->GetGainList()->Size(), 2);
  // A level is a linear factor: 1.0 is unity, the fader's zero.
  EXPECT_FLOAT_EQ(plus->GetGainList()->FirstGainEvent()->GetGainVal(), GainList::SliderZero());
  EXPECT_EQ(plus->GetGainList()->LastGainEvent()->GetGainTime(), 20);
  EXPECT_FLOAT_EQ(GainList::SliderToGain(plus->GetGainList()->LastGainEvent()->GetGainVal()),
                  0.25f);
  // The first mute event has no time and the second no value; both are still taken into the list.
  EXPECT_EQ(plus->GetMuteList()->FirstMuteEvent()->GetMuteOn(), 1);
  EXPECT_EQ(plus->GetMuteList()->LastMuteEvent()->GetMuteTime(), 5);

  // Volume and sound type words.
  VolumeType vt = kMemoryVolume;
  for (const char* w : {"FAT-32", "FAT"}) EXPECT_TRUE(TLVolumeTypeFromText(w, vt) && vt == 5);
  EXPECT_TRUE(TLVolumeTypeFromText("HFS+", vt) && vt == kMacVolume);
  EXPECT_TRUE(TLVolumeTypeFromText("NON_STD", vt) && vt == kNativeVolume);
  // The whole word has to match: "NON_STDX" begins with a known word and is refused all the same.
  for (const char* w : {"MEMORY", "AKAI", "NON_STDX"}) EXPECT_FALSE(TLVolumeTypeFromText(w, vt));
  // "WAV" and "WAVE" give different numbers, and "WAVE" shares its 6 with "SD2".
  EXPECT_EQ(TLSoundTypeFromText("WAVE"), 6);
  EXPECT_EQ(TLSoundTypeFromText("WAV"), 3);
  EXPECT_EQ(TLSoundTypeFromText("AIFF"), 2);
  EXPECT_EQ(TLSoundTypeFromText("AIF"), 2);
  EXPECT_EQ(TLSoundTypeFromText("SD2"), 6);
}

TEST(OpenTLReader, RefusesWhatTheFormatDoesNotAllow) {
  ReaderFixture fx;
  struct Case {
    const char* what;
    std::string text;
    const char* said;
  } const cases[] = {
      {"only #", "#", "ERROR: parse error\n"},
      {"no # at all", "STTM(0)", "ERROR: parse error\n"},
      {"TKNM inside EVNT", "EDLS{EVNT{TKNM(\"x\")}}#", "ERROR: parse error\n"},
      {"SNTY at the top of a track file", "SNTY(\"WAV\")#", "ERROR: parse error\n"},
      {"an integer where a real belongs", "EDLS{EVNT{INGN(1)}}#", "ERROR: parse error\n"},
      {"a value without parentheses", "STTM 0#", "ERROR: parse error\n"},
      {"single letters name nothing", "XY{Q{R(2)}}#", "ERROR: parse error\n"},
      {"a keyword as a foreign name", "EDLS{EVNT{PJNM(1)}}#", "ERROR: parse error\n"},
      {"an empty event", "EDLS{EVNT{}}#", "ERROR: parse error\n"},
      {"an exponent is no part of a real", "EDLS{EVNT{INGN(1.5e3)}}#", "ERROR: parse error\n"},
      {"track elements in a project file", "PJNM(\"P\")EDLS{}#", "ERROR: parse error\n"},
      {"an unsupported volume type", "EDLS{EVNT{EVDS{FILE{VLTY(\"AKAI\")}}}}#",
       "ERROR: Unsupported Volume Type\n"},
      {"overlapping events", "EDLS{" + Ev(0, 100) + Ev(50, 10) + "}#",
       "ERROR: Improper EditList on Track 3\n"},
      {"a missing sound file", "EDLS{" + Ev(0, 100, "gone.wav") + Ev(100, 5) + "}#",
       "ERROR: Missing Sound File gone.wav\n"},
      {"a word without a value", "A" + std::string(500, 'B') + "#", "ERROR: parse error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = fx.Track(c.text);
    EXPECT_EQ(fx.said, c.said);
    EXPECT_STREQ(t->GetTrackName(), "T");  // always a track, with the record's name
    if (std::string(c.what) == "a missing sound file") {
      // A sound that cannot be found costs only its own event. Its 100 samples turn into silence,
      // and the event at 100 keeps its place.
      EXPECT_EQ(Shape(t.get()),
                (std::vector<std::pair<bool, unsigned long>>{{true, 100}, {false, 5}}));
    } else {
      // The other errors discard the whole edit list, including what was read before the error: in
      // the overlap case the event from 0 to 100 was good, yet the track is empty.
      EXPECT_TRUE(t->IsEmpty());
    }
  }
  std::string deep;
  // "AB" is a valid foreign name and the braces are balanced, so nothing but the depth of 300
  // levels can be what the reader refuses.
  for (int i = 0; i < 300; ++i) deep += "AB{";
  auto t = fx.Track(deep + std::string(300, '}') + "#");
  EXPECT_EQ(fx.said, "ERROR: parser stack overflow\n");
  // A string of more than the pool holds in one element.
  t = fx.Track("TKNM(\"" + std::string(40000, 'x') + "\")#");
  // A too long element has a message of its own and is not reported as a parse error.
  EXPECT_EQ(fx.said, "ERROR: OpenTL element too long\n");
  // A gap of centuries is no timeline.
  t = fx.Track("EDLS{" + Ev(1LL << 60, 5) + "}#");
  EXPECT_EQ(fx.said, "ERROR: Improper EditList on Track 3\n");
  // A missing track file gives an empty track.
  TrackQueryInfo none("1", "N", "Take Disk:P", "Take Disk", "nothing.tlt");
  // The text goes straight to the reader here and not through fx.Track, which would first write
  // the file that must be absent.
  std::unique_ptr<TrackObj> empty(fx.reader.TimeLineReadEventInfo(&none));
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_STREQ(empty->GetTrackName(), "N");
}

TEST(OpenTLReader, ProjectFilesInAnyOrderAndTheirErrors) {
  ReaderFixture fx;
  auto l = fx.Project(
      "PJNM(\"Song\")MKLS{MARK{MKNM(\"m\")MKPT(10)MKNB(4)XX(1)}}TKLS{TRAK{TKIN(3)TKOI(2)}"
      "TRAK{ZZ{}TKOI(1)TKIN(3)TKNM(\"b\")TKDS{FILE{VLTY(\"HFS\")DSNM(\"x\")}FILE{VLTY(\"FAT\")"
      "VLNM(\"v\")}}}}SASI(3)SNTY(\"AIFF\")SMRT(16)TPMD(1)UGTB{UGRP{UGNM(2)UGNA(\"g\")}}"
      "VTTB{VTSI(64)VNUM(100)VTGR{VGRP(1)VCLP(0)TKIN(80)TKIN(1)}QQ(2)}TKLS{TRAK{TKIN(0)}}#junk");
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(fx.name, "Song");
  // SMRT(16) has only bit 4 set, so 0 remains.
  EXPECT_EQ(fx.rate, 0);   // bit 4 dropped
  // SASI(3) and SNTY("AIFF") together give this one number, the reverse of the split the writer
  // makes.
  EXPECT_EQ(fx.type, 11);  // big-endian raw, 24-bit
  EXPECT_EQ(fx.tape, 1);
  // Two entries from the first TKLS block and one from the second: the blocks add up instead of
  // the later replacing the earlier.
  ASSERT_EQ(l->Size(), 3);
  // By track number, then original number.
  TL_TrackInfo* e = l->Head();
  EXPECT_EQ(e->GetTrackNum(), 0);
  e = l->GetNext(e);
  EXPECT_EQ(e->GetTrackOrigNum(), 1);
  EXPECT_STREQ(e->GetTrackName(), "b");
  ASSERT_NE(e->GetFileRef(), nullptr);  // the last FILE of the block
  EXPECT_EQ(e->GetFileRef()->GetVolumeType(), kFat32Volume);
  EXPECT_STREQ(e->GetFileRef()->GetVolumeName(), "v");
  // The first FILE block had the data set name "x". It is not carried over, so the last block
  // replaces the earlier one as a whole and does not merge with it.
  EXPECT_EQ(e->GetFileRef()->GetDataSetName(), nullptr);
  EXPECT_EQ(l->GetNext(e)->GetTrackOrigNum(), 2);
  ASSERT_EQ(l->GetMarkers().Size(), 1);
  EXPECT_EQ(l->GetMarkers().Head()->GetMarkerNumber(), 4u);
  EXPECT_EQ(l->GetMarkers().Head()->GetMarkerPoint(), 10);
  EXPECT_STREQ(l->GetUserGroupsTable()->Head()->GetGroupName(), "g");
  std::unique_ptr<VirtualTrackGroup> g(l->GetVTable()->GetTrackGroupCopy(1));
  EXPECT_EQ(g->GetNumEntries(), 2u);
  // The entries keep the order of the file, 80 before the slot's own track 1.
  EXPECT_EQ(g->GetFirstEntry()->GetTrackNum(), 80);

  // Syntax errors give an empty list and every default, the name dropped.
  for (const char* bad :
       {"PJNM(\"P\")#", "PJNM(\"P\")SMRT(1)TKLS{}#", "PJNM(\"P\")UGTB{UGRP{UGNA(\"g\")UGNM(1)}}#",
        "PJNM(\"P\")VTTB{VTSI(0)VNUM(0)VTGR{VGRP(0)VCLP(0)}}#",
        "PJNM(\"P\")TKLS{TRAK{TKDS{FILE{VLTY(\"MEMORY\")}}}}#", "PJNM(\"P\")TKNM(\"x\")#"}) {
    SCOPED_TRACE(bad);
    auto empty = fx.Project(bad);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size(), 0);
    EXPECT_STREQ(fx.name, "");
    // The successful read before this loop had left 0, 11 and 1 in these members, so the 4, 4 and
    // 2 seen here were set by the reader after the error.
    EXPECT_EQ(fx.rate, 4);
    EXPECT_EQ(fx.type, 4);
    EXPECT_EQ(fx.tape, 2);
  }
  // Bad rates and sizes pass to the caller; the resource is free again.
  struct Bad {
    const char* text;
    const char* error;
  } const bads[] = {{"PJNM(\"P\")SMRT(64)#", "Bad OpenTL Sample Rate Multiplier"},
                    {"PJNM(\"P\")SMRT(14)#", "Bad OpenTL Sample Rate"},
                    {"PJNM(\"P\")FRRT(8)#", "Bad OpenTL Frame Rate"},
                    {"PJNM(\"P\")SASI(4)#", "Unsupported Sample Size"}};
  // Each round reads the same project file again. If an error left the reader's resource held, the
  // next round could not get through.
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.text);
    try {
      // The list is dropped at once, because only the exception matters. Reaching the line after
      // it means that nothing was thrown.
      fx.Project(b.text);
      ADD_FAILURE() << "no error";
    } catch (const TLConstTextError& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
  }
  // A project whose file is not on disk leaves the outputs alone.
  mxProject notYet("Take Disk:N", "N", new FileSpec("Take Disk", "N.tlp", nullptr, 0));
  // A value that no read in this test has produced, so finding it again shows that the output was
  // not touched.
  fx.rate = 99;
  std::unique_ptr<TL_TrackList> nothing(TimeLineEventListReader::sGetTrackValidList(
      &notYet, fx.name, fx.rate, fx.frames, fx.type, fx.tape, fx.trackSeq, fx.punchSeq));
  EXPECT_EQ(nothing->Size(), 0);
  EXPECT_EQ(fx.rate, 99);
}

}  // namespace

}  // namespace open_tl_test
