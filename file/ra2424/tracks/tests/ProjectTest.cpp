// File types, the virtual-track and user-group tables, projects with their
// dirty rules and copies, and the OpenTL project kinds' folders and names
// (on a host folder volume, with real files in the way).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "tests/support/HostFolderVolume.h"

namespace project_test {
namespace {

// Takes over a malloc'ed string: copies it, then frees it, so callers can compare results inline
// without leaking. A null result becomes "(null)", which makes a failed name generation show up as
// a plain mismatch; free(nullptr) does nothing.
std::string Take(char* text) {
  std::string out = text ? text : "(null)";
  std::free(text);
  return out;
}

// ---- file types -------------------------------------------------------------------

TEST(FileTypes, TableTranslationAndConstruction) {
  // The volume type picks the target family while the sample size is kept: 7 (24-bit) on a Mac
  // volume gives 5 (24-bit), and 6 (16-bit) on a kMorvuVolume gives 4 (16-bit). On the memory
  // volume 9 stays 9 and 10 becomes 8.
  struct {
    FileTypeEnum code;
    VolumeType volume;
    FileTypeEnum want;
  } const translations[] = {{7, kMacVolume, 5},    {4, kNativeVolume, 6},  {9, kMemoryVolume, 9},
                            {0, kNativeVolume, 6}, {1, kFat32Volume, 7},   {6, kMorvuVolume, 4},
                            {11, kMacVolume, 5},   {10, kMemoryVolume, 8}, {21, kNativeVolume, 7}};
  for (auto& t : translations)
    EXPECT_EQ(FileType::TranslateRecFileType(t.code, t.volume), t.want)
        << t.code << " on volume type " << t.volume;

  // The byte count is checked apart from the size type because one does not follow from the other:
  // code 0 reports kSample16Bit but one byte per sample.
  struct {
    FileTypeEnum code;
    SoundDataType kind;
    EndianType endian;
    SampleSizeType size;
    unsigned long bytes;
  } const rows[] = {{4, 6, 1, kSample16Bit, 2},  {5, 6, 1, kSample24Bit, 3},
                    {6, 3, 0, kSample16Bit, 2},  {7, 3, 0, kSample24Bit, 3},
                    {8, 1, 0, kSample16Bit, 2},  {9, 1, 0, kSample24Bit, 3},
                    {10, 2, 1, kSample16Bit, 2}, {11, 2, 1, kSample24Bit, 3},
                    {0, 6, 1, kSample16Bit, 1},  {13, 6, 1, kSample24Bit, 3}};
  for (auto& r : rows) {
    FileType t(r.code);
    EXPECT_EQ(t.GetSoundDataType(), r.kind) << r.code;
    EXPECT_EQ(t.GetEndianType(), r.endian) << r.code;
    EXPECT_EQ(t.GetSampleSizeType(), r.size) << r.code;
    EXPECT_EQ(t.GetSampleSizeInBytes(), r.bytes) << r.code;
  }
  // Here the code is found from its properties: the first argument is the kind in the rows above,
  // and 3 or 1 as the second selects the 24-bit or 16-bit code. Kind 3 with size 3 therefore gives
  // code 7, the 24-bit row of kind 3.
  EXPECT_EQ(FileType(3, 3, 99).GetFileType(), 7);
  EXPECT_EQ(FileType(6, 1, 7).GetFileType(), 4);
  EXPECT_EQ(FileType(2, 3, 7).GetFileType(), 11);
  EXPECT_EQ(FileType(1, 1, 7).GetFileType(), 8);
  // A code outside the table reads a row of it, never past it.
  EXPECT_EQ(FileType(400).GetSampleSizeInBytes(), 2u);
  EXPECT_EQ(FileType(-1).GetSoundDataType(), 6);

  EXPECT_EQ(my_atoi("-12"), -12);
  EXPECT_EQ(my_atoi("007"), 7);
  EXPECT_EQ(my_atoi(""), 0);
  // Characters are not checked for being digits: 1 * 10 + ('a' - '0') = 10 + 49 = 59.
  EXPECT_EQ(my_atoi("1a"), 59);
}

// ---- virtual tracks ---------------------------------------------------------------

std::string Group(VirtualTracksTable& t, uint16_t slot) {
  // The table hands out a copy that the caller must delete, hence the unique_ptr. The entries are
  // joined in list order, so the checks below cover position as well as membership.
  std::unique_ptr<VirtualTrackGroup> g(t.GetTrackGroupCopy(slot));
  std::string out;
  for (vTrackNode* n = g->GetFirstEntry(); n; n = static_cast<vTrackNode*>(n->GetNext()))
    out += (out.empty() ? "" : ",") + std::to_string(n->GetTrackNum());
  return out;
}

TEST(VirtualTracks, NewTableAppendingAndTheNumberOfVirtualTracks) {
  VirtualTracksTable t;
  EXPECT_EQ(t.GetStartTrackIndex(), 64);
  EXPECT_EQ(t.GetNumVirtualTracks(), 100u);
  // In a new table each of the 64 slots holds just the track with its own number. The virtual
  // numbers follow directly, 64 to 163 for a count of 100.
  for (uint16_t slot = 0; slot < 64; ++slot) {
    EXPECT_EQ(Group(t, slot), std::to_string(slot));
    EXPECT_TRUE(t.GetCollapsedView(slot));
  }
  for (uint16_t v = 64; v < 164; ++v) EXPECT_TRUE(t.IsVTrackFree(v)) << v;

  t.AddVTrackToEnd(3, 70);
  // Adding the slot's own track again is not refused as a duplicate: 3 ends up listed once, behind
  // 70. That lets a stored group put a virtual track ahead of the slot's own one.
  t.AddVTrackToEnd(3, 3);
  EXPECT_EQ(Group(t, 3), "70,3");
  EXPECT_FALSE(t.IsVTrackFree(70));
  t.AddVTrackToEnd(3, 70);   // taken: nothing
  t.AddVTrackToEnd(3, 5);    // another slot's own track: nothing
  t.AddVTrackToEnd(64, 71);  // no such slot
  EXPECT_EQ(Group(t, 3), "70,3");
  EXPECT_TRUE(t.IsVTrackFree(71));

  // Numbers beyond the count read as not free, so "not free" means either in use or out of range.
  // With 10 virtual tracks the usable range is 64 to 73; raising the count to 20 opens 74 to 83.
  t.SetNumVirtualTracks(10);
  for (uint16_t v = 74; v < 164; ++v) EXPECT_FALSE(t.IsVTrackFree(v)) << v;
  t.SetNumVirtualTracks(20);
  EXPECT_EQ(t.GetNumVirtualTracks(), 20u);
  for (uint16_t v = 74; v < 84; ++v) EXPECT_TRUE(t.IsVTrackFree(v)) << v;
  VirtualTracksTable big;
  // A request above 100 does not enlarge the table; the count stays at its starting value.
  big.SetNumVirtualTracks(500);
  EXPECT_EQ(big.GetNumVirtualTracks(), 100u);

  // Marks a number as taken; 80 lies inside the current range 64 to 83. The copy below must carry
  // this state too, or it could hand out 80 a second time.
  t.CheckAvailForTrackUsed(80);
  t.CheckAvailForTrackUsed(12);  // not virtual: nothing
  EXPECT_FALSE(t.IsVTrackFree(80));
  std::unique_ptr<VirtualTracksTable> copy(t.Copy());
  EXPECT_EQ(Group(*copy, 3), "70,3");
  EXPECT_FALSE(copy->IsVTrackFree(80));
  EXPECT_TRUE(copy->IsVTrackFree(81));
  EXPECT_EQ(copy->GetNumVirtualTracks(), 20u);
}

TEST(VirtualTracks, CreateMoveDeleteSwapAndTheClipMap) {
  VirtualTracksTable t;
  // The arguments are the slot, the track to place the new one beside, and 1 for after or 0 for
  // before. The result is the lowest free virtual number.
  EXPECT_EQ(t.CreateVTrack(2, 2, 1), 64);  // after track 2
  EXPECT_EQ(t.CreateVTrack(2, 2, 0), 65);  // before track 2
  EXPECT_EQ(Group(t, 2), "65,2,64");
  // Takes 64 out of slot 2 and puts it into slot 5, before track 5. The number stays in use
  // throughout, which is why the later CreateVTrack returns 65 and not 64.
  t.MoveVTrack(2, 64, 5, 5, 0);
  EXPECT_EQ(Group(t, 2), "65,2");
  EXPECT_EQ(Group(t, 5), "64,5");
  t.SwapToActive(5, 64);
  EXPECT_EQ(Group(t, 5), "5,64");
  t.DeleteVTrack(2, 65);
  EXPECT_EQ(Group(t, 2), "2");
  EXPECT_TRUE(t.IsVTrackFree(65));
  EXPECT_EQ(t.CreateVTrack(0, 0, 1), 65);  // the lowest free one again

  // Display order: 0,65 | 1 | 2 | 3 | 4 | 5,64 | 6 ...
  EXPECT_EQ(t.TrackSlotToIndex(65), 1);
  // Slots 0 to 4 fill indexes 0 to 5 because slot 0 has two entries; track 5 is at 6 and 64
  // follows at 7.
  EXPECT_EQ(t.TrackSlotToIndex(64), 7);
  EXPECT_EQ(t.TrackSlotToIndex(150), 150);  // nowhere
  // One bit per track number, 32 to a word: track 1 is bit 1 of word 0, and 64 and 65 are bits 0
  // and 1 of word 2. Six words hold 192 bits, enough for the highest virtual number, 163.
  uint32_t selection[6] = {};
  for (uint16_t track : {64, 1, 65}) selection[track / 32] |= 1u << (track % 32);
  // The selected tracks are assigned to positions 0, 1, 2 in display order, not in numeric order:
  // 65 is at index 1, track 1 at index 2 and 64 at index 7.
  ClipMap map = t.GetClipMap(selection);
  EXPECT_EQ(map.GetClipMap(0), 65);
  EXPECT_EQ(map.GetClipMap(1), 1);
  EXPECT_EQ(map.GetClipMap(2), 64);
  EXPECT_EQ(map.GetClipMap(3), 3);  // the rest keeps its identity

  VirtualTracksTable full;
  full.SetNumVirtualTracks(1);
  EXPECT_EQ(full.CreateVTrack(0, 0, 1), 64);
  ::testing::internal::CaptureStderr();
  // With a count of 1 only number 64 exists, and it was just used. 255 signals failure and cannot
  // be mistaken for a track, since virtual numbers end at 163.
  EXPECT_EQ(full.CreateVTrack(0, 0, 1), 255);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Out of virtual tracks\n");
}

TEST(UserGroups, OneGroupPerTrackAndDefaultNames) {
  UserGroupsTable t;
  t.AddTrackToGroup(5, 2);
  // A track belongs to one group at a time, so joining group 1 takes it out of group 2. Group 2
  // stays in the table although it is now empty, and both groups were created on demand.
  t.AddTrackToGroup(5, 1);
  EXPECT_TRUE(t.FindGroup(1)->ContainsTrack(5));
  EXPECT_FALSE(t.FindGroup(2)->ContainsTrack(5));
  EXPECT_STREQ(t.FindGroup(1)->GetGroupName(), "Group 1");
  EXPECT_STREQ(t.FindGroup(2)->GetGroupName(), "Group 2");
  EXPECT_EQ(t.Head()->GetGroupNum(), 1u);  // ascending numbers

  UserGroupsTable empty;
  // Naming a number that has no group creates the group; a null name gives the default built from
  // the number.
  empty.SetGroupName(4, nullptr);
  EXPECT_STREQ(empty.FindGroup(4)->GetGroupName(), "Group 4");
  empty.SetGroupName(4, "Drums");
  EXPECT_STREQ(empty.FindGroup(4)->GetGroupName(), "Drums");
  // A number already in the table is refused and the existing group keeps its name. Zero is an
  // ordinary group number.
  EXPECT_FALSE(empty.AddNewGroup("Again", 4));
  EXPECT_TRUE(empty.AddNewGroup("Horns", 0));
  empty.AddTrackToGroup(9, 4);
  empty.AddTrackToGroup(3, 4);
  EXPECT_TRUE(empty.ContainsTrack(9));
  EXPECT_EQ(empty.FindGroup(4)->Head()->mTrack, 3);  // ascending tracks
  // The copy is taken before the removals, so finding track 9 and group 0 in it afterwards shows
  // that it shares no groups with the source.
  std::unique_ptr<UserGroupsTable> copy(empty.Copy());
  empty.RemoveTrackIfPresent(9);
  empty.DeleteGroup(0);
  EXPECT_FALSE(empty.ContainsTrack(9));
  EXPECT_FALSE(empty.ContainsGroupNumber(0));
  EXPECT_TRUE(copy->ContainsTrack(9));
  EXPECT_STREQ(copy->FindGroup(0)->GetGroupName(), "Horns");
}

// ---- projects ---------------------------------------------------------------------

TEST(Projects, ANewProjectAndItsDirtyRules) {
  mxProject p("V:P", "P", nullptr);
  EXPECT_EQ(p.GetSampleRate(), 4);
  EXPECT_EQ(p.GetFrameRate(), 0);
  EXPECT_EQ(p.GetTapeModeState(), 2);
  EXPECT_EQ(p.GetMaxTracks(), 1000u);
  EXPECT_EQ(p.GetNumTracks(), 0u);
  EXPECT_EQ(p.GetEDLFormat(), 7);
  EXPECT_FALSE(p.IsDirty());
  EXPECT_FALSE(p.IsRecordable());
  EXPECT_EQ(p.GetUserGroupsTable(), nullptr);
  EXPECT_TRUE(p.OnDisk());
  for (unsigned long m = 0; m < 255; ++m) EXPECT_EQ(p.GetMarkerPoint(m), 0);

  p.SetSampleRate(1, true);  // not recordable: stays clean
  EXPECT_EQ(p.GetSampleRate(), 1);
  EXPECT_FALSE(p.IsDirty());
  // From here the value setters can mark the project dirty, provided the value really changes and
  // no load is running. The steps below take these conditions one at a time.
  p.SetIsRecordable(true);
  p.SetSampleRate(1, true);  // equal: nothing
  EXPECT_FALSE(p.IsDirty());
  p.SetFrameRate(3, true);
  EXPECT_TRUE(p.IsDirty());

  p.SetDirty(false);
  // While loading, even a direct SetDirty(true) is ignored, so values read from a project file do
  // not make the project look edited.
  p.SetLoading(true);
  p.SetFrameRate(4, true);
  p.SetDirty(true);
  EXPECT_FALSE(p.IsDirty());
  p.SetLoading(false);

  // State 2 stands for unknown. Moving from it to 0 only fills in a value, while 0 to 1 is a
  // change and makes the project dirty.
  p.SetTapeModeState(0);  // from unknown: clean
  EXPECT_FALSE(p.IsDirty());
  p.SetTapeModeState(1);
  EXPECT_TRUE(p.IsDirty());
  p.SetDirty(false);
  // The record mode and the tape mode share one state. Passing 2 is ignored and leaves 1 in place;
  // 0 goes through and dirties the project.
  p.SetRecDestrMode(2);
  EXPECT_EQ(p.GetTapeModeState(), 1);
  p.SetRecDestrMode(0);
  EXPECT_EQ(p.GetTapeModeState(), 0);
  EXPECT_TRUE(p.IsDirty());

  p.SetDirty(false);
  p.SetMarkerPoint(5, 1000, false);
  p.SetMarkerName(5, "Verse", true);  // a plain project keeps no markers in its file
  EXPECT_FALSE(p.IsDirty());
  // Position 0 means no marker, so setting it also drops the name.
  p.SetMarkerPoint(5, 0, false);
  EXPECT_EQ(p.GetMarkerName(5), nullptr);
  // Marker numbers run from 0 to 254. A write to 255 is ignored, and reads there give 0 and null.
  p.SetMarkerPoint(255, 7, true);
  EXPECT_EQ(p.GetMarkerPoint(255), 0);
  EXPECT_EQ(p.GetMarkerName(255), nullptr);

  // An empty table counts as no table, so the getter still returns null. Assigning a track creates
  // the table when it is needed.
  p.InstallNewUserGroups(new UserGroupsTable);
  EXPECT_EQ(p.GetUserGroupsTable(), nullptr);
  p.AssignTrackToGroup(7, 3);
  ASSERT_NE(p.GetUserGroupsTable(), nullptr);
  EXPECT_TRUE(p.GetUserGroupsTable()->ContainsTrack(7));
  EXPECT_TRUE(p.IsDirty());
  p.CopyUserGroupsTable(nullptr);
  EXPECT_EQ(p.GetUserGroupsTable(), nullptr);
}

TEST(Projects, CopiesCarryValuesMarkersTablesAndFileSpecs) {
  auto* attributes = new AttributeList;
  attributes->SetAttributeValue("Show", "Song", 0);
  TLOnStdVolProject p("Disk:TL Projects/Song/Song.tl", "Song",
                      new FileSpec("Disk", "TL Projects/Song/Song.tl", attributes, 1));
  // The last FileSpec argument is its on-disk flag. A single spec with 0 makes the whole project
  // report not on disk, until that spec is cleared further down.
  p.AddFileSpec(new FileSpec("Other", "x", nullptr, 0));
  EXPECT_FALSE(p.OnDisk());
  p.SetSampleRate(1, false);
  p.SetFrameRate(5, false);
  p.SetStartTime(4800);
  p.SetMarkerPoint(9, 96000, false);
  p.SetMarkerName(9, "Bridge", false);
  p.GetVirtualTracksTable()->AddVTrackToEnd(1, 66);
  p.AssignTrackToGroup(4, 2);
  p.SetCurrTrackSeq(12);
  p.SetCurrPunchSeq(30);
  p.SetNumTracks(3);
  p.SetDirty(false);

  std::unique_ptr<mxProject> copy(p.MakeCopy());
  // MakeCopy must keep the concrete kind, since the folder and naming rules depend on it; a plain
  // mxProject would fail this cast.
  auto* same = dynamic_cast<TLOnStdVolProject*>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_STREQ(same->GetProjectFolder(), "TL Projects/Song");
  EXPECT_EQ(copy->GetSampleRate(), 1);
  EXPECT_EQ(copy->GetFrameRate(), 5);
  EXPECT_EQ(copy->GetStartTime(), 4800);
  EXPECT_EQ(copy->GetNumTracks(), 3u);
  EXPECT_STREQ(copy->GetMarkerName(9), "Bridge");
  EXPECT_EQ(copy->GetCurrTrackSeq(), 12u);
  EXPECT_EQ(copy->GetCurrPunchSeq(), 30u);
  EXPECT_FALSE(copy->IsDirty());
  EXPECT_EQ(copy->NumberOfFileSpecs(), 2);
  EXPECT_STREQ(copy->GetFirstFileSpec()->GetAttributeList()->GetAttributeValue("Show"), "Song");
  // Equal contents but separate objects: the copy has its own file specs, and its own group table,
  // so edits to one project do not reach the other.
  EXPECT_NE(copy->GetFirstFileSpec(), p.GetFirstFileSpec());
  EXPECT_FALSE(copy->GetVirtualTracksTable()->IsVTrackFree(66));
  EXPECT_TRUE(copy->GetUserGroupsTable()->ContainsTrack(4));
  EXPECT_NE(copy->GetUserGroupsTable(), p.GetUserGroupsTable());

  // Specs are matched by pointer and not by volume and name, as the copy's first spec has the same
  // names as p's.
  p.ClearFileSpec(copy->GetFirstFileSpec());  // not one of p's: nothing
  EXPECT_EQ(p.NumberOfFileSpecs(), 2);
  p.ClearFileSpec(p.FindFileSpec("Other", "x"));
  EXPECT_EQ(p.NumberOfFileSpecs(), 1);
  EXPECT_TRUE(p.OnDisk());

  // Export attributes: a recordable target becomes dirty from the changes.
  TLOnStdVolProject target("Disk:T", "T", nullptr);
  target.CopyExportAttributesFrom(&p);
  EXPECT_EQ(target.GetFrameRate(), 5);
  EXPECT_EQ(target.GetCurrPunchSeq(), 30u);
  EXPECT_STREQ(target.GetMarkerName(9), "Bridge");
  EXPECT_TRUE(target.IsDirty());
}

TEST(Projects, OpenTLSequenceNumbersAndMachineWideOnes) {
  TLOnStdVolProject p("Disk:P", "P", nullptr);
  // The counter is raised before it is returned, so the first number is 1. Taking a punch number
  // dirties the project, while taking a track number does not.
  EXPECT_EQ(p.GetNextPunchSeq(), 1u);
  EXPECT_EQ(p.GetNextPunchSeq(), 2u);
  EXPECT_TRUE(p.IsDirty());
  p.SetDirty(false);
  EXPECT_EQ(p.GetNextTrackSeq(), 1u);
  EXPECT_FALSE(p.IsDirty());
  EXPECT_TRUE(p.SupportsMarkers());
  p.SetMarkerName(1, "A", true);
  EXPECT_TRUE(p.IsDirty());

  mxProject plain("V:Q", "Q", nullptr);
  unsigned long const before = TrackManager::GetCurrTrackSeq();
  plain.SetCurrTrackSeq(500);  // the machine's counters are not the project's to set
  EXPECT_EQ(plain.GetCurrTrackSeq(), before);
  // The plain project uses TrackManager's counter, whose value depends on what ran earlier, so the
  // check is relative to the saved one. It wraps to 0 after 99999: 41 gives 42, 99999 gives 0.
  EXPECT_EQ(plain.GetNextTrackSeq(), before >= 99999 ? 0 : before + 1);
}

// ---- folders and names on a host folder volume -----------------------------------

struct FolderFixture : SoundVolumeFixture {
  FolderFixture() {
    std::string const p = folder + "/TL Projects/Song/Audio Files";
    // EXPECT is used because a fatal ASSERT returns from the function, which GoogleTest does not
    // allow in a constructor.
    EXPECT_EQ(
        std::system(("mkdir -p '" + p + "' '" + folder + "/TL Projects/Song/Track Files'").c_str()),
        0);
  }
  // Name generation looks only at whether a file exists, so the content is arbitrary. The
  // temporary stream closes at the end of the statement, so the file is in place before the next
  // call.
  void Touch(const std::string& relative) { std::ofstream(folder + "/" + relative) << "x"; }
};

TEST(ProjectFolders, HostProjectPathsAndUniqueNames) {
  FolderFixture fx;
  TLOnStdVolProject p("Take Disk:TL Projects/Song/Song.tl", "Song.tl",
                      new FileSpec("Take Disk", "TL Projects/Song/Song.tl", nullptr, 1));
  EXPECT_STREQ(p.GetProjectFolder(), "TL Projects/Song");
  EXPECT_TRUE(p.IsRecordable());
  EXPECT_EQ(p.GetRecFileType(), 6);  // WAV on a host volume
  char out[300];
  // Whatever leads up to the file name is dropped, be it a folder id, slashes or backslashes, and
  // the project's own audio folder is put in front.
  for (const char* source : {"7:Take 1.wav", "x/y/Take 1.wav", "C:\\a\\Take 1.wav", "Take 1.wav"}) {
    p.GenAudioFilePath(source, out);
    EXPECT_STREQ(out, "TL Projects/Song/Audio Files/Take 1.wav") << source;
  }
  p.GenTrackFilePath("Old Disk:Kick", out);
  EXPECT_STREQ(out, "TL Projects/Song/Track Files/Kick");

  EXPECT_EQ(Take(p.GenerateUniqueSoundFileName("Take Disk", "Take.WAV", nullptr)),
            "TL Projects/Song/Audio Files/Take.wav");
  fx.Touch("TL Projects/Song/Audio Files/Take.wav");
  fx.Touch("TL Projects/Song/Audio Files/Take_2.wav");
  // Numbering starts at 2 and goes on to the first free name: Take.wav and Take_2.wav exist, so
  // the result is Take_3.wav.
  EXPECT_EQ(Take(p.GenerateUniqueSoundFileName("Take Disk", "Take.wav", nullptr)),
            "TL Projects/Song/Audio Files/Take_3.wav");
  fx.Touch("TL Projects/Song/Track Files/Kick");
  EXPECT_EQ(Take(p.GenerateUniqueEDLFileName("Take Disk", "Kick")),
            "TL Projects/Song/Track Files/Kick_2");
  // The folder prefix is 29 characters, so with 250 for the name and 4 for ".wav" the path would
  // need 283. The call gives up with null and does not shorten the name.
  EXPECT_EQ(p.GenerateUniqueSoundFileName("Take Disk", std::string(250, 'n').c_str(), nullptr),
            nullptr);

  TLOnDOSProject dos("D:P", "P.tl",
                     new FileSpec("Take Disk", "TL Projects\\Song\\Song.tl", nullptr, 1));
  EXPECT_STREQ(dos.GetProjectFolder(), "TL Projects\\Song");
  // The DOS kind joins its paths with backslashes and adds ".trk" to track files, which the host
  // kind leaves without an extension.
  EXPECT_EQ(Take(dos.GenerateUniqueEDLFileName("Take Disk", "Kick")),
            "TL Projects\\Song\\Track Files\\Kick.trk");

  mxProject plain("Take Disk:Q", "Q", nullptr);
  // A plain project has no track folder: its project id serves as the event list name, whatever
  // volume and name are passed.
  EXPECT_EQ(Take(plain.GenerateUniqueEDLFileName("x", "y")), "Take Disk:Q");
  EXPECT_EQ(Take(plain.GenerateUniqueFadeFileName("x", "Fade")), "Fade.wav");
}

TEST(ProjectFolders, MacProjectNamesAndCopies) {
  // The Mac kinds name files by folder id; the host folder stands in for
  // the Mac volume's data sets ("%u:%s" names become file names).
  SoundVolumeFixture fx;
  struct MacFolder : HostFolderVolume {
    using HostFolderVolume::HostFolderVolume;
    // Only the reported type changes, so the Mac naming rules apply while the existence checks
    // still run against real files in the host folder.
    VolumeType GetVolumeType() override { return kMacVolume; }
  };
  auto* mac = new MacFolder("Mac HD", fx.folder);
  fx.manager.GetVolTable(kMacVolume)->AddVolume(mac);
  TLOnMacProject p("Song.tl:24:Mac HD", "Song.tl", new FileSpec("Mac HD", "24:Song.tl", nullptr, 1),
                   24, 24);
  EXPECT_EQ(p.GetRecFileType(), 4);  // Sound Designer II on a Mac volume
  EXPECT_EQ(p.GetAudioParentId(), 24u);
  // A colon separates the folder id from the name, so one inside the name is replaced by an
  // underscore.
  EXPECT_EQ(Take(p.GenerateUniqueSoundFileName("Mac HD", "Take:1", nullptr)), "24:Take_1");
  std::string const forty(40, 'k');
  // Names are cut to 31 characters, not counting the "24:" prefix.
  EXPECT_EQ(Take(p.GenerateUniqueSoundFileName("Mac HD", forty.c_str(), nullptr)),
            "24:" + std::string(31, 'k'));
  std::ofstream(fx.folder + "/24:Take") << "x";
  std::ofstream(fx.folder + "/24:TakeA") << "x";
  // Clashes are resolved with a letter here, not a number: Take and TakeA exist, so TakeB is next.
  EXPECT_EQ(Take(p.GenerateUniqueSoundFileName("Mac HD", "Take", nullptr)), "24:TakeB");
  std::ofstream(fx.folder + "/24:" + std::string(31, 'k')) << "x";
  // The 31-character name is taken, so its last character gives way to the letter: 30 + 1 stays
  // within the limit.
  EXPECT_EQ(Take(p.GenerateUniqueEDLFileName("Mac HD", forty.c_str())),
            "24:" + std::string(30, 'k') + "A");
  char out[300];
  p.GenAudioFilePath("7:Take 1", out);
  EXPECT_STREQ(out, "24:Take 1");
  p.AddAudioFolder("Mac HD", 99);  // one entry per volume
  p.AddAudioFolder("Other", 31);
  EXPECT_EQ(p.GetAudioFolders().Size(), 2);

  std::unique_ptr<mxProject> copy(p.MakeCopy());
  auto* same = dynamic_cast<TLOnMacProject*>(copy.get());
  ASSERT_NE(same, nullptr);
  // The copy starts with a single audio folder entry; the one added for "Other" is not carried
  // over, and the source keeps both of its own.
  EXPECT_EQ(same->GetAudioFolders().Size(), 1);
  EXPECT_EQ(same->GetAudioParentId(), 24u);
  EXPECT_EQ(same->GetTrackFilesParentId(), 24u);
  EXPECT_EQ(p.GetAudioFolders().Size(), 2);
}

}  // namespace

}  // namespace project_test
