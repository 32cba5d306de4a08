// The archive devices and the tape: identification by the inquiry strings,
// tape control on the simulated drive, the medium check of blank, foreign
// and archive tapes, and the catalogue written to the tape's catalogue
// partition and read back, with GNU tar as the independent reader.
#include "tests/support/ArchiverFixture.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/DataSet.h"

namespace archivertest {
namespace archiver_tape_test {
namespace {

using Task = ArchiverTask;

// A data set's text file, as the archiver writes it.
std::string DataSetText(SaveVolume* volume, ::DataSet const& set) {
  TextFileStream stream(volume, "\\TMP.TXT", ::DataSet::kFileVersion, 1);
  EXPECT_EQ(stream.Open(), 0);
  EXPECT_EQ(set.Export(&stream), 0);
  EXPECT_EQ(stream.Close(), 0);
  std::string const text = volume->files["\\TMP.TXT"].data;
  volume->files.erase("\\TMP.TXT");
  return text;
}

::DataSet* NewSet(char const* name, unsigned long start, unsigned long blocks) {
  auto* set = new ::DataSet;
  set->Name(name);
  set->StartBlock(start);
  set->BlockCount(blocks);
  set->BackupTime(0x5A5A0000UL + start);
  set->TapeNumber(0);
  set->TapeStatus(static_cast<unsigned long>(-1));  // the reader takes it from the suffix
  return set;
}

class TapeTest : public ArchiverTest {
 protected:
  // The archiver on a loaded tape, not scheduled: the test is its task.
  void Direct(sim::ScsiTarget::Identity identity = SonyTape()) {
    Tape(identity);
    Make(static_cast<int>(kTape), false);
    ASSERT_EQ(archiver->LockTape(), 0);
  }
  // The archiver task on a blank tape, through the check and the format
  // to the set state of a backup.
  void BackupOnBlankTape() {
    Tape();
    Make();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(archiver->Backup(), 0);
    ASSERT_TRUE(WaitForState(Task::kConfirming));
    ASSERT_EQ(archiver->Confirm(1), 0);
    ASSERT_EQ(archiver->Ready(), 0);
    ASSERT_TRUE(WaitForState(Task::kSet));
  }
  std::string Partition1() const { return sim::TapeTarget::PartitionPath(image); }
  // GNU tar's listing of a tape image's data, zero blocks between entries
  // passed over.
  std::string TarList(std::string const& tapeImage) {
    std::string const file = (dir / "data.tar").string();
    std::ofstream(file, std::ios::binary) << TapeData(tapeImage);
    return Shell("tar -tvif " + file);
  }
};

TEST_F(TapeTest, DevicesAreIdentifiedByTheirInquiryStrings) {
  struct Case {
    char const* vendor;
    char const* product;
    int type;         // peripheral device type
    int compression;  // the tape-compression switch
    int verify;       // the write-verification switch
    int disk;         // DiskBackupFlag
    int tapeType;
    int rate;
    int travan;
  } const cases[] = {
      // Row 1, not row 2, though "EXB-85058SQ" holds "EXB-8505".
      {"EXABYTE", "EXB-85058SQ", 1, 0, 0, 0, 1, 512, 0},
      {"EXABYTE", "EXB-85058SQ", 1, 1, 0, 0, 1, 650, 0},
      {"EXABYTE", "EXB-8505", 1, 0, 0, 0, 1, 950, 0},
      {"EXABYTE", "EXB-8900", 1, 1, 0, 0, 1, 3380, 0},
      // An EXABYTE of no row stays disk-like.
      {"EXABYTE", "EXB-4200", 1, 0, 0, 1, 0, 1024, 0},
      {"ECRIX", "VXA-2", 1, 0, 0, 0, 3, 1280, 0},
      {"SEAGATE", "AIT-1", 1, 0, 0, 0, 0, 2910, 0},
      {"SONY", "SDX-700C", 1, 0, 0, 0, 4, 3276, 0},
      {"CONNER", "CTT8000-S", 1, 0, 0, 0, 2, 1024, 1},
      // An unknown tape drive keeps the defaults.
      {"MORVU", "IMAGE TAPE", 1, 0, 0, 1, 0, 1024, 0},
      // Disk-like drives by the second table.
      {"HITACHI", "GF-2050", 7, 0, 1, 1, 0, 1230, 0},
      {"HITACHI", "GF-2050", 7, 0, 0, 1, 0, 2460, 0},
      {"MATSHITA", "LF-D999", 5, 0, 0, 1, 0, 1024, 0},
      {"Iomega", "RRD", 0, 0, 0, 1, 0, 3584, 0},
  };
  int const compression = FILESCSI_tapeCompressionFlag, verify = FILESCSI_writeVerifyFlag;
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " " + c.product);
    SCSI::Quit();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    sim::ScsiTarget::Identity identity;
    identity.type = c.type;
    identity.removable = true;
    identity.vendor = c.vendor;
    identity.product = c.product;
    std::shared_ptr<sim::ScsiTarget> target;
    if (c.type == 1) {
      std::string const file = (dir / "id.tap").string();
      std::ofstream(file).flush();
      target = std::make_shared<sim::TapeTarget>(identity, file);
    } else {
      std::string const file = (dir / "id.img").string();
      ASSERT_TRUE(sim::DiskTarget::CreateImage(file, 1 << 20));
      target = std::make_shared<sim::DiskTarget>(identity, file);
    }
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kTape), target), B_OK);
    SCSI::Init();
    FILESCSI_tapeCompressionFlag = c.compression;
    FILESCSI_writeVerifyFlag = c.verify;
    ArchiverTask a;
    a.Device(static_cast<int>(kTape));
    EXPECT_EQ(a.DiskBackupFlag(), c.disk);
    EXPECT_EQ(a.TapeType(), c.tapeType);
    EXPECT_EQ(a.DeviceXferRate(), c.rate);
    EXPECT_EQ(a.TravanFlag(), c.travan);
    EXPECT_EQ(static_cast<int>(a.DeviceType()), c.type);
  }
  FILESCSI_tapeCompressionFlag = compression;
  FILESCSI_writeVerifyFlag = verify;
  // Host and network drives need no inquiry.
  ArchiverTask host, network;
  host.Device(FileSystem::kBootID);
  network.Device(FileSystem::kNetworkID);
  EXPECT_EQ(host.DeviceXferRate(), 3584);
  EXPECT_EQ(network.DeviceXferRate(), 1230);
  EXPECT_EQ(host.DiskBackupFlag(), 1);
  EXPECT_TRUE(Logged("Archiver Reset c: DISK-BACK"));
}

