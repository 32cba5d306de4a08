// File-name templates: components, lengths, navigation, and template files
// written and read through the text record stream, on the boot drive's real
// folder "File Name Templates" and on an in-memory volume that can run full.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/TextFileStream.h"
#include "file/filelib/tests/RecordStreamFixture.h"
#include "tests/support/RecordStreamMemory.h"
#include "platform/kernel/Errors.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/TemplateComponents.h"

namespace file_name_template_test {

namespace {

using C = CComponentData;

// The memory volume with the entry operations a save needs.
class EntryMemoryVolume : public recordmem::MemoryVolume {
 public:
  // Paths are plain map keys, so there are no folders to create: /Templates exists only as the
  // front part of a key.
  bool IsFile(char const* path, unsigned char) override { return files.count(path) != 0; }
  // erase tells how many keys it removed, and 0 becomes ERR_FILE_NOT_FOUND.
  int RemoveFile(char const* path) override {
    return files.erase(path) != 0 ? 0 : static_cast<int>(ERR_FILE_NOT_FOUND);
  }
  // The new name is a leaf and the folder is kept: renaming /Templates/.template.new to Mix gives
  // /Templates/Mix. For a path without a slash, npos + 1 wraps to 0 and the folder part is empty.
  int RenameFile(char const* path, char const* newName) override {
    auto it = files.find(path);
    if (it == files.end()) return ERR_FILE_NOT_FOUND;
    std::string p(path);
    std::string const target = p.substr(0, p.find_last_of('/') + 1) + newName;
    // Renaming never replaces a file, so a save onto this volume has to remove the old file before
    // it renames the new one.
    if (files.count(target) != 0) return ERR_DUPLICATE_FILENAME;
    // Copied before the erase, which invalidates the iterator.
    recordmem::MemoryFile moved = it->second;
    files.erase(it);
    files[target] = moved;
    return 0;
  }
};

// Drops const because the template calls take char*. The literals behind it must not be written
// to.
char* Text(char const* s) { return const_cast<char*>(s); }

using testsupport::Describe;

class FileNameTemplateTest : public ::testing::Test {
 protected:
  // Order matters: the root and the home/!MORVU! folder have to exist before the volume manager
  // starts, and theFileSystem is asked for the path only after that.
  void SetUp() override {
    ASSERT_TRUE(machine.Make("templates"));
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    boot = streamtest::StartVolumeManager(log);
    ASSERT_NE(boot, nullptr);
    char letter[4], root[256], systemPath[512];
    ASSERT_EQ(theFileSystem->GetSystemPath(letter, root, systemPath, FileNameTemplate::kFolderName),
              0);
    ASSERT_STREQ(letter, "C");
    folder = std::string(systemPath) + "/" + FileNameTemplate::kFolderName;
    ASSERT_EQ(folder.rfind("/boot/", 0), 0u);
    // Cutting the five characters of /boot turns the recorder's path into a path below the
    // temporary root. The check just before makes sure that the prefix is really there.
    hostFolder = machine.root + folder.substr(5);
    ASSERT_TRUE(std::filesystem::is_directory(hostFolder)) << hostFolder;
  }
  // The volume manager stops first, so it isn't running on a folder that is being removed.
  void TearDown() override {
    streamtest::StopVolumeManager(log);
    machine.Remove();
  }

