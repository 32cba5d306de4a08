// The volume layer's containers: attribute lists, the Mac file table and its
// searches, data-set names of Mac volumes, and sound-file lists with their
// key rule.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "file/ra2424/volumes/AttributeList.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacFileList.h"
#include "file/ra2424/volumes/SoundFileList.h"

namespace lists_test {

namespace {

// Flattens a result list into strings such as "16:Song.tl/TEXT", with "-" for an entry whose type
// is null. Going into a set, the entries lose their order, so the tests using this check which
// files were found, not in what sequence.
std::set<std::string> Names(MacFileList* list) {
  std::set<std::string> out;
  for (MacFileEntry* e = list->Head(); e; e = list->GetNext(e))
    out.insert(std::to_string(e->GetParentId()) + ":" + e->GetFileName() + "/" +
               (e->GetFileType() ? e->GetFileType() : "-"));
  // The helper consumes the list, so a search result can be passed straight in without being kept.
  // A list that is read again later must not go through here.
  delete list;
  return out;
}

TEST(AttributeListTest, ReplaceTakesOutOnlyTheFirstPairOfTheName) {
  AttributeList l;
  l.SetAttributeValue("record-time", "1", 0);
  l.SetAttributeValue("record-time", "2", 0);
  l.SetAttributeValue("Name", "Kick", 0);
  // Without replacement the first pair keeps answering.
  EXPECT_STREQ(l.GetAttributeValue("record-time"), "1");
  // The pair holding "1" goes and "3" joins at the tail, so the size stays 3. The lookup then
  // stops at "2", the earliest pair left, and not at the value just set.
  l.SetAttributeValue("record-time", "3", 1);
  EXPECT_EQ(l.Size(), 3);
  EXPECT_STREQ(l.GetAttributeValue("record-time"), "2");
  EXPECT_STREQ(l.Tail()->GetValue(), "3");
  // Names compare with their case; a missing value stays missing.
  EXPECT_EQ(l.GetAttributeValue("name"), nullptr);
  // No pair of this name exists yet, so the replace flag has nothing to take out and the list
  // grows to 4. A lookup gives null both for this pair and for an unknown name; the size is what
  // shows that the pair was stored.
  l.SetAttributeValue("empty", nullptr, 1);
  EXPECT_EQ(l.GetAttributeValue("empty"), nullptr);
  EXPECT_EQ(l.Size(), 4);
}

TEST(MacFileTableTest, SearchesAreCopiesByExtensionOrType) {
  MacVolFileTable t(311);
  t.AddMacFile("Song.tl", 16, "TEXT");
  t.AddMacFile(".tl", 16, "TEXT");
  t.AddMacFile("Song.TL", 16, "TEXT");
  t.AddMacFile("Kick.L", 2, "Sd2f");
  t.AddMacFile("Snare", 2, "Sd2a");
  t.AddMacFile("Untyped", 2, nullptr);

  // The comparison keeps case, which leaves out "Song.TL", and a name made of nothing but the
  // extension counts as a match.
  EXPECT_EQ(Names(t.FindFilesWithExtension(".tl")),
            (std::set<std::string>{"16:Song.tl/TEXT", "16:.tl/TEXT"}));
  // A null extension selects everything, the entry without a type included.
  EXPECT_EQ(Names(t.FindFilesWithExtension(nullptr)).size(), 6u);
  const char* sd2[] = {"Sd2f"};
  EXPECT_EQ(Names(t.FindFilesByType(sd2, 1)), (std::set<std::string>{"2:Kick.L/Sd2f"}));
  // Types compare on four characters, stopping at a shorter text's end.
  const char* several[] = {"XXXX", "Sd2aLONGER", "TE"};
  // "Sd2aLONGER" matches on its first four characters, while "TE" does not work as a prefix of
  // "TEXT". The second argument is the number of texts in the array.
  EXPECT_EQ(Names(t.FindFilesByType(several, 3)), (std::set<std::string>{"2:Snare/Sd2a"}));

  // A list made before a change keeps what it copied.
  MacFileList* before = t.FindFilesByType(sd2, 1);
  // Entries are addressed by folder id and file name joined with a colon, the form that
  // MACVolume::ConvertDirParmsToStr writes.
  t.RemoveMacFile("2:Kick.L");
  EXPECT_EQ(before->Size(), 1);
  delete before;
  EXPECT_EQ(t.GetMacFile("2:Kick.L"), nullptr);
  t.RemoveMacFile("2:Kick.L");  // gone already: nothing happens
  EXPECT_EQ(t.Size(), 5);
}

TEST(MacFileTableTest, AddingAgainKeepsTheTypeAndSetFileTypeChangesIt) {
  MacVolFileTable t(311);
  t.AddMacFile("Kick.L", 2, "Sd2f");
  // The same folder and name make the same key, so the second add neither creates an entry nor
  // touches the stored type.
  t.AddMacFile("Kick.L", 2, "TEXT");
  ASSERT_NE(t.GetMacFile("2:Kick.L"), nullptr);
  EXPECT_STREQ(t.GetMacFile("2:Kick.L")->GetFileType(), "Sd2f");
  EXPECT_EQ(t.Size(), 1);
  t.SetFileType("2:Kick.L", "TEXT");
  EXPECT_STREQ(t.GetMacFile("2:Kick.L")->GetFileType(), "TEXT");
  t.SetFileType("9:Nothing", "TEXT");  // absent: nothing happens
  EXPECT_EQ(t.Size(), 1);

  MacFileList list;
  AddListEntry(&list, "A", 20, "Sd2f");
  AddListEntry(&list, "Kick.L", 2, "Sd2a");  // present: stays as it was
  // Installing follows the rule of adding: "20:A" is new and comes in with its type, while
  // "2:Kick.L" keeps the TEXT set above and does not take Sd2a from the list.
  t.InstallFileList(&list);
  EXPECT_EQ(list.Size(), 2);  // still the caller's
  EXPECT_STREQ(t.GetMacFile("20:A")->GetFileType(), "Sd2f");
  EXPECT_STREQ(t.GetMacFile("2:Kick.L")->GetFileType(), "TEXT");
}

// The text is split at its first colon, so " 16:Audio:x" gives folder 16 and the name "Audio:x"; a
// leading blank is accepted. Both parts must be present, and the number must fit 32 bits:
// 4294967295 passes and 99999999999 is refused.
TEST(MacDataSetNameTest, FolderIdAndFileNameApartAndTogether) {
  char out[MACVolume::kDataSetNameSize];
  MACVolume::ConvertDirParmsToStr(2, "Kick.L", out);
  EXPECT_STREQ(out, "2:Kick.L");
  struct Case {
    const char* text;
    bool ok;
    uint32_t folder;
    const char* file;
  } const cases[] = {
      {"16:Kick.L", true, 16, "Kick.L"},
      {" 16:Audio:x", true, 16, "Audio:x"},
      {"2:Kick.L", true, 2, "Kick.L"},
      {"4294967295:x", true, 4294967295u, "x"},
      {"16", false, 0, ""},
      {":Kick.L", false, 0, ""},
      {"16:", false, 0, ""},
      {"abc:Kick", false, 0, ""},
      {"99999999999:x", false, 0, ""},
  };
  for (const Case& c : cases) {
    uint32_t folder = 0;
    char file[MACVolume::kDataSetNameSize] = "";
    EXPECT_EQ(MACVolume::ConvertStrToDirParms(&folder, file, c.text), c.ok) << c.text;
    // For refused texts just the return value is checked, so callers should not count on what the
    // two outputs then hold.
    if (c.ok) {
      EXPECT_EQ(folder, c.folder) << c.text;
      EXPECT_STREQ(file, c.file) << c.text;
    }
  }
}

TEST(SoundFileListTest, OddStampsAreKeptEvenAndFoundWithEitherDigit) {
  SoundFileList l(0);
  // The stamp has to be a writable array, because adding overwrites its last digit; a string
  // literal could not be passed here.
  char stamp[] = "1234567897";
  l.AddSoundFileInfo((char*)"Kick", (char*)"16:Kick.L", (char*)"ff-1", stamp, 4096, 0);
  EXPECT_STREQ(stamp, "1234567896");  // the caller's own text is changed
  char odd[] = "1234567897", even[] = "1234567896", other[] = "1234567894";
  SoundFileInfo* found = l.FindSoundFileInfo((char*)"Kick", odd, 0, nullptr);
  ASSERT_NE(found, nullptr);
  // Both digits lead to the very same entry, and the size 99 does not matter although 4096 is
  // stored.
  EXPECT_EQ(found, l.FindSoundFileInfo((char*)"Kick", even, 99, nullptr));  // size not keyed
  EXPECT_STREQ(found->GetTimeStamp(), "1234567896");
  EXPECT_STREQ(found->GetDataSetName(), "16:Kick.L");
  EXPECT_EQ(found->GetSize(), 4096);
  // A stamp ending in 4 is a different key: 6 and 7 fall together, but neighbouring even stamps do
  // not.
  EXPECT_EQ(l.FindSoundFileInfo((char*)"Kick", other, 0, nullptr), nullptr);
}

TEST(SoundFileListTest, UpperCaseKeysAndVolumeNamesInTheKey) {
  SoundFileList l(1);
  char s1[] = "0000000010", s2[] = "0000000020";
  // The last argument decides whether the volume name becomes part of this entry's key, so one
  // list can hold both kinds: "kick" is keyed with its volume, "snare" without.
  l.AddSoundFileInfo((char*)"kick", (char*)"16:kick", (char*)"ff-1", s1, 1, 1);
  l.AddSoundFileInfo((char*)"snare", (char*)"16:snare", (char*)"ff-1", s2, 2, 0);
  char q1[] = "0000000010", q2[] = "0000000010", q3[] = "0000000020", q4[] = "0000000020";
  // With the list built for upper-case keys, the case of the sound name and of the volume name are
  // both ignored.
  SoundFileInfo* kick = l.FindSoundFileInfo((char*)"KICK", q1, 0, (char*)"FF-1");
  ASSERT_NE(kick, nullptr);
  EXPECT_STREQ(kick->GetSoundId(), "kick");  // stored strings keep their case
  // With the volume in its key only a lookup with the volume finds it, and
  // the other way round.
  EXPECT_EQ(l.FindSoundFileInfo((char*)"kick", q2, 0, nullptr), nullptr);
  EXPECT_NE(l.FindSoundFileInfo((char*)"snare", q3, 0, nullptr), nullptr);
  EXPECT_EQ(l.FindSoundFileInfo((char*)"snare", q4, 0, (char*)"ff-1"), nullptr);

  // The copy takes over the upper-case setting and the entries but builds their keys anew. The
  // lookup without a volume that failed for "kick" above therefore succeeds here, while the entry
  // itself still knows its volume.
  SoundFileList* copy = l.Copy();
  EXPECT_EQ(copy->UpperCaseKeys(), 1);
  EXPECT_EQ(copy->Size(), 2);
  char q5[] = "0000000010";
  SoundFileInfo* copied = copy->FindSoundFileInfo((char*)"kick", q5, 0, nullptr);
  ASSERT_NE(copied, nullptr);  // the copy's keys hold no volume names
  EXPECT_STREQ(copied->GetVolumeName(), "ff-1");
  delete copy;
}

TEST(SoundFileListTest, ASecondFileOfTheSameKeyIsNotTheOneFound) {
  SoundFileList l(0);
  char a[] = "0000000100", b[] = "0000000100", q[] = "0000000100";
  l.AddSoundFileInfo((char*)"take", (char*)"2:first", (char*)"v", a, 1, 1);
  l.AddSoundFileInfo((char*)"take", (char*)"2:second", (char*)"v", b, 1, 1);
  // Equal keys do not replace each other: both files stay in the list, but a lookup by key reaches
  // just the one added first.
  EXPECT_EQ(l.Size(), 2);
  EXPECT_STREQ(l.FindSoundFileInfo((char*)"take", q, 0, (char*)"v")->GetDataSetName(), "2:first");
}

TEST(FileListTest, EntriesInOrderWithCopiesOfTheirTexts) {
  FileList l;
  char name[] = "Audio Files/take.wav";
  l.Put(new DataSetInfo(name, (char*)"0000000042", 44100));
  l.Put(new DataSetInfo((char*)"b", nullptr, 0));
  // Changing the caller's buffer after the entry was made shows that the entry holds its own copy
  // of the name.
  name[0] = 'X';
  EXPECT_STREQ(l.Head()->GetDataSetName(), "Audio Files/take.wav");
  EXPECT_EQ(l.Head()->GetSize(), 44100);
  // A null time stamp is kept as null and does not turn into an empty text.
  EXPECT_EQ(l.Tail()->GetTimeStamp(), nullptr);
}

}  // namespace

}  // namespace lists_test