TEST_F(TapeTest, TapeControlOnTheSimulatedDrive) {
  Direct();
  // A format makes the 20 MB catalogue partition beside the data.
  ASSERT_EQ(archiver->FormatTape(131072, Task::kArchiveMedium), 0);
  EXPECT_TRUE(std::filesystem::exists(Partition1()));
  EXPECT_EQ(SCSI::IsTapePartitioned(kTape), 1);
  EXPECT_EQ(archiver->MediaFormat(), Task::kArchiveMedium);
  int kilobytes = 0;
  ASSERT_EQ(SCSI::GetTapePartitionSize(kTape, &kilobytes), 0);
  EXPECT_EQ(kilobytes, 20480);
  // Partition 1: start header (2 blocks), two zero blocks, end footer.
  unsigned long end = 0;
  ASSERT_EQ(archiver->SpaceEOD(&end), 0);
  EXPECT_EQ(end, 6u);
  // The data partition: entries, the end-of-data mark, and the room left
  // shrinking by what was written.
  ASSERT_EQ(archiver->SelectPartition(0, 0), 0);
  EXPECT_STREQ(archiver->Status(), "FINDINGDATAEND");
  unsigned char partition = 9;
  unsigned long block = 99;
  ASSERT_EQ(SCSI::GetTapePosition(kTape, &partition, &block), 0);
  EXPECT_EQ(partition, 0);
  std::string const data(1300, 'd');
  unsigned long const empty = archiver->TapeBlocksLeft();
  ASSERT_EQ(archiver->WriteStartHeader(), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  ASSERT_EQ(archiver->WriteTarEntry("0000abcd.snd", data.data(), data.size(), 1000), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  EXPECT_EQ(archiver->TapePosition(), 10u);  // 2 + 2 + 1 + 3 + 2
  // The drive counts whole megabytes: the room left is a whole number of
  // them, and no more than before.
  EXPECT_EQ(archiver->TapeBlocksLeft() % 2048, 0u);
  EXPECT_LE(archiver->TapeBlocksLeft(), empty);
  // About the gigabyte of the tape less the catalogue's 20 MB.
  EXPECT_EQ(empty / 2048, 1024u - 20u);
  ASSERT_EQ(archiver->SpaceEOD(&end), 0);
  EXPECT_EQ(end, 10u);
  // Rewind, and space over a file (the start header) by its blocks.
  ASSERT_EQ(archiver->RewindTape(), 0);
  ASSERT_EQ(SCSI::GetTapePosition(kTape, &partition, &block), 0);
  EXPECT_EQ(block, 0u);
  archiver->SkipBlocks("!TAPE.000", 4);
  EXPECT_EQ(archiver->ErrorCode(), 0);
  EXPECT_TRUE(Logged("Skipping !TAPE.000 [00000800H] ..."));
  TarHeader header;
  ASSERT_EQ(header.Read(static_cast<int>(kTape)), 0);
  EXPECT_STREQ(header.Name(), "0000abcd.snd");
  EXPECT_EQ(header.Size(), 1300u);
  // Past the end of the data the reader reports end of file.
  ASSERT_EQ(archiver->SpaceEOD(&end), 0);
  EXPECT_EQ(header.Read(static_cast<int>(kTape)), ERR_END_OF_FILE);
  // Without a name the skip speaks of RECOVER.CAT; a skip beyond the start
  // fails, says so and ejects.
  ASSERT_EQ(archiver->RewindTape(), 0);
  archiver->SkipBlocks(nullptr, -1);
  EXPECT_NE(archiver->ErrorCode(), 0);
  EXPECT_TRUE(Logged("Can't skip RECOVER.CAT"));
  auto const shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "CAN'T SKIP FILE|RECOVER.CAT");
  EXPECT_EQ(SCSI::TapeStatus(kTape), 0);  // ejected
}

TEST_F(TapeTest, AWriteProtectedOrMissingTapeSaysSo) {
  Direct();
  tape->AddFault({sim::ScsiFault::kWriteProtect, 0, ~0ULL, -1});
  long long const before = static_cast<long long>(std::filesystem::file_size(image));
  EXPECT_EQ(archiver->FormatTape(131072, Task::kArchiveMedium), ERR_WRITE_PROTECTED);
  EXPECT_EQ(archiver->MarkEOD(), ERR_WRITE_PROTECTED);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"CANT BACKUP|", "CAN'T MARK TAPE|"}));
  EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(image)), before);
  // The backup's start refuses the protected medium.
  archiver->StartBackup();
  EXPECT_EQ(Messages(), std::vector<std::string>{"WRITE PROTECTED|"});
  EXPECT_TRUE(Logged("Write Protected"));
  // No tape: the load gives up after its wait.
  tape->ClearFaults();
  ASSERT_EQ(SCSI::UnlockTape(kTape, 0, 1), 0);
  EXPECT_NE(archiver->LockTape(), 0);
  EXPECT_EQ(Messages().front(), "CAN'T LOAD TAPE|");
  EXPECT_TRUE(Logged("Can't lock tape ["));
}