  // Binary mode keeps the carriage returns that the records contain. A file that can't be opened
  // reads as an empty string.
  std::string HostFile(std::string const& name) const {
    std::ifstream in(hostFolder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void PutHostFile(std::string const& name, std::string const& data) const {
    std::ofstream(hostFolder + "/" + name, std::ios::binary) << data;
  }
  // Hidden names are listed too, so a leftover .template.new would show up in the tests that
  // compare the whole listing.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (auto const& e : std::filesystem::directory_iterator(hostFolder))
      names.insert(e.path().filename().string());
    return names;
  }

  // "MIX_<track name>_T##_####.WAV"
  static void MakeSample(FileNameTemplate* t) {
    t->FieldSeparator("_");
    t->Extension(C::kFixedText, 3, Text("WAV"));
    t->AddComponent(C::kFixedText, 3, Text("MIX"));
    t->AddComponent(C::kTrackName, 8);
    t->AddReservedComponents();
  }

  testsupport::TempMachineRoot machine;
  testsupport::CaptureDevice* log = nullptr;
  FileVolume* boot = nullptr;
  std::string folder;
  std::string hostFolder;
};

// A template file as the recorder writes it, from its records' lines.
std::string RecordFile(std::vector<std::vector<std::string>> const& records) {
  std::string s = "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000100\r\nEND=VersionRecord\r\n";
  // The first string of a record is its name, used for both the BEGIN and END lines; the others
  // are its field lines.
  for (auto const& r : records) {
    s += "\r\nBEGIN=" + r[0] + "\r\n";
    for (size_t i = 1; i < r.size(); ++i) s += r[i] + "\r\n";
    s += "END=" + r[0] + "\r\n";
  }
  return s;
}

// The table of malformed files addresses these records by index, with field 0 as the record name.
// Record 3, field 2 is the type line of the first component, so inserting or reordering lines
// shifts those cases.
std::vector<std::vector<std::string>> SampleRecords() {
  return {
      {"FieldSeparator", "SeparatorChar=-"},
      {"FileExtension", "ExtensionLength=00000003", "ExtensionType=FIXED TEXT",
       "ExtensionText=WAV"},
      {"FileNameComponentCount", "ComponentCount=00000002"},
      {"ComponentData", "ComponentLength=00000003", "ComponentType=TRACK NUMBER-T##"},
      {"ComponentData", "ComponentLength=00000004", "ComponentType=REGION NUMBER"},
  };
}

TEST(ComponentDataTest, TypeTable) {
  struct Row {
    int type;
    char const* name;
    int length;
  } const rows[] = {
      {0, "REGION NUMBER", 4},   {1, "STAMP (UNITS)", 14},   {2, "STAMP (NO UNITS)", 10},
      {3, "TRACK NUMBER-##", 2}, {4, "TRACK NUMBER-T##", 3}, {5, "TRACK NOTES", 0},
      {6, "TRACK NAME", 0},      {7, "PROJECT NOTES", 0},    {8, "PROJECT NAME", 0},
      {9, "FIXED TEXT", 0},
  };
  // Names and numbers have to convert both ways without loss, because the name is what a template
  // file stores.
  for (auto const& r : rows) {
    EXPECT_STREQ(C::ComponentString(r.type), r.name);
    EXPECT_EQ(C::DefaultComponentLength(r.type), r.length);
    EXPECT_EQ(C::LookupComponentType(r.name), r.type);
  }
  // OTHER is a display text for unknown types and does not convert back: looking it up gives -1.
  // Lookup is exact in case, length and trailing blanks.
  EXPECT_STREQ(C::ComponentString(10), "OTHER");
  EXPECT_STREQ(C::ComponentString(-1), "OTHER");
  for (char const* other : {"REGION", "region number", "REGION NUMBER ", "OTHER", ""})
    EXPECT_EQ(C::LookupComponentType(other), -1) << other;
  EXPECT_EQ(C::LookupComponentType(nullptr), -1);
}

TEST(FileNameTemplateLengthTest, ConstructionResetAndSeparator) {
  FileNameTemplate t;
  EXPECT_STREQ(t.FieldSeparator(), "");
  EXPECT_EQ(t.ComponentIndex(), 0);
  EXPECT_EQ(t.ComponentCount(), 0);
  ASSERT_NE(t.Extension(), nullptr);
  // The description lists the separator, then the extension, then the components, as
  // type/length/text. A new template thus shows an extension of type 0 and length 0.
  EXPECT_EQ(Describe(t), (std::vector<std::string>{"sep:", "0/0/"}));

  t.FieldSeparator("-_");
  // Only the first character of the argument is kept, so the separator's length is 0 or 1.
  EXPECT_STREQ(t.FieldSeparator(), "-");
  EXPECT_EQ(t.FieldSeparatorLength(), 1);
  t.Extension(C::kFixedText, 3, Text("AIF"));
  t.AddComponent(C::kTrackName, 8);
  t.AddComponent(C::kFixedText, 2, nullptr);
  t.ComponentIndex(2);
  t.Reset();
  EXPECT_EQ(Describe(t), (std::vector<std::string>{"sep:", "0/0/"}));
  // Reset empties the list but not the index, which may now point past the end; GetComponent has
  // to cope with that.
  EXPECT_EQ(t.ComponentIndex(), 2);  // kept
  t.FieldSeparator("");
  EXPECT_EQ(t.FieldSeparatorLength(), 0);
  t.FieldSeparator(nullptr);
  EXPECT_STREQ(t.FieldSeparator(), "");
}

TEST(FileNameTemplateLengthTest, TotalAndReservedLengths) {
  FileNameTemplate t;
  t.Extension(C::kFixedText, 0, Text(""));
  EXPECT_EQ(t.TotalLength(), 0);
  // Reserved are 3 characters for the track number and 4 for the region number. With a separator
  // each needs one more, hence 9. An extension of length 0 adds no full stop.
  EXPECT_EQ(t.ReservedLength(), 7);
  t.FieldSeparator("_");
  EXPECT_EQ(t.ReservedLength(), 9);

  FileNameTemplate s;
  s.FieldSeparator("_");
  s.AddComponent(C::kTrackName, 8);
  s.AddComponent(C::kFixedText, 3, Text("MIX"));
  s.Extension(C::kFixedText, 3, Text("WAV"));
  // 8 + 3 for the components and 1 for the separator between them. The extension is not part of
  // this total.
  EXPECT_EQ(s.TotalLength(), 12);
  EXPECT_EQ(s.ReservedLength(), 3 + 1 + 4 + 1 + 3 + 1);
  // The result is the number of components added, track number first. A second call finds both
  // present and adds none.
  EXPECT_EQ(s.AddReservedComponents(), 2);
  EXPECT_EQ(Describe(s),
            (std::vector<std::string>{"sep:_", "9/3/WAV", "6/8/", "9/3/MIX", "4/3/", "0/4/"}));
  EXPECT_EQ(s.ReservedLength(), 4);  // the extension and its full stop
  EXPECT_EQ(s.AddReservedComponents(), 0);
  // Four components need three separators: 8 + 3 + 3 + 4 makes 18, and 3 more make 21.
  EXPECT_EQ(s.TotalLength(), 8 + 3 + 3 + 4 + 3);
}

TEST(FileNameTemplateLengthTest, TheExtensionCountsByItsType) {
  FileNameTemplate trackExt;
  trackExt.Extension(C::kTrackNumber, 2, nullptr);
  // An extension of a track-number type already supplies the track number, so only the region
  // number is added.
  EXPECT_EQ(trackExt.AddReservedComponents(), 1);
  EXPECT_EQ(Describe(trackExt), (std::vector<std::string>{"sep:", "3/2/<null>", "0/4/"}));

  // A new template's extension ("REGION NUMBER", length 0) stands for the
  // region number.
  FileNameTemplate fresh;
  fresh.FieldSeparator("_");
  // Only the track number is missing: 3 characters and a separator.
  EXPECT_EQ(fresh.ReservedLength(), 4);
  EXPECT_EQ(fresh.AddReservedComponents(), 1);
  EXPECT_EQ(Describe(fresh), (std::vector<std::string>{"sep:_", "0/0/", "4/3/"}));

  FileNameTemplate stamp;
  stamp.AddComponent(C::kStampNoUnits, 10);
  stamp.AddComponent(C::kTrackNumberT, 3);
  stamp.Extension(C::kFixedText, 0, nullptr);
  // The stamp takes the region number's place, and the extension has no length, so nothing is left
  // to reserve.
  EXPECT_EQ(stamp.ReservedLength(), 0);
  EXPECT_EQ(stamp.AddReservedComponents(), 0);
}

TEST(FileNameTemplateLengthTest, NavigationAndDeletion) {
  FileNameTemplate t;
  EXPECT_EQ(t.GetComponent(), nullptr);
  t.PrevComponent();
  // Positions count from 1, and stepping back stops at 0, which means before the first component.
  EXPECT_EQ(t.ComponentIndex(), 0);
  t.AddComponent(C::kRegionNumber, 4);
  t.AddComponent(C::kTrackName, 6);
  t.AddComponent(C::kProjectName, 5);
  EXPECT_EQ(t.GetComponent(), nullptr);  // index 0: before the first
  t.NextComponent();
  ASSERT_NE(t.GetComponent(), nullptr);
  EXPECT_EQ(t.GetComponent()->ComponentType(), C::kRegionNumber);
  t.NextComponent();
  t.NextComponent();
  EXPECT_EQ(t.GetComponent()->ComponentType(), C::kProjectName);
  // Stepping forward may go one past the end, to index 4 here. GetComponent gives null there, and
  // the step back returns to the last component.
  t.NextComponent();
  EXPECT_EQ(t.GetComponent(), nullptr);
  t.PrevComponent();

  // Deleting the last component moves the index to the new last one, and the result is that index.
  EXPECT_EQ(t.DeleteComponent(), 2);
  EXPECT_EQ(t.ComponentIndex(), 2);
  EXPECT_EQ(t.GetComponent()->ComponentType(), C::kTrackName);
  // The setter accepts an index beyond the list. The delete removes nothing then, but brings the
  // index back to the count of 2.
  t.ComponentIndex(9);
  EXPECT_EQ(t.DeleteComponent(), 2);  // nothing there: only the index moves
  EXPECT_EQ(t.ComponentIndex(), 2);
  t.ComponentIndex(1);
  // Deleting the first component leaves the index at 1, which now names its successor.
  EXPECT_EQ(t.DeleteComponent(), 1);
  EXPECT_EQ(t.ComponentIndex(), 1);
  EXPECT_EQ(t.GetComponent()->ComponentType(), C::kTrackName);
  t.AddComponent(C::kTrackNotes, 7);
  // Works on the end of the list whatever the index says, so the component just appended goes and
  // the current one stays.
  t.DeleteLastComponent();
  EXPECT_EQ(Describe(t), (std::vector<std::string>{"sep:", "0/0/", "6/6/"}));
  t.DeleteLastComponent();
  t.DeleteLastComponent();  // an empty list stays empty
  EXPECT_EQ(t.ComponentCount(), 0);
}

TEST(FileNameTemplateLengthTest, UpdateCutsTheTextToTheLength) {
  FileNameTemplate t;
  t.AddComponent(C::kFixedText, 8, Text("TAKE"));
  C* c = t.ComponentList().peekHead();
  t.UpdateComponent(c, C::kFixedText, 3, Text("MIXDOWN"));
  EXPECT_STREQ(c->ComponentText(), "MIX");
  EXPECT_EQ(c->ComponentLength(), 3);
  // The pointer is kept to show that an equal text is not allocated anew.
  char* const kept = c->ComponentText();
  t.UpdateComponent(c, C::kFixedText, 3, Text("MIX"));  // same text: untouched
  EXPECT_EQ(c->ComponentText(), kept);
  // A null text means no change: MIX survives although the type is no longer fixed text. To clear
  // a text, pass an empty one.
  t.UpdateComponent(c, C::kTrackName, 5, nullptr);  // no text: type and length only
  EXPECT_EQ(c->ComponentType(), C::kTrackName);
  EXPECT_STREQ(c->ComponentText(), "MIX");
  t.UpdateComponent(nullptr, 1, 1, Text("x"));  // nothing
  // A negative length cuts like 0 and leaves an empty text.
  t.UpdateComponent(c, C::kFixedText, -2, Text("AB"));
  EXPECT_STREQ(c->ComponentText(), "");
}

TEST_F(FileNameTemplateTest, SaveAndLoadGiveTheSameTemplate) {
  FileNameTemplate t;
  t.FieldSeparator("-");
  t.Extension(C::kFixedText, 4, Text("BWAV"));
  // Each type is saved with its default length plus one, so a loader that filled in defaults would
  // be noticed. STAMP (UNITS) gets 14 + 1 = 15, written as 0000000f.
  for (int type = 0; type < C::kTypeCount; ++type)
    t.AddComponent(type, type == C::kFixedText ? 5 : C::DefaultComponentLength(type) + 1,
                   type == C::kFixedText ? Text("X=1 y") : nullptr);
  ASSERT_EQ(t.ExportFile(boot, folder.c_str(), "All Kinds"), 0);
  EXPECT_EQ(Listing(), std::set<std::string>{"All Kinds"});

  std::string const file = HostFile("All Kinds");
  // Numbers are stored as eight hexadecimal digits, so ten components read 0000000a. The text X=1
  // y holds an equals sign itself, so a value has to run from the first one to the end of the
  // line.
  for (char const* line :
       {"BEGIN=FieldSeparator\r\nSeparatorChar=-\r\nEND=FieldSeparator\r\n",
        "BEGIN=FileExtension\r\nExtensionLength=00000004\r\nExtensionType=FIXED TEXT\r\n"
        "ExtensionText=BWAV\r\nEND=FileExtension\r\n",
        "ComponentCount=0000000a\r\n",
        "BEGIN=ComponentData\r\nComponentLength=0000000f\r\nComponentType=STAMP (UNITS)\r\n"
        "END=ComponentData\r\n",
        "ComponentType=FIXED TEXT\r\nComponentText=X=1 y\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  EXPECT_EQ(file.find("OTHER"), std::string::npos);

  FileNameTemplate back;
  // Set before loading to show that ImportFile replaces the contents and leaves the index alone.
  back.ComponentIndex(3);
  ASSERT_EQ(back.ImportFile(boot, folder.c_str(), "All Kinds"), 0);
  std::vector<std::string> want = Describe(t);
  // Components other than fixed text carry no text in the file.
  for (auto& d : want) {
    // Cutting six of the seven characters of "/<null>" leaves the slash, so 6/1/<null> becomes
    // 6/1/. A null text comes back as an empty one.
    if (d.size() > 7 && d.substr(d.size() - 7) == "/<null>") d.erase(d.size() - 6);
  }
  EXPECT_EQ(Describe(back), want);
  EXPECT_EQ(back.ComponentIndex(), 3);

  // Saved again under the same name: replaced, nothing left beside it.
  FileNameTemplate other;
  MakeSample(&other);
  ASSERT_EQ(other.ExportFile(boot, folder.c_str(), "All Kinds"), 0);
  EXPECT_EQ(Listing(), std::set<std::string>{"All Kinds"});
  ASSERT_EQ(back.ImportFile(boot, folder.c_str(), "All Kinds"), 0);
  EXPECT_EQ(Describe(back), Describe(other));

  // No separator: the empty value reads back empty.
  FileNameTemplate joined;
  joined.AddComponent(C::kTrackNumber, 2);
  ASSERT_EQ(joined.ExportFile(boot, folder.c_str(), "Joined"), 0);
  // A separator is set first, so the empty one below has to come from the file.
  back.FieldSeparator("+");
  ASSERT_EQ(back.ImportFile(boot, folder.c_str(), "Joined"), 0);
  EXPECT_EQ(Describe(back), (std::vector<std::string>{"sep:", "0/0/", "3/2/"}));
}

TEST_F(FileNameTemplateTest, MalformedFilesAreRefusedAndTheTemplateKept) {
  // Replaces one line of one record, or appends the line when the index lies past the record's
  // end.
  auto with = [](size_t record, size_t field, std::string const& line) {
    auto r = SampleRecords();
    if (field < r[record].size())
      r[record][field] = line;
    else
      r[record].push_back(line);
    return r;
  };
  auto without = [](size_t record, size_t field) {
    auto r = SampleRecords();
    r[record].erase(r[record].begin() + static_cast<long>(field));
    return r;
  };
  // Cuts records off the end. Keeping four leaves one component although the count says two;
  // keeping two loses the count record as well.
  auto shortOf = [](size_t records) {
    auto r = SampleRecords();
    r.resize(records);
    return r;
  };
  // Two kinds of failure are told apart: a missing or unacceptable line gives ERR_DATA_CORRUPTED,
  // while running out of records gives ERR_END_OF_FILE. The huge count, 00989680, is ten million;
  // the length 00000100 is 256, one more than a file name may have.
  struct Case {
    char const* what;
    std::vector<std::vector<std::string>> records;
    int status;
  } const cases[] = {
      {"unknown component type", with(3, 2, "ComponentType=REGION"), ERR_DATA_CORRUPTED},
      {"unknown extension type", with(1, 2, "ExtensionType=WAVE"), ERR_DATA_CORRUPTED},
      {"component type missing", without(4, 2), ERR_DATA_CORRUPTED},
      {"component length missing", without(3, 1), ERR_DATA_CORRUPTED},
      {"extension length missing", without(1, 1), ERR_DATA_CORRUPTED},
      {"length -1", with(4, 1, "ComponentLength=ffffffff"), ERR_DATA_CORRUPTED},
      {"length beyond a name", with(4, 1, "ComponentLength=00000100"), ERR_DATA_CORRUPTED},
      {"count missing", without(2, 1), ERR_DATA_CORRUPTED},
      {"count huge", with(2, 1, "ComponentCount=00989680"), ERR_DATA_CORRUPTED},
      {"fewer components than counted", shortOf(4), ERR_END_OF_FILE},
      {"no components", shortOf(2), ERR_END_OF_FILE},
      {"separator is a path separator", with(0, 1, "SeparatorChar=/"), ERR_DATA_CORRUPTED},
      {"separator is a backslash", with(0, 1, "SeparatorChar=\\"), ERR_DATA_CORRUPTED},
      {"extension text with a folder", with(1, 3, "ExtensionText=../"), ERR_DATA_CORRUPTED},
      {"empty file", {}, ERR_END_OF_FILE},
  };
  for (auto const& c : cases) {
    PutHostFile("Bad", RecordFile(c.records));
    FileNameTemplate t;
    // The template is filled beforehand, so a failed load that cleared or partly overwrote it
    // changes the description.
    MakeSample(&t);
    std::vector<std::string> const before = Describe(t);
    EXPECT_EQ(t.ImportFile(boot, folder.c_str(), "Bad"), c.status) << c.what;
    EXPECT_EQ(Describe(t), before) << c.what;
  }

  // The sample itself loads.
  PutHostFile("Good", RecordFile(SampleRecords()));
  FileNameTemplate good;
  ASSERT_EQ(good.ImportFile(boot, folder.c_str(), "Good"), 0);
  EXPECT_EQ(Describe(good), (std::vector<std::string>{"sep:-", "9/3/WAV", "4/3/", "0/4/"}));
  FileNameTemplate missing;
  MakeSample(&missing);
  std::vector<std::string> const sample = Describe(missing);
  EXPECT_NE(missing.ImportFile(boot, folder.c_str(), "Absent"), 0);
  EXPECT_EQ(Describe(missing), sample);

  // A stream read directly keeps the components read before the failure.
  PutHostFile("Half", RecordFile(with(4, 2, "ComponentType=REGION")));
  TextFileStream stream(boot, (folder + "/Half").c_str(), FileNameTemplate::kFileVersion, 0);
  ASSERT_EQ(stream.Open(), 0);
  FileNameTemplate half;
  // Import fills the template as it reads, so the first component stays after the second fails.
  // Callers that need all or nothing have to use ImportFile.
  EXPECT_EQ(half.Import(&stream), ERR_DATA_CORRUPTED);
  stream.Close();
  EXPECT_EQ(Describe(half), (std::vector<std::string>{"sep:-", "9/3/WAV", "4/3/"}));
}

TEST_F(FileNameTemplateTest, TextsReadAreCutToTheirLength) {
  auto r = SampleRecords();
  r[1][3] = "ExtensionText=WAVE";
  r[2][1] = "ComponentCount=00000003";
  r.push_back({"ComponentData", "ComponentLength=00000003", "ComponentType=FIXED TEXT",
               "ComponentText=MIXDOWN"});
  r.push_back({"ComponentData", "ComponentLength=00000005", "ComponentType=FIXED TEXT"});
  // The region record goes, which leaves a track number and two fixed texts and so matches the
  // count of 3 set above.
  r.erase(r.begin() + 4);
  PutHostFile("Long", RecordFile(r));
  FileNameTemplate t;
  ASSERT_EQ(t.ImportFile(boot, folder.c_str(), "Long"), 0);
  // On reading, too long a text is cut where a save would refuse it: WAVE becomes WAV and MIXDOWN
  // becomes MIX. A fixed text with no text line loads as empty.
  EXPECT_EQ(Describe(t), (std::vector<std::string>{"sep:-", "9/3/WAV", "4/3/", "9/3/MIX", "9/5/"}));
}

TEST_F(FileNameTemplateTest, TemplatesThatCannotBeReadBackAreNotWritten) {
  struct Case {
    char const* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // valid sample in a single respect.
    void (*spoil)(FileNameTemplate*);
  } const cases[] = {
      {"unknown type", [](FileNameTemplate* t) { t->AddComponent(12, 2); }},
      {"negative length", [](FileNameTemplate* t) { t->AddComponent(C::kTrackName, -1); }},
      {"length beyond a name", [](FileNameTemplate* t) { t->AddComponent(C::kTrackName, 300); }},
      {"fixed text over its length",
       [](FileNameTemplate* t) { t->AddComponent(C::kFixedText, 3, Text("MIXDOWN")); }},
      {"fixed text beyond a record value",
       [](FileNameTemplate* t) {
         // 80 characters stay below the stated length of 100, so only the limit on a record value
         // can refuse this one.
         t->AddComponent(C::kFixedText, 100, Text(std::string(80, 'a').c_str()));
       }},
      {"fixed text with a folder",
       [](FileNameTemplate* t) { t->AddComponent(C::kFixedText, 6, Text("../etc")); }},
      {"fixed text with a backslash",
       [](FileNameTemplate* t) { t->AddComponent(C::kFixedText, 3, Text("a\\b")); }},
      {"fixed text with a line break",
       [](FileNameTemplate* t) { t->AddComponent(C::kFixedText, 3, Text("a\nb")); }},
      {"extension over its length",
       [](FileNameTemplate* t) { t->Extension(C::kFixedText, 2, Text("WAV")); }},
      {"extension of unknown type", [](FileNameTemplate* t) { t->Extension(-3, 3, nullptr); }},
      {"separator a path separator", [](FileNameTemplate* t) { t->FieldSeparator("/"); }},
  };

  // A good file is saved under the same name first, so a refused export that had already touched
  // its target would be seen.
  FileNameTemplate saved;
  MakeSample(&saved);
  ASSERT_EQ(saved.ExportFile(boot, folder.c_str(), "Keep"), 0);
  std::string const original = HostFile("Keep");

  EntryMemoryVolume memory;
  for (auto const& c : cases) {
    FileNameTemplate t;
    MakeSample(&t);
    c.spoil(&t);
    EXPECT_EQ(t.Validate(), ERR_DATA_CORRUPTED) << c.what;
    EXPECT_EQ(t.ExportFile(boot, folder.c_str(), "Keep"), ERR_DATA_CORRUPTED) << c.what;
    EXPECT_EQ(HostFile("Keep"), original) << c.what;
    EXPECT_EQ(Listing(), std::set<std::string>{"Keep"}) << c.what;

    // Through an open stream: nothing but the version record is written.
    TextFileStream stream(&memory, "T", FileNameTemplate::kFileVersion, 1);
    ASSERT_EQ(stream.Open(), 0);
    // Export has to check the whole template before its first record: the bad component comes last
    // in most cases, yet not even the separator record may be written.
    EXPECT_EQ(t.Export(&stream), ERR_DATA_CORRUPTED) << c.what;
    ASSERT_EQ(stream.Close(), 0);
    EXPECT_EQ(memory.files["T"].data.find("FieldSeparator"), std::string::npos) << c.what;
  }
}

TEST_F(FileNameTemplateTest, NamesThatAreNotPlainFileNamesAreRefused) {
  FileNameTemplate t;
  MakeSample(&t);
  std::string const longName(256, 'n');
  // The last name has 256 characters, one over the limit; 255 is accepted below. A leading dot is
  // refused, which also keeps a template from being called .template.new, the name a save uses for
  // its unfinished file.
  char const* const names[] = {nullptr,     "",          ".",           "..",
                               "../Escape", "a/b",       "a\\b",        "/abs",
                               ".hidden",   "tab\there", "line\nbreak", longName.c_str()};
  for (char const* name : names) {
    std::string const shown = name != nullptr ? name : "<null>";
    EXPECT_EQ(FileNameTemplate::CheckName(name), B_BAD_VALUE) << shown;
    EXPECT_EQ(t.ExportFile(boot, folder.c_str(), name), B_BAD_VALUE) << shown;
    FileNameTemplate loaded;
    EXPECT_EQ(loaded.ImportFile(boot, folder.c_str(), name), B_BAD_VALUE) << shown;
  }
  EXPECT_TRUE(Listing().empty());
  // Nothing appeared outside the folder either.
  EXPECT_FALSE(std::filesystem::exists(hostFolder + "/../Escape"));

  // Two dots are refused as a whole name or as a step up, but not inside a name such as a..b.
  for (std::string const& good :
       {std::string("My Template"), std::string("a..b"), std::string(255, 'x')}) {
    EXPECT_EQ(FileNameTemplate::CheckName(good.c_str()), 0) << good;
    EXPECT_EQ(t.ExportFile(boot, folder.c_str(), good.c_str()), 0) << good;
    FileNameTemplate loaded;
    EXPECT_EQ(loaded.ImportFile(boot, folder.c_str(), good.c_str()), 0) << good;
    EXPECT_EQ(Describe(loaded), Describe(t));
  }
  EXPECT_EQ(t.ExportFile(nullptr, folder.c_str(), "x"), ERR_NO_VOLUME);
}

TEST_F(FileNameTemplateTest, AFullDiskLeavesTheOldFileInPlace) {
  EntryMemoryVolume memory;
  std::string const dir = "/Templates";
  FileNameTemplate first;
  MakeSample(&first);
  ASSERT_EQ(first.ExportFile(&memory, dir.c_str(), "Mix"), 0);
  ASSERT_EQ(memory.files.size(), 1u);
  std::string const original = memory.files[dir + "/Mix"].data;
  ASSERT_NE(original.find("ComponentCount=00000004"), std::string::npos);

  FileNameTemplate second;
  second.AddComponent(C::kProjectName, 10);
  second.AddComponent(C::kTrackNumber, 2);
  // The disk runs full within the new file's records.
  memory.files[dir + "/.template.new"].fullAt = 120;
  EXPECT_NE(second.ExportFile(&memory, dir.c_str(), "Mix"), 0);
  // New data goes to .template.new, and Mix is touched only when that file is complete. Writing
  // straight to Mix would lose the old template here.
  EXPECT_EQ(memory.files[dir + "/Mix"].data, original);
  // The failed save removes its partial file. The entry's fullAt goes with it, which is why the
  // next save has room.
  EXPECT_EQ(memory.files.count(dir + "/.template.new"), 0u);

  // With room again the new template takes the old one's place.
  ASSERT_EQ(second.ExportFile(&memory, dir.c_str(), "Mix"), 0);
  // One file is left: the finished one was renamed to Mix, and no temporary entry remains beside
  // it.
  EXPECT_EQ(memory.files.size(), 1u);
  FileNameTemplate back;
  ASSERT_EQ(back.ImportFile(&memory, dir.c_str(), "Mix"), 0);
  EXPECT_EQ(Describe(back), (std::vector<std::string>{"sep:", "0/0/", "8/10/", "3/2/"}));
}

}  // namespace

}  // namespace file_name_template_test