// A save volume whose files are also found by name, as the set files are.
class FindingSaveVolume : public SaveVolume {
 public:
  DirEntry* FindFile(char const* path, unsigned char) override {
    return files.count(path) != 0 ? &entry : nullptr;
  }
  DirEntry entry;
};

// The set files written besides the audio count as blocks done but were
// never marked: on the next tape none are left to write, not a wrapped
// count that overflows the progress line.
TEST_F(TapeTest, BlocksDoneBeyondTheMarkedTotalLeaveNoneToWrite) {
  Direct();
  FindingSaveVolume staged;
  archiver->SaveVolume(&staged);
  staged.files["\\BACKUP\\DSET.TXT"].data = std::string(20000, 'd');
  ASSERT_EQ(archiver->BackupDataSetFile(".TXT"), 0) << log.Text();
  archiver->AddBlockCount(10);
  ASSERT_GT(archiver->BlocksDone(), archiver->TotalBlockCount());
  archiver->StartBackup();
  EXPECT_EQ(archiver->Reporter()->TotalBlocks(), 0u);
  EXPECT_TRUE(Logged("Total: 00000000 blocks marked vs")) << log.Text();
  archiver->Reporter()->Report(30000000LL);
  EXPECT_STREQ(archiver->Reporter()->Status(), "FILES     0 MB");
  archiver->SaveVolume(&save);
}

TEST_F(TapeTest, TheMediumCheckTellsBlankForeignAndArchiveTapes) {
  Direct();
  EXPECT_EQ(archiver->GetFormat(), Task::kBlank);
  EXPECT_TRUE(Logged("BLANK TAPE ASSUMED"));
  // A tape GNU tar wrote.
  std::filesystem::create_directories(dir / "src");
  std::ofstream(dir / "src/hello.txt") << "hello";
  Shell("cd " + (dir / "src").string() + " && tar -cf ../foreign.tar hello.txt");
  std::ifstream in(dir / "foreign.tar", std::ios::binary);
  std::string const foreign((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(foreign.size() % 512, 0u);
  ASSERT_EQ(SCSI::WriteTapeBlocks(kTape, foreign.data(), foreign.size() / 512), 0);
  ASSERT_EQ(archiver->RewindTape(), 0);
  EXPECT_EQ(archiver->GetFormat(), Task::kUnknownFormat);
  EXPECT_TRUE(Logged("UNKNOWN TAR TAPE [first file is hello.txt]"));
  // Something that is no tar header.
  ASSERT_EQ(archiver->RewindTape(), 0);
  std::string const noise(512, 'x');
  ASSERT_EQ(SCSI::WriteTapeBlocks(kTape, noise.data(), 1), 0);
  ASSERT_EQ(archiver->RewindTape(), 0);
  EXPECT_EQ(archiver->GetFormat(), Task::kUnknownFormat);
  EXPECT_TRUE(Logged("UNKNOWN TAPE FORMAT"));
  // An archive tape: its start header gives the tape's number.
  ASSERT_EQ(archiver->RewindTape(), 0);
  archiver->TapeNumber(2);
  archiver->BackupTime(0x12345678);
  ASSERT_EQ(archiver->WriteStartHeader(), 0);
  archiver->TapeNumber(0);
  ASSERT_EQ(archiver->RewindTape(), 0);
  EXPECT_EQ(archiver->GetFormat(), Task::kArchiveMedium);
  EXPECT_EQ(archiver->TapeNumber(), 2);
  EXPECT_TRUE(Logged("TAPE #002 DETECTED [ID=12345678H]"));
}

TEST_F(TapeTest, TheCatalogueIsWrittenToItsPartitionAndReadBack) {
  // A backup on the blank tape: formatted, started, and ended with the
  // catalogue of the sets it holds.
  BackupOnBlankTape();
  if (HasFatalFailure()) return;
  EXPECT_EQ(archiver->DataEnd(), 4u);
  archiver->Catalog()->AddSet(NewSet("Session A", 4, 100), 0, nullptr);
  archiver->Catalog()->AddSet(NewSet("Session B", 106, 20), 1, nullptr);
  archiver->DataSetNumber(2);
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Task::kIdle));
  ASSERT_EQ(archiver->ErrorCode(), 0);

  // GNU tar reads both partitions.
  std::string const data = TarList(image);
  EXPECT_NE(data.find("!TAPE.000"), std::string::npos) << data;
  std::string const cat = TarList(Partition1());
  for (char const* name : {"!TAPE.000", "DSET00.TXT", "DSET01.TXT"})
    EXPECT_NE(cat.find(name), std::string::npos) << name << "\n" << cat;
  std::string const file = (dir / "data.tar").string();
  std::string const text = Shell("tar -xiOf " + file + " DSET01.TXT");
  EXPECT_NE(text.find("Session B"), std::string::npos) << text;

  // A restore reads the catalogue back from the medium.
  ASSERT_EQ(archiver->Restore(1, 0xFFFFFFFFUL), 0);
  ASSERT_TRUE(WaitForState(Task::kConfirming));
  EXPECT_EQ(archiver->MediaFormat(), Task::kArchiveMedium);
  TapeCatalog* catalog = archiver->Catalog();
  ASSERT_EQ(catalog->SetCount(), 2);
  EXPECT_STREQ(catalog->DataSet(0)->Name(), "Session A");
  EXPECT_STREQ(catalog->DataSet(1)->Name(), "Session B");
  EXPECT_EQ(catalog->DataSet(1)->StartBlock(), 106u);
  EXPECT_EQ(catalog->SetNumber(1), 1);
  EXPECT_STREQ(catalog->SetDirName(1), "DSET01");
  EXPECT_EQ(archiver->NextSetNumber(), 2);
  EXPECT_EQ(archiver->DataEnd(), 128u);
  EXPECT_EQ(archiver->ErrorCode(), 0);
  // The next backup in append mode goes on after them.
  ASSERT_EQ(archiver->Abort(), 0);
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(archiver->Backup(), 0);
  ASSERT_TRUE(WaitForState(Task::kConfirming));
  EXPECT_EQ(archiver->FormatFirstFlag(), 0);
  EXPECT_EQ(archiver->DataSetNumber(), 2);
}

TEST_F(TapeTest, ABadBlockInTheCatalogueLeavesTheDataAlone) {
  BackupOnBlankTape();
  if (HasFatalFailure()) return;
  archiver->Catalog()->AddSet(NewSet("Session A", 4, 100), 0, nullptr);
  std::string const data = TapeData(image);
  // The next block the drive writes cannot be written.
  tape->AddFault({sim::ScsiFault::kMediumError, 0, ~0ULL, 1});
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Task::kIdle));
  EXPECT_EQ(archiver->ErrorCode(), ERR_SCSI_CHECK_CONDITION);
  auto const shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().substr(0, 14), "SCSI ERROR ID=");
  EXPECT_EQ(TapeData(image), data);
  EXPECT_EQ(SCSI::TapeStatus(kTape), 0);  // ejected
}

class CatalogueFaultTest : public TapeTest {
 protected:
  // A formatted tape whose catalogue partition holds the given entries:
  // name and data, each followed by two zero blocks.
  void Catalogue(std::vector<std::pair<std::string, std::string>> const& entries) {
    Direct();
    ASSERT_EQ(archiver->FormatTape(131072, Task::kArchiveMedium), 0);
    ASSERT_EQ(archiver->SelectPartition(1, 0), 0);
    ASSERT_EQ(archiver->WriteStartHeader(), 0);
    ASSERT_EQ(archiver->MarkEOD(), 0);
    for (auto const& [name, data] : entries) {
      ASSERT_EQ(archiver->WriteTarEntry(name.c_str(), data.data(), data.size(), 1), 0);
      ASSERT_EQ(archiver->MarkEOD(), 0);
    }
    Messages();
  }
  // The drive again over the images as they are now, the tape loaded.
  void Reload() {
    SCSI::Quit();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape));
    Tape();
    archiver->Device(static_cast<int>(kTape));
    ASSERT_EQ(archiver->LockTape(), 0);
  }
  std::string Set(char const* name, unsigned long start) {
    std::unique_ptr<::DataSet> set(NewSet(name, start, 10));
    return DataSetText(&save, *set);
  }
};

TEST_F(CatalogueFaultTest, ASetNamedTwiceIsKeptUnderTheNextNumber) {
  Catalogue({{"DSET03.TXT", Set("First", 4)}, {"DSET03.TXT", Set("Second", 16)}});
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  TapeCatalog* catalog = archiver->Catalog();
  ASSERT_EQ(catalog->SetCount(), 2);
  EXPECT_STREQ(catalog->DataSet(1)->Name(), "Second");
  EXPECT_EQ(catalog->SetNumber(0), 3);
  EXPECT_EQ(catalog->SetNumber(1), 4);
  EXPECT_STREQ(catalog->SetDirName(1), "DSET03");  // both keep the folder of set 3
  EXPECT_TRUE(Logged("Renaming DSET03.TXT as DSET04.TXT"));
  EXPECT_EQ(archiver->NextSetNumber(), 5);
  EXPECT_EQ(catalog->DataSet(1)->TapeStatus(), 2);  // from the ".TXT" suffix
}

TEST_F(CatalogueFaultTest, ATruncatedCatalogueLosesOnlyWhatIsBroken) {
  Catalogue({{"DSET00.TXT", Set("First", 4)}, {"DSET01.TXT", Set("Second", 16)}});
  // Every record of the image is 512 bytes with its two length words.
  auto const records = SimhRecords(Partition1());
  size_t second = 0;
  for (size_t i = 0; i < records.size(); i++)
    if (records[i].compare(0, 10, "DSET01.TXT") == 0) second = i;
  ASSERT_GT(second, 0u);
  std::string const image1 = Partition1();
  std::filesystem::copy_file(image1, image1 + ".whole");
  // The recorded data ends after the second set's header (the drive reads
  // the image anew).
  std::filesystem::resize_file(image1, (second + 1) * 520);
  Reload();
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  TapeCatalog* catalog = archiver->Catalog();
  ASSERT_EQ(catalog->SetCount(), 1);
  EXPECT_STREQ(catalog->DataSet(0)->Name(), "First");
  EXPECT_TRUE(Logged("Unexpected EOD"));
  EXPECT_TRUE(Logged("Can't load \\RESTORE\\DSET01.TXT"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"CAN'T LOAD FILE|\\RESTORE\\DSET01."});
  // The image ends inside a record: a read error, no set kept, the tape
  // ejected and left as it was.
  catalog->Reset();
  std::filesystem::remove(image1);
  std::filesystem::copy_file(image1 + ".whole", image1);
  std::filesystem::resize_file(image1, (second + 1) * 520 + 100);
  Reload();
  EXPECT_EQ(archiver->ReadCatalog(), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(catalog->SetCount(), 0);
  EXPECT_EQ(Messages().front(), "CANT RESTORE FILE|DSET01.TXT");
  EXPECT_EQ(std::filesystem::file_size(image1), (second + 1) * 520 + 100);
}

TEST_F(CatalogueFaultTest, AnInvalidHeaderIsSkippedAndABadBlockStopsTheRead) {
  Catalogue({{"DSET00.TXT", Set("First", 4)}});
  // A damaged header block between the entries.
  ASSERT_EQ(archiver->SelectPartition(1, 6), 0);
  ASSERT_EQ(archiver->SpaceEOD(nullptr), 0);
  TarHeader bad;
  bad.Name("DSET01.TXT");
  bad.Size(10);
  bad.CheckSum(1);
  ASSERT_EQ(SCSI::WriteTapeBlocks(kTape, bad.Buffer(), 1), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  EXPECT_EQ(archiver->Catalog()->SetCount(), 1);
  EXPECT_TRUE(Logged("Skipping invalid tar header..."));
  // A medium error on the first data-set block: the read stops, says so and
  // ejects; the tape is left as it was.
  archiver->Catalog()->Reset();
  ASSERT_EQ(archiver->LockTape(), 0);
  std::string const before = TapeData(Partition1());
  tape->AddFault({sim::ScsiFault::kMediumError, 0, ~0ULL, 1});
  EXPECT_EQ(archiver->ReadCatalog(), ERR_SCSI_CHECK_CONDITION);
  auto const shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "CAN'T READ TAPE|");
  EXPECT_EQ(archiver->ErrorCode(), ERR_SCSI_CHECK_CONDITION);
  EXPECT_EQ(SCSI::TapeStatus(kTape), 0);  // ejected
  EXPECT_EQ(TapeData(Partition1()), before);
}

}  // namespace
}  // namespace archiver_tape_test
}  // namespace archivertest

namespace archivertest {
namespace archiver_tape_test {
namespace {

sim::ScsiTarget::Identity Travan() {
  sim::ScsiTarget::Identity identity;
  identity.vendor = "CONNER";
  identity.product = "CTT8000-S";
  return identity;
}

// An unpartitioned tape keeps its catalogue after each run's data; a run
// that ended without one is found past by walking back to the last footer.
TEST_F(TapeTest, AnUnpartitionedTapesCatalogueIsFoundBehindAnAbortedRun) {
  Direct(Travan());
  ASSERT_EQ(archiver->TravanFlag(), 1);
  std::string const audio(1300, 'a');
  ASSERT_EQ(archiver->WriteStartHeader(), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  ASSERT_EQ(archiver->WriteTarEntry("0000aaaa.snd", audio.data(), audio.size(), 1), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  archiver->Catalog()->AddSet(NewSet("Travan Run", 4, 6), 0, nullptr);
  ASSERT_EQ(archiver->UpdateCatalog(nullptr, ".TMP", 2), 0);
  EXPECT_EQ(archiver->CatalogStart(), 10u);
  // A second run that stopped in the middle of a file.
  unsigned long end = 0;
  ASSERT_EQ(archiver->SpaceEOD(&end), 0);
  std::string const more(1500, 'b');
  ASSERT_EQ(archiver->WriteTarEntry("0000bbbb.snd", more.data(), more.size(), 1), 0);

  archiver->Catalog()->Reset();
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  EXPECT_TRUE(Logged("Searching for catalog marker..."));
  EXPECT_TRUE(Logged("Valid tar header found at LBA="));
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  EXPECT_STREQ(archiver->Catalog()->DataSet(0)->Name(), "Travan Run");
  // GNU tar reads the whole tape, catalogue included.
  std::string const listing = TarList(image);
  for (char const* name : {"!TAPE.000", "0000aaaa.snd", "DSET00.TXT", "!END.000", "0000bbbb.snd"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
}

TEST_F(TapeTest, AnUnpartitionedTapeWithoutACatalogueHasNone) {
  Direct(Travan());
  std::string const audio(1300, 'a');
  ASSERT_EQ(archiver->WriteStartHeader(), 0);
  ASSERT_EQ(archiver->MarkEOD(), 0);
  ASSERT_EQ(archiver->WriteTarEntry("0000aaaa.snd", audio.data(), audio.size(), 1), 0);
  EXPECT_EQ(archiver->ReadCatalog(), ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(Logged("Can't recover catalog"));
  EXPECT_EQ(Messages().front(), "NO CATALOG|");
  EXPECT_EQ(archiver->Catalog()->SetCount(), 0);
}

// The catalogue in memory may lack sets that went to earlier tapes: the
// data-set files of the catalogue partition keep the run's numbering.
TEST_F(TapeTest, ThePartitionedCatalogueNumbersSetsAfterThoseOnEarlierTapes) {
  Direct();
  ASSERT_EQ(archiver->FormatTape(131072, Task::kArchiveMedium), 0);
  for (int i = 0; i < 5; i++)
    archiver->Catalog()->AddSet(NewSet("Set", 4 + 10 * static_cast<unsigned>(i), 8), i, nullptr);
  archiver->DataSetNumber(8);
  ASSERT_EQ(archiver->UpdateCatalog(nullptr, ".TMP", 2), 0);
  std::string const listing = TarList(Partition1());
  for (char const* name : {"DSET03.TXT", "DSET04.TXT", "DSET05.TXT", "DSET06.TXT", "DSET07.TXT"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  EXPECT_EQ(listing.find("DSET00.TXT"), std::string::npos) << listing;
}

TEST(TapeCatalogTest, SelectionsCountAcrossTheSelectedSets) {
  TapeCatalog catalog;
  auto add = [&](int projects, int selected, unsigned long blocks) {
    auto* set = new ::DataSet;
    for (int p = 1; p <= projects; p++) set->Projects()->GetProject(p)->Timestamp();
    set->SelectedFlag(selected);
    set->BlockCount(blocks);
    return catalog.AddSet(set, catalog.SetCount(), nullptr);
  };
  EXPECT_EQ(add(3, 1, 100), 0);
  EXPECT_EQ(add(5, 0, 50), 1);
  EXPECT_EQ(add(2, 2, 10), 2);
  EXPECT_STREQ(catalog.SetDirName(2), "DSET02");
  EXPECT_EQ(catalog.SelectedCount(), 2);
  EXPECT_EQ(catalog.SelectedBlockCount(), 110u);
  EXPECT_EQ(catalog.SelectedProjectCount(), 5);
  // Project 4 of the selection is project 1 of the next selected set.
  EXPECT_EQ(catalog.SelectedProject(1), catalog.DataSet(0)->Projects()->GetProject(1));
  EXPECT_EQ(catalog.SelectedProject(4), catalog.DataSet(2)->Projects()->GetProject(1));
  EXPECT_EQ(catalog.SelectedProject(6), nullptr);
  // An old-format set among the selected ones: no group counts at all.
  catalog.DataSet(2)->BlockCount(10);
  EXPECT_TRUE(catalog.IsOldFormatSelected());
  EXPECT_EQ(catalog.SelectedGroupCount(0), 0u);
  // The catalogue holds 999 sets; the next is refused and deleted.
  catalog.Reset();
  for (int i = 0; i < TapeCatalog::kMaxSets; i++)
    ASSERT_EQ(catalog.AddSet(new ::DataSet, i, nullptr), i);
  EXPECT_EQ(catalog.AddSet(new ::DataSet, 999, nullptr), -1);
  EXPECT_EQ(catalog.SetCount(), 999);
}

}  // namespace
}  // namespace archiver_tape_test
}  // namespace archivertest
