// The Mac volume over HFS+ disk images on the SCSI bus (formatted by the
// engine's formatter, wrapped in HFS so that Debian's hfsplus tools open
// them): Sound Designer II files written with their resources and read
// back by the library and by hpcopy's MacBinary copy (both forks), WAV and
// Broadcast-WAV files made by libsndfile read through the volume, damaged
// resource forks, names, and OpenTL projects found on the volume.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/tracks/MacEventList.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/editlists/WaveReader.h"
#include "file/ra2424/volumes/tests/DataSetFile.h"
#include "file/ra2424/volumes/tests/ResourceFork.h"
#include "file/ra2424/tests/TlTestSupport.h"
#include "file/ra2424/tracks/tests/TrackViews.h"

namespace mac_volume_test {
namespace {

using forktest::Be16;
using forktest::Be32;

// Fixture with one VolumeManager per test, published through gVolumeManager so that library code
// reaches the same object. A test formats an image under a SCSI id, mounts that id with Mount, and
// either dismounts it itself or leaves it to TearDown. Tests that let the host's hfsplus tools
// look at an image dismount the volume first, as those tools read the image file directly.
class MacVolumeTest : public hplustest::HPlusTest {
 protected:
  void SetUp() override {
    hplustest::HPlusTest::SetUp();
    manager = new VolumeManager(5000);
    // The global is set once the memory volume is in place, so code that goes through
    // gVolumeManager finds a manager that already has it.
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    gVolumeManager = manager;
  }
  void TearDown() override {
    while (!mounted.empty()) Dismount(mounted.back());
    delete manager;
    gVolumeManager = nullptr;
    // The wrapper is a process-wide object that volumes and Fork go through, so it goes after the
    // volumes, and the next test starts with a new one. Deleting a null pointer does nothing,
    // which covers a test that never made it.
    delete MacWrap::ExistingPointer();
    hplustest::HPlusTest::TearDown();
  }

  // Mounts partition 1 of the disk at this id on adapter 0; the image has to be formatted under
  // the same id before. The wrapper mounts the partition first, then the volume is made over a
  // device handle with the name generated from the same adapter, id and partition. Failures are
  // EXPECTs because an ASSERT cannot be used in a function that returns a value.
  MACVolume* Mount(unsigned id) {
    MacWrap* w = MacWrap::GlobalPointer();
    int error = 0;
    EXPECT_EQ(w->GetPartitions(0, static_cast<uchar>(id), &error), 1);
    EXPECT_TRUE(w->MountPartition(0, static_cast<uchar>(id), 1));
    auto* h =
        new DeviceHandle(HybStorageDeviceSpec(static_cast<unsigned char>(id), kBusSCSI, 0, 1));
    // The handle is marked as HFS+ before NewVolume is given it, so the volume is never built over
    // a handle without a file system kind.
    h->SetFSIndicator(cMacHFSPlus);
    char name[64];
    MACVolume::GenVolumeName(0, static_cast<uchar>(id), 1, name);
    auto* v = static_cast<MACVolume*>(manager->NewVolume(kMacVolume, name, h, 1));
    mounted.push_back(v);
    return v;
  }
  // The volume must be one that Mount returned and that is still mounted: erasing the end iterator
  // is undefined. Afterwards the pointer dangles, so a test that goes on assigns the result of a
  // new Mount to it.
  void Dismount(MACVolume* v) {
    // The handle is fetched while the volume still exists and deleted last, since the volume was
    // built over it. The volume leaves the manager's table before its deletion, so no lookup can
    // return a dead pointer.
    DeviceHandle* h = v->GetDeviceHandle();
    manager->GetVolTable(kMacVolume)->RemoveVolume(v);
    mounted.erase(std::find(mounted.begin(), mounted.end(), v));
    delete v;
    delete h;
  }

  // A fresh disk at id 1 with the new project Song.tl made on it: the
  // disk's image, the mounted volume, the project and its folders.
  struct SongDisk {
    std::string image;
    MACVolume* v = nullptr;
    // The project belongs to the test, which deletes it before it dismounts the disk.
    mxProject* made = nullptr;
    // Catalog ids of nested folders: tl is TL Projects in the root, song is Song.tl in tl, and
    // audio and track are Audio Files and Track Files in song.
    uint32_t tl = 0, song = 0, audio = 0, track = 0;
  };
  // Returns void because it uses ASSERT, and a fatal failure leaves just this function. Callers
  // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; without it a test would go on with null
  // pointers and zero ids.
  void MakeSongDisk(SongDisk& d) {
    d.image = Formatted(1, true, 16 << 20);
    d.v = Mount(1);
    d.made = d.v->CreateTLProject("Song.tl");
    ASSERT_NE(d.made, nullptr);
    // Folder 2 is the root folder of an HFS+ volume. Each lookup starts from an id found before,
    // so the order of these lines matters.
    ASSERT_TRUE(d.v->GetFolderId(2, "TL Projects", d.tl));
    ASSERT_TRUE(d.v->GetFolderId(d.tl, "Song.tl", d.song));
    ASSERT_TRUE(d.v->GetFolderId(d.song, "Audio Files", d.audio));
    ASSERT_TRUE(d.v->GetFolderId(d.song, "Track Files", d.track));
  }

  // A project's entry of the track `name` in slot `num`, whose track file is
  // the data set ds of v.
  static TL_TrackInfo* TrackEntry(Volume* v, const char* name, uint16_t num,
                                  const std::string& ds) {
    auto* e = new TL_TrackInfo;
    e->SetTrackName(name);
    e->SetTrackNum(num);
    auto* ref = new TL_FileRef;
    // The track file is found through volume type, volume name and data set name, so the entry
    // stays valid when the disk is mounted again under the same id and gets the same generated
    // name.
    ref->SetVolumeType(kMacVolume);
    ref->SetVolumeName(v->GetVolumeName());
    ref->SetDataSetName(ds.c_str());
    e->SetFileRef(ref);
    return e;
  }

  static void Write(Volume* v, const std::string& name, const std::string& bytes) {
    datasettest::WriteDataSet(v, name, bytes);
  }

  // A fork of a file on a mounted volume, whole, through the wrapper.
  static std::string Fork(MACVolume* v, uint32_t folder, const char* file, int fork) {
    int error = 0;
    void* h = MacWrap::GlobalPointer()->MacOpen(v->Adapter(), v->Address(), 1, 1, folder, file,
                                                fork, &error);
    if (!h) return "<none>";
    unsigned long low = 0, high = 0;
    MacWrap::GlobalPointer()->GetFileSize(h, low, high);
    std::string out(low, '\0');
    unsigned long done = 0;
    MacWrap::GlobalPointer()->MacRead(h, low, out.data(), &done);
    // Cut to what was really read, so that a short read shows up as a different length and not as
    // trailing zero bytes.
    out.resize(done);
    MacWrap::GlobalPointer()->MacClose(h);
    return out;
  }
  // Writes raw bytes to the resource fork, past the attribute code, which lets a test put down a
  // fork the library would not write itself. The callers make the file with Write first.
  static void WriteFork(MACVolume* v, uint32_t folder, const char* file, const std::string& bytes) {
    int error = 0;
    void* h = MacWrap::GlobalPointer()->MacOpen(v->Adapter(), v->Address(), 1, 3 | 0x10, folder,
                                                file, 255, &error);
    ASSERT_NE(h, nullptr) << error;
    unsigned long done = 0;
    MacWrap::GlobalPointer()->MacWrite(h, static_cast<unsigned long>(bytes.size()),
                                       const_cast<char*>(bytes.data()), &done);
    EXPECT_EQ(MacWrap::GlobalPointer()->MacClose(h), 0);
  }

  struct MacBinary {
    std::string type, creator, data, resource;
  };
  // hpcopy's MacBinary II copy of a file in a folder of the volume.
  MacBinary CopyOut(const std::string& image, const char* folder, const char* name) {
    // The hfsplus tools keep the mounted volume and the current folder between runs, so hpmount,
    // hpcd and hpcopy work as separate commands. With a null folder the copy is taken from the
    // root.
    std::string const volume = PartitionFile(image);
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
    if (folder) {
      EXPECT_TRUE(Run({"/usr/bin/hpcd", folder}).ok);
    }
    std::string const out = temp + "/copied.bin";
    // An earlier copy is removed, so a failed hpcopy cannot pass by leaving an old file to be
    // read.
    std::filesystem::remove(out);
    hplustest::Tool const r = Run({"/usr/bin/hpcopy", "-m", name, out});
    EXPECT_TRUE(r.ok) << r.output;
    std::string const b = Slurp(out);
    // A MacBinary header takes 128 bytes; anything shorter yields four empty strings, which then
    // fail the caller's comparisons.
    if (b.size() < 128) return {};
    // The header holds the type at 65, the creator at 69 and the big-endian lengths of the data
    // and resource forks at 83 and 87.
    uint32_t const dataLength = Be32(b, 83), resLength = Be32(b, 87);
    // The data fork is padded to a multiple of 128 before the resource fork begins. For 9000 data
    // bytes, (9000 + 127) / 128 is 71, so the padded data takes 9088 bytes and the resource fork
    // starts at 9216.
    size_t const resAt = 128 + (dataLength + 127) / 128 * 128;
    return {b.substr(65, 4), b.substr(69, 4), b.substr(128, dataLength),
            b.substr(resAt, resLength)};
  }

  // A Sound Designer II file of n 24-bit samples in a folder of the volume.
  static void WriteSd2(MACVolume* v, uint32_t folder, const char* file, size_t n, unsigned seed) {
    // A data set name on this volume is the folder's id, a colon and the file name, so it stays
    // the same however deep the folder lies.
    char name[MACVolume::kDataSetNameSize];
    MACVolume::ConvertDirParmsToStr(folder, file, name);
    std::string const samples = hplustest::Pattern(3 * n, seed);
    auto* ds = new mxDataSet(name, v, 1, 1);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr) << file;
    // Offset and count are in units of the second argument, here 3-byte samples, and so is the
    // result: n, not 3 * n.
    ASSERT_EQ(ds->vDataSetWrite(0, 3, n, const_cast<char*>(samples.data()), false), n);
    ds->SetAttributeValue("sample-size", "3");
    ds->SetAttributeValue("sample-rate", "48000");
    ds->SetAttributeValue("channels", "1");
    // Four characters of type, then four of creator. This is what turns the file into a sound for
    // the volume's lists; the attributes have to be stored before the data set is deleted.
    ds->SetAttributeValue("finder-info", "Sd2fSd2a");
    EXPECT_TRUE(ds->StoreAttributes());
    ds->vDataSetCommitWrites();
    delete ds;
  }
  // hpls of a folder of the image's volume, reached folder by folder.
  std::set<std::string> Listed(const std::string& image, std::vector<std::string> const& path) {
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", PartitionFile(image)}).ok);
    // Each hpcd starts from the folder the one before it reached, so the path has to be given from
    // the root downwards.
    for (std::string const& folder : path) EXPECT_TRUE(Run({"/usr/bin/hpcd", folder}).ok);
    hplustest::Tool const r = Run({"/usr/bin/hpls", "-1"});
    EXPECT_TRUE(r.ok) << r.output;
    std::set<std::string> out;
    std::istringstream lines(r.output);
    // Split by lines and not by words, since names such as "Audio Files" contain blanks. The set
    // makes the comparison independent of the order in which hpls lists them.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out.insert(line);
    return out;
  }

  // Takes over the list and deletes it, so a call can be nested around a function that returns a
  // new list. The ids go into a set because the order of a hash table is of no meaning to the
  // tests.
  static std::set<std::string> SoundIds(SoundFileList* list) {
    std::set<std::string> out;
    for (TwHashTableIterator it(list); it.Current(); it.Advance())
      out.insert(static_cast<SoundFileInfo*>(it.Current())->GetSoundId());
    delete list;
    return out;
  }

  VolumeManager* manager = nullptr;
  // Volumes in the order of mounting; TearDown takes them from the back, so the last one mounted
  // goes first.
  std::vector<MACVolume*> mounted;
};

std::string BigEndian24(size_t n, unsigned seed) { return hplustest::Pattern(3 * n, seed); }

// Follows one 24-bit sound from creation through an edit and a second mount to hpcopy. The same
// samples and attributes are checked at each stage, so a failure shows whether memory, the catalog
// or the fork on the disk lost them.
TEST_F(MacVolumeTest, SoundDesignerFilesWithTheirResourcesOnTheDiskAndInHpcopy) {
  std::string const image = Formatted(3, true, 16 << 20, "Sound Disk");
  MACVolume* v = Mount(3);
  EXPECT_EQ(v->GetVolumeType(), kMacVolume);
  EXPECT_TRUE(v->SupportsSoundFormat(6));
  EXPECT_FALSE(v->SupportsSoundFormat(3));
  // 12884901888 is 3 * 2^32, or 12 GiB, which does not fit 32 bits; hence the LL.
  EXPECT_EQ(v->MaxFileLength(), 12884901888LL);
  char name[MACVolume::kDataSetNameSize];
  // Goes before the folder lookup: the lookup is expected to succeed although the test has made no
  // folder itself on the newly formatted disk. The file is not created by naming it, as
  // vDataSetExists shows below.
  v->vFileNameAndRootToDataSetName(const_cast<char*>("Kick.L"), const_cast<char*>("Audio Files"),
                                   name);
  uint32_t audio = 0;
  ASSERT_TRUE(v->GetFolderId(2, "Audio Files", audio));
  EXPECT_EQ(std::string(name), std::to_string(audio) + ":Kick.L");
  EXPECT_FALSE(v->vDataSetExists(name));

  size_t const n = 3000;
  std::string const samples = BigEndian24(n, 7);
  {
    // The last two arguments are 1, 1 for a new file, 1, 0 to change an existing one and 0, 0 to
    // read.
    auto* ds = new mxDataSet(name, v, 1, 1);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr);
    // A new file is in the table at once, but no sound until its type is.
    EXPECT_TRUE(v->vDataSetExists(name));
    EXPECT_TRUE(SoundIds(v->GetSoundFileList()).empty());
    ASSERT_EQ(ds->vDataSetWrite(0, 3, n, const_cast<char*>(samples.data()), false), n);
    ds->SetAttributeValue("sample-size", "3");
    ds->SetAttributeValue("sample-rate", "44100");
    ds->SetAttributeValue("channels", "1");
    // The record time comes back as the sound's GetOrigTime and is looked up in the region list of
    // the resource fork further down.
    ds->SetAttributeValue("record-time", "3600");
    ds->SetAttributeValue("finder-info", "Sd2fSd2a");
    EXPECT_TRUE(ds->StoreAttributes());
    ds->vDataSetCommitWrites();
    delete ds;
  }
  EXPECT_EQ(SoundIds(v->GetSoundFileList()), std::set<std::string>{"Kick.L"});
  EXPECT_EQ(SoundIds(v->GetSoundFileListInRootDir(const_cast<char*>("Audio Files"))),
            std::set<std::string>{"Kick.L"});
  EXPECT_TRUE(SoundIds(v->GetSoundFileListInRootDir(const_cast<char*>("Nowhere"))).empty());

  // Takes the volume as a parameter because v is replaced by a second mount. An ASSERT inside ends
  // just the lambda, and the test goes on. The reference taken here is given back at the end, so
  // the test holds none while the file is edited or the volume dismounted.
  auto readBack = [&](MACVolume* vol, const char* rate) {
    SoundData* s = SoundDataCreator::ExistingSoundData(vol->GetVolumeName(), name, kSoundSD2);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    EXPECT_STREQ(s->SD_GetName(), "Kick.L");
    EXPECT_EQ(s->GetSampleType(), kSample24Bit);
    EXPECT_EQ(s->GetSoundDataLength(), static_cast<long long>(n));
    EXPECT_EQ(s->GetNumChannels(), 1u);
    EXPECT_EQ(s->GetOrigTime(), 3600);
    EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("sample-rate"), rate);
    EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("finder-info"), "Sd2fSd2a");
    std::string got(3 * n, '\0');
    EXPECT_EQ(s->ReadSamplesBuffered(0, n, reinterpret_cast<unsigned char*>(got.data())), n);
    EXPECT_TRUE(got == samples);
    s->vDecRefCount();
  };
  readBack(v, "44100");

  // Edited: one value changed, the others and the region list kept.
  {
    auto* ds = new mxDataSet(name, v, 1, 0);
    // The stored values are loaded before one is changed, so the data set holds the complete list
    // when it is stored.
    ds->LoadAttributes();
    ds->SetAttributeValue("sample-rate", "48000");
    EXPECT_TRUE(ds->StoreAttributes());
    ds->vDataSetCommitWrites();
    delete ds;
  }
  readBack(v, "48000");
  // Taken while the volume is mounted and after the edit, as the reference for the resource fork
  // that hpcopy delivers.
  std::string const fork = Fork(v, audio, "Kick.L", 255);

  // Mounted again, the file table comes from the catalog: the type the
  // Finder info gave.
  Dismount(v);
  v = Mount(3);
  EXPECT_EQ(SoundIds(v->GetSoundFileList()), std::set<std::string>{"Kick.L"});
  readBack(v, "48000");
  Dismount(v);

  MacBinary const copy = CopyOut(image, "Audio Files", "Kick.L");
  EXPECT_EQ(copy.type, "Sd2f");
  EXPECT_EQ(copy.creator, "Sd2a");
  EXPECT_TRUE(copy.data == samples);
  EXPECT_TRUE(copy.resource == fork) << copy.resource.size() << " " << fork.size();
  auto const resources = forktest::ReadFork(copy.resource);
  // The key is the four-character type "STR " with its blank, another blank and the id. The value
  // is the resource's name, "|" and a Pascal string. The literal is split after the length byte
  // because "\x013" would be read as one longer hex escape.
  EXPECT_EQ(resources.at("STR  1000"),
            "sample-size|\x01"
            "3");
  EXPECT_EQ(resources.at("STR  1001"),
            "sample-rate|\x05"
            "48000");
  EXPECT_EQ(resources.at("STR  1002"),
            "channels|\x01"
            "1");
  std::string const regions = resources.at("ddRL 1000");
  ASSERT_EQ(regions.size(), 75u);  // "|" and the 74-byte list
  std::string const list = regions.substr(1);
  EXPECT_EQ(Be16(list, 0), 1u);
  EXPECT_EQ(Be32(list, 14), 1u);
  // The region's fields start at 18 in the list: the length at 26, the record time at 34 and again
  // at 38, and the name as a Pascal string at 42. The length counts samples, so 3000 is right here
  // and 9000, the number of bytes, would be wrong.
  EXPECT_EQ(Be32(list, 18 + 8), n);  // samples
  EXPECT_EQ(Be32(list, 18 + 16), 3600u);
  EXPECT_EQ(Be32(list, 18 + 20), 3600u);
  EXPECT_EQ(list.substr(18 + 24, 7), "\x06Kick.L");
  // Type and creator also stand at bytes 82 to 89 of the fork itself, between its 16-byte header
  // and the resource data at 256.
  EXPECT_EQ(copy.resource.substr(82, 8), "Sd2fSd2a");
}

// Each host file is copied to the volume byte by byte and then read in two ways: as a sound with
// its attributes and samples, and as a plain data set through WaveReader. The source samples are
// still in memory, so both can be checked exactly.
TEST_F(MacVolumeTest, WavAndBroadcastWavFilesReadThroughTheVolume) {
  Formatted(4, true, 16 << 20);
  MACVolume* v = Mount(4);
  // `bytes` is the size of one sample in the file, and `bext` says whether a broadcast chunk with
  // a time reference is written.
  struct Case {
    const char* file;
    int rate, format, bytes;
    bool bext;
  } const cases[] = {
      {"Take 16.wav", 44100, SF_FORMAT_PCM_16, 2, false},
      {"Take 24.bwf", 48000, SF_FORMAT_PCM_24, 3, true},
  };
  size_t const n = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string const host = temp + "/" + c.file;
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | c.format;
    SNDFILE* f = sf_open(host.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    if (c.bext) {
      SF_BROADCAST_INFO bext{};
      std::strcpy(bext.originator, "Elsewhere");
      // The time reference counts samples, so 96000 at 48000 Hz is two seconds. It is set before
      // any audio is written because the chunk belongs to the header. The sound returns it as
      // GetOrigTime; a file without the chunk gives -1.
      bext.time_reference_low = 96000;
      ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    }
    std::vector<int> s(n);
    // The product scatters the values, and the mask and shift leave the upper 16 of 32 bits. The
    // low half is zero, so the 16-bit file can hold each value without loss. For i = 10 the masked
    // product is 0x2AC000 and the sample 0x2AC00000.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int>((i * 2654435761u) & 0xFFFF00u) << 8;
    ASSERT_EQ(sf_write_int(f, s.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
    // Closing completes the sizes in the header, so the file may be read by Slurp only after this.
    sf_close(f);
    char name[MACVolume::kDataSetNameSize];
    v->vFileNameAndRootToDataSetName(const_cast<char*>(c.file), const_cast<char*>("Audio Files"),
                                     name);
    Write(v, name, Slurp(host));
    SoundData* sd = SoundDataCreator::ExistingSoundData(v->GetVolumeName(), name, kSoundWAV);
    ASSERT_NE(sd, nullptr);
    sd->vIncRefCount();
    EXPECT_EQ(sd->GetSampleSize(), static_cast<unsigned long>(c.bytes));
    EXPECT_EQ(sd->GetSoundDataLength(), static_cast<long long>(n));
    EXPECT_STREQ(sd->GetSoundData()->GetAttributeValue("sample-rate"),
                 std::to_string(c.rate).c_str());
    EXPECT_EQ(sd->GetOrigTime(), c.bext ? 96000 : -1);
    MrExtentList extents;
    sd->SD_GetExtentList(10, 5, &extents, 0, 1);
    extents.ReadSync(kReadIfDirty);
    ASSERT_NE(extents.FirstExtent(), nullptr);
    for (unsigned long i = 0; i < 5; ++i) {
      // Samples come out at 24 bits, 16-bit ones shifted up.
      int const want = c.bytes == 2 ? (s[10 + i] >> 16) * 256 : s[10 + i] >> 8;
      EXPECT_EQ(extents.FirstExtent()->GetSampleVal(i), want) << i;
    }
    sd->vDecRefCount();

    // The chunk walker straight on the volume's data set: its reads go on
    // from the cursor.
    mxDataSet direct(name, v, 0, 0);
    ASSERT_NE(direct.GetDataSetHandle(), nullptr);
    char riff[4];
    ASSERT_EQ(direct.vDataSetRead(0, 1, 4, riff), 4u);
    EXPECT_EQ(direct.vGetDataSetPosition(), 4);
    uint32_t dataSize = 0;
    // The four bytes of "RIFF" are already consumed, and the walker expects to begin right after
    // them. The returned offset equals the file size less the audio, 4000 or 6000 bytes, because
    // the data chunk comes last and its even size needs no pad byte.
    EXPECT_EQ(WaveReader::PositionToData(&direct, &dataSize),
              static_cast<long long>(Slurp(host).size()) - c.bytes * static_cast<long long>(n));
    EXPECT_EQ(dataSize, static_cast<uint32_t>(c.bytes * n));
  }
  // Every file of the folder, of any type; WAV files are no Mac sounds.
  FileList* files = v->GetFileListInRootDir(const_cast<char*>("Audio Files"));
  std::set<std::string> names;
  for (DataSetInfo* d = files->Head(); d; d = files->GetNext(d)) {
    names.insert(d->GetDataSetName());
    // The size is in bytes; a count of the 2000 samples would fail here.
    EXPECT_GT(d->GetSize(), 2000);
  }
  delete files;
  uint32_t audio = 0;
  ASSERT_TRUE(v->GetFolderId(2, "Audio Files", audio));
  std::string const a = std::to_string(audio);
  EXPECT_EQ(names, (std::set<std::string>{a + ":Take 16.wav", a + ":Take 24.bwf"}));
  EXPECT_TRUE(SoundIds(v->GetSoundFileList()).empty());
}

TEST_F(MacVolumeTest, DamagedOrEmptyResourceForksGiveOnlyWhatIsSound) {
  Formatted(5, true);
  MACVolume* v = Mount(5);
  // Resources are given as type, id, name and data; the name becomes the attribute's name and the
  // Pascal string its value.
  std::string const good =
      forktest::BuildFork({{"STR ", 1000, "sample-size", forktest::Pascal("2")},
                           {"STR ", 1002, "channels", forktest::Pascal("1")}});
  std::string damaged = good;
  // Bytes 4 to 7 of a fork give the offset of the resource map, and the map keeps the offset of
  // its name list at 26. 0xFFF0 points 65520 bytes past the map's start, outside this small fork.
  // None of its resources then become attributes, though their data is intact.
  forktest::Put16(damaged, Be32(good, 4) + 26, 0xFFF0);  // name list outside
  std::string shortString = good;
  // Resource data starts at 256 with a four-byte length, so 260 is the length byte of the Pascal
  // string "2". It now claims 200 characters where one is stored; the value is cut to the data
  // present and still reads "2".
  shortString[256 + 4] = static_cast<char>(200);  // length byte past its data
  // A null fork stands for a file that gets no resource fork. The names are compared as a vector,
  // so their order counts: Name first, finder-info last, the resources in between.
  struct Case {
    const char* file;
    const std::string* fork;
    std::vector<std::string> names;
  } const cases[] = {
      {"Empty", nullptr, {"Name", "finder-info"}},
      {"Damaged", &damaged, {"Name", "finder-info"}},
      {"Good", &good, {"Name", "sample-size", "channels", "finder-info"}},
      {"Short", &shortString, {"Name", "sample-size", "channels", "finder-info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string const name = "2:" + std::string(c.file);
    Write(v, name, "data");
    if (c.fork) WriteFork(v, 2, c.file, *c.fork);
    auto* ds = new mxDataSet(const_cast<char*>(name.c_str()), v, 0, 0);
    ds->LoadAttributes();
    std::vector<std::string> got;
    AttributeList* list = ds->GetDataSetHandle()->GetAttributeList();
    for (NameValuePair* p = list->Head(); p; p = list->GetNext(p)) got.push_back(p->GetName());
    EXPECT_EQ(got, c.names);
    EXPECT_STREQ(ds->GetAttributeValue("Name"), c.file);
    // No finder-info was stored for these files, so the type and creator a new file gets are
    // reported, whatever the state of the resource fork.
    EXPECT_STREQ(ds->GetAttributeValue("finder-info"), "TEXTttxt");
    if (c.fork == &shortString) {
      EXPECT_STREQ(ds->GetAttributeValue("sample-size"), "2");
    }
    delete ds;
  }
  // A file whose data fork is missing opens as nothing.
  auto* missing = new mxDataSet(const_cast<char*>("2:Missing"), v, 0, 0);
  EXPECT_EQ(missing->GetDataSetHandle(), nullptr);
  delete missing;
  EXPECT_FALSE(v->vDataSetExists(const_cast<char*>("2:Missing")));
  EXPECT_TRUE(v->vDeleteDataSet(const_cast<char*>("2:Good")));
  EXPECT_FALSE(v->vDataSetExists(const_cast<char*>("2:Good")));
  EXPECT_FALSE(v->vDeleteDataSet(const_cast<char*>("2:Good")));
  // The delete takes the file itself and not just its table entry: the data fork can no longer be
  // opened through the wrapper.
  EXPECT_EQ(Fork(v, 2, "Good", 0), "<none>");
}

TEST_F(MacVolumeTest, UnchangedValuesLeaveTheForkAloneARecordTimeRewritesIt) {
  Formatted(6, true);
  MACVolume* v = Mount(6);
  // The "snd " resource is of a type the attributes do not use; it is there to see whether a
  // rewrite carries it over.
  std::string const fork =
      forktest::BuildFork({{"STR ", 1000, "sample-size", forktest::Pascal("2")},
                           {"STR ", 1001, "sample-rate", forktest::Pascal("44100")},
                           {"snd ", 5, "", "other"}});
  Write(v, "2:Vox", std::string(4000, 'v'));
  WriteFork(v, 2, "Vox", fork);
  // Does not call LoadAttributes, so the data set is given just the listed values. StoreAttributes
  // has to return true even when nothing differs from the disk and no write is needed.
  auto store = [&](std::vector<std::pair<const char*, const char*>> values) {
    auto* ds = new mxDataSet(const_cast<char*>("2:Vox"), v, 1, 0);
    for (auto& [name, value] : values) ds->SetAttributeValue(name, value);
    EXPECT_TRUE(ds->StoreAttributes());
    ds->vDataSetCommitWrites();
    delete ds;
  };
  store({{"sample-size", "2"}, {"sample-rate", "44100"}});
  EXPECT_EQ(Fork(v, 2, "Vox", 255), fork);  // not written: the header area is still zero
  const char* const types[1] = {"Sd2f"};
  // The result is a list of its own, taken at the time of the call, so it has to be fetched again
  // after the next store.
  std::unique_ptr<MacFileList> sounds(v->GetFileTable()->FindFilesByType(types, 1));
  EXPECT_EQ(sounds->Size(), 0);

  // Without a record time in the file this is a change, so the fork is rebuilt with a region list
  // and the file becomes a sound in the table. The sample rate is not among the values passed, yet
  // it must survive.
  store({{"sample-size", "2"}, {"record-time", "777"}});
  std::string const written = Fork(v, 2, "Vox", 255);
  EXPECT_EQ(written.substr(82, 8), "Sd2fSd2a");
  auto const resources = forktest::ReadFork(written);
  EXPECT_EQ(resources.at("snd  5"), "|other");  // what it does not know stays
  EXPECT_EQ(resources.at("STR  1001"),
            "sample-rate|\x05"
            "44100");
  std::string const list = resources.at("ddRL 1000").substr(1);
  EXPECT_EQ(Be32(list, 18 + 8), 2000u);  // 4000 bytes of 2-byte samples
  EXPECT_EQ(Be32(list, 18 + 16), 777u);
  sounds.reset(v->GetFileTable()->FindFilesByType(types, 1));
  EXPECT_EQ(sounds->Size(), 1);

  // Read-only: nothing stored.
  v->SetWriteProtect(1);
  auto* ds = new mxDataSet(const_cast<char*>("2:Vox"), v, 0, 0);
  ds->SetAttributeValue("record-time", "1");
  EXPECT_FALSE(ds->StoreAttributes());
  delete ds;
  EXPECT_EQ(Fork(v, 2, "Vox", 255), written);
}

TEST_F(MacVolumeTest, FileUrls) {
  Formatted(2, true);
  MACVolume* v = Mount(2);
  uint32_t proj = 0, audio = 0;
  ASSERT_TRUE(v->CreateMacFolder(":Proj", proj));
  ASSERT_TRUE(v->CreateMacFolder(":Proj:Audio Files", audio));
  uint32_t again = 0;
  EXPECT_TRUE(v->CreateMacFolder(":Proj", again));  // there already: its id
  EXPECT_EQ(again, proj);
  // `folder` is the id expected from the path, with 0 when it leads to no folder below the disk.
  // The first part after the slashes is skipped, so "Disk" need not match the volume's name;
  // "Desktop Folder" is skipped as well. A file directly on the disk also gives 0, not the root's
  // id 2. %2E and %2e both become a dot.
  struct Url {
    const char* url;
    uint32_t folder;
    const char* file;
  } const urls[] = {
      {"file:///Disk/Desktop Folder/Proj/Audio Files/Kick%2EL", audio, "Kick.L"},
      {"file:///Disk/Proj/Audio%20Files/Kick.L", audio, "Kick.L"},
      {"file:///Disk/Other/Audio Files/Kick.L", 0, "Kick.L"},
      {"file:///Disk/Kick.L", 0, "Kick.L"},
      {"Kick%2eL", 0, "Kick.L"},
  };
  for (const Url& u : urls) {
    SCOPED_TRACE(u.url);
    // A writable buffer, because the conversion replaces the URL in place with the bare file name.
    char text[512];
    std::strcpy(text, u.url);
    // Starts at a value no case expects, so the zeros in the table prove that the conversion sets
    // it.
    uint32_t folder = 99;
    v->ConvertURLToDirParms(nullptr, &folder, text);
    EXPECT_EQ(folder, u.folder);
    EXPECT_STREQ(text, u.file);
  }
  char root[300] = "";
  v->GetRootFolderName(root);
  EXPECT_STREQ(root, "Morvu Disk");
  char folderName[64];
  // No folder has this id; the name then falls back to "Untitled" and does not stay unset.
  v->GetFolderName(123456, folderName, sizeof folderName);
  EXPECT_STREQ(folderName, "Untitled");
}

TEST_F(MacVolumeTest, OpenTLProjectsAreCreatedFoundAndListed) {
  SongDisk disk;
  ASSERT_NO_FATAL_FAILURE(MakeSongDisk(disk));
  // These names are references into disk, so assigning v after the second mount updates disk.v
  // too.
  auto& [image, v, made, tl, song, audio, track] = disk;
  uint32_t fade = 0;
  EXPECT_FALSE(v->GetFolderId(song, "Fade Files", fade));
  std::string const file = std::to_string(song) + ":Song.tl";
  EXPECT_STREQ(made->GetFirstFileSpec()->GetDataSetName(), file.c_str());
  // Creating a project makes its folders and file spec; the project file itself appears when
  // WriteTLProjectFile runs.
  EXPECT_FALSE(made->GetFirstFileSpec()->OnDisk());
  EXPECT_EQ(v->CreateProject(3, "Other"), nullptr);  // OpenTL only

  // Two tracks with their files and one whose file is missing.
  made->SetDisplayName("My Song");
  TL_TrackList tracks;
  const char* names[] = {"Kick", "Snare", "Gone"};
  // Slots count from 0 while track ids count from 1, so slots 0 and 4 come back as tracks 1 and 5.
  // The original numbers 20 and 21 are stored separately and return unchanged.
  uint16_t const slots[] = {0, 4, 9};
  for (int i = 0; i < 3; ++i) {
    std::string const ds = std::to_string(track) + ":" + names[i] + ".tlt";
    // "Gone" gets an entry in the project but no track file. Reading the project back must drop
    // it, which is why two tracks are expected from three entries.
    if (i < 2) {
      std::string const text = std::string("TKNM(\"") + names[i] + "\")#";
      TLEventListWriter::WriteDataSet(v->GetVolumeName(), ds.c_str(), text.c_str(),
                                      static_cast<unsigned long>(text.size()));
    }
    TL_TrackInfo* e = TrackEntry(v, names[i], slots[i], ds);
    e->SetTrackOrigNum(static_cast<uint16_t>(20 + i));
    tracks.Put(e);
  }
  made->SetSampleRate(1, false);
  made->SetMarkerPoint(3, 48000, false);
  made->SetMarkerName(3, "Verse", false);
  TLEventListWriter::WriteTLProjectFile(made, &tracks);
  EXPECT_TRUE(made->GetFirstFileSpec()->OnDisk());
  // Deleted before the second mount, so the project found by id further down is one read from the
  // disk.
  delete made;

  Dismount(v);
  v = Mount(1);
  TrackQueryList list;
  v->FillQueryList(7, &list);
  // A project's id is its file name, the id of its folder and the volume's name, joined by colons.
  // FillQueryList has to run first, because it is what makes the project known to the manager.
  std::string const id = "Song.tl:" + std::to_string(song) + ":" + v->GetVolumeName();
  mxProject* found = manager->FindProject(id.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetDisplayName(), "My Song");
  EXPECT_STREQ(found->GetFirstFileSpec()->GetDataSetName(), file.c_str());
  EXPECT_TRUE(found->GetFirstFileSpec()->OnDisk());
  EXPECT_EQ(found->GetSampleRate(), 1);
  EXPECT_EQ(found->GetMarkerPoint(3), 48000);
  EXPECT_STREQ(found->GetMarkerName(3), "Verse");
  EXPECT_EQ(found->GetNumTracks(), 2u);
  std::vector<std::string> got;
  for (TrackQueryInfo* q = list.Head(); q; q = list.GetNext(q)) {
    EXPECT_STREQ(q->GetProjectId(), id.c_str());
    EXPECT_STREQ(q->GetVolumeName(), v->GetVolumeName());
    EXPECT_NE(std::string(q->GetSortString()).find("A 0"), std::string::npos);
    got.push_back(std::string(q->GetTrackId()) + "/" + q->GetTrackName() + "/" +
                  std::to_string(q->GetOrigTrackIndex()) + "/" + q->GetDataSetName());
  }
  std::string const t = std::to_string(track) + ":";
  EXPECT_EQ(got, (std::vector<std::string>{"1/Kick/20/" + t + "Kick.tlt",
                                           "5/Snare/21/" + t + "Snare.tlt"}));
  while (TrackQueryInfo* q = list.GetHead()) delete q;

  // Saved through the volume: refused while write-protected, then the
  // project file rewritten with the new title and both tracks.
  found->SetDisplayName("Our Song");
  found->SetDirty(1);
  // Kept to show that the refused update left the file's bytes alone.
  std::string const old = Fork(v, song, "Song.tl", 0);
  v->SetWriteProtect(1);
  EXPECT_EQ(v->UpdateProject(found, found->GetFirstFileSpec()), 0);
  v->SetWriteProtect(0);
  EXPECT_EQ(Fork(v, song, "Song.tl", 0), old);
  // The dirty flag was set by hand above; a successful update clears it.
  EXPECT_EQ(v->UpdateProject(found, found->GetFirstFileSpec()), 1);
  EXPECT_FALSE(found->IsDirty());
  std::string const saved = Fork(v, song, "Song.tl", 0);
  EXPECT_NE(saved.find("PJNM(\"Our Song\")"), std::string::npos) << saved;
  // This `track` hides the folder id of the same name. The id is still in the search text through
  // t, which was built before.
  for (const char* track : {"Kick.tlt", "Snare.tlt"})
    EXPECT_NE(saved.find(t + track), std::string::npos) << track;
  // Deleted through the volume: the project file leaves the disk.
  EXPECT_EQ(v->DeleteProject(7, const_cast<char*>(id.c_str())), 1);
  // Just the file goes: the project object stays usable with its spec marked as not on disk, and
  // the track files remain.
  EXPECT_FALSE(found->GetFirstFileSpec()->OnDisk());
  EXPECT_EQ(Fork(v, song, "Song.tl", 0), "<none>");
  EXPECT_TRUE(v->vDataSetExists(const_cast<char*>((t + "Kick.tlt").c_str())));

  // The OpenTL writer's project delete, given the project's track records,
  // goes the same way; records of a project nobody knows delete nothing.
  found->SetDirty(1);
  // Writes the deleted project file anew from the object in memory, to give the writer something
  // to delete.
  EXPECT_EQ(v->UpdateProject(found, found->GetFirstFileSpec()), 1);
  std::string const again = Fork(v, song, "Song.tl", 0);
  EXPECT_NE(again, "<none>");
  TLEventListWriter writer;
  TrackQueryList strangers;
  // The volume and the track file are real and the project id alone is unknown, so a delete that
  // went by volume or data set name would be caught.
  strangers.Put(new TrackQueryInfo("1", "Kick", "Nobody.tl:9:X", v->GetVolumeName(),
                                   (t + "Kick.tlt").c_str()));
  writer.FinalProjDelete(&strangers, v);
  EXPECT_EQ(Fork(v, song, "Song.tl", 0), again);
  TrackQueryList records;
  // One record is enough to name the project, although it has two tracks.
  records.Put(
      new TrackQueryInfo("1", "Kick", id.c_str(), v->GetVolumeName(), (t + "Kick.tlt").c_str()));
  writer.FinalProjDelete(&records, v);
  EXPECT_EQ(Fork(v, song, "Song.tl", 0), "<none>");
}

// A hand-written track file whose event names its sound in a folder where
// it is not: the sound is found in the project's audio folder by its id.
// The clean-up of unreferenced sound files then keeps that sound and the
// imports, and deletes the sound nothing plays; the writer asks once on the
// console before it writes crossfades it cannot render.
TEST_F(MacVolumeTest, SoundsOfTheProjectsAudioFolderAndTheCleanUpOfTheRest) {
  SongDisk disk;
  ASSERT_NO_FATAL_FAILURE(MakeSongDisk(disk));
  auto& [image, v, made, tl, song, audio, track] = disk;
  uint32_t imports = 0;
  // The folder lies in the root and not in the project. Import.L is played by no track, so its
  // survival at the end shows that the clean-up leaves this folder out.
  ASSERT_TRUE(v->CreateFolder(const_cast<char*>(":TL_Imports")));
  ASSERT_TRUE(v->GetFolderId(2, "TL_Imports", imports));
  WriteSd2(v, audio, "Kick.L", 4000, 1);
  WriteSd2(v, audio, "Spare.L", 3000, 2);
  WriteSd2(v, imports, "Import.L", 2000, 3);
  std::string const tf = std::to_string(track) + ":Kick.tlt";
  // The event asks for 1000 samples from offset 50 of the sound, placed at 100. DSNM carries the
  // id of the track folder, while Kick.L was written to the audio folder.
  std::string const text =
      "TKNM(\"Kick\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(100)EDLN(1000)"
      "RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)"
      "FNGN(1.000000000)EVMU(0)DSOF(50)SNTY(\"SDII\")EVDS{FILE{VLTY(\"HFS\")"
      "VLNM(\"" +
      std::string(v->GetVolumeName()) + "\")DSNM(\"" + std::to_string(track) + ":Kick.L\")}}}}#";
  TLEventListWriter::WriteDataSet(v->GetVolumeName(), tf.c_str(), text.c_str(),
                                  static_cast<unsigned long>(text.size()));
  TL_TrackList tracks;
  tracks.Put(TrackEntry(v, "Kick", 0, tf));
  TLEventListWriter::WriteTLProjectFile(made, &tracks);
  delete made;
  Dismount(v);

  v = Mount(1);
  // Reset comes before the query, so that the list is built from the volume just mounted and not
  // taken from an earlier state.
  TrackQueryManager::Reset();
  std::unique_ptr<TrackQueryList> records(TrackQueryManager::GetQueryList());
  ASSERT_EQ(records->Size(), 1);
  ::testing::internal::CaptureStderr();
  std::unique_ptr<TrackObj> kick(
      EventListHandler::GlobalPointer()->InstallEventInfo(records->Head(), 0));
  // The wrong folder in the track file must not produce a message, since the sound is found all
  // the same.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(kick, nullptr);
  SoundData* sound = kick->GetFirstUserSoundData();
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->GetSoundData()->GetDataSetName(),
               (std::to_string(audio) + ":Kick.L").c_str());
  std::unique_ptr<SoundEventList> events(kick->GetEditListCopy());
  SoundEvent* first = events->HeadEvent();
  ASSERT_NE(first, nullptr);
  // The event at 100 leaves a gap before it, which the edit list fills with 100 samples of
  // silence; the sound's event comes second.
  ASSERT_TRUE(first->IsSilence());
  EXPECT_EQ(first->GetNumSamples(), 100u);
  ASSERT_NE(first->GetNextEvent(), nullptr);
  EXPECT_EQ(first->GetNextEvent()->GetDataOffset(), 50u);
  EXPECT_EQ(first->GetNextEvent()->GetNumSamples(), 1000u);

  // Two abutting events whose fades do not meet: the console is asked once.
  {
    // The first event ends with 100 at the join and the second begins with 40, so the two sides
    // differ. The events borrow `sound`, so kick stays alive until this block is done.
    std::unique_ptr<TrackObj> t =
        trackviews::TrackOf({new UserSoundEvent(sound, 0, 1000, 0, 100, 0, 0),
                             new UserSoundEvent(sound, 1000, 1000, 40, 0, 0, 0)});
    ASSERT_FALSE(t->CanCrossFadeToDisk());
    MacEventListWriter mac;
    // Passed by reference: 1 lets the writer ask, and a yes turns it to 0, so the next call agrees
    // without reading the console. It is set back to 1 for the refusal. Three calls therefore
    // print the question twice, as the captured output shows.
    unsigned char ask = 1;
    ::testing::internal::CaptureStdout();
    // The answer has to be waiting before CanWrite is called, since the call reads it at once.
    AnswerConsole("y\n");
    EXPECT_TRUE(mac.CanWrite(t.get(), v, ask));
    EXPECT_EQ(ask, 0);
    EXPECT_TRUE(mac.CanWrite(t.get(), v, ask));  // not asked again
    ask = 1;
    AnswerConsole("n\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mac.CanWrite(t.get(), v, ask));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: EDL not exportable,try TapeMode convert first\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "OK To conform xfades?,  <Y>es or <N>o\nOK To conform xfades?,  <Y>es or <N>o\n");
  }
  // What was built from the volume is released before sound files are deleted and the volume is
  // dismounted; `sound` may not be used from here on.
  kick.reset();
  events.reset();
  records.reset();

  TrackManager* tm = TrackManager::GlobalPointer();
  // The same id, bus, adapter and partition as in Mount, so this names the volume mounted as v.
  HybStorageDeviceSpec spec(1, kBusSCSI, 0, 1);
  v->SetWriteProtect(1);
  ::testing::internal::CaptureStderr();
  // False has two meanings: here it is a refusal with an error message, and in the second call
  // after the protection is lifted it means that there was no file to delete.
  EXPECT_FALSE(tm->RemoveAllUnreferencedSoundFiles(spec));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Vol is Write Protected\n");
  v->SetWriteProtect(0);
  EXPECT_TRUE(tm->RemoveAllUnreferencedSoundFiles(spec));
  EXPECT_FALSE(tm->RemoveAllUnreferencedSoundFiles(spec));  // nothing left to go
  delete tm;
  Dismount(v);
  // Read from the image by the host tools after the dismount, so it is the disk that is checked
  // and not the volume's table. Spare.L is gone; Kick.L stays although the track file names it
  // under another folder.
  EXPECT_EQ(Listed(image, {"TL Projects", "Song.tl", "Audio Files"}),
            std::set<std::string>{"Kick.L"});
  EXPECT_EQ(Listed(image, {"TL_Imports"}), std::set<std::string>{"Import.L"});
  // The query manager outlives the test, so it is reset again once the volume it read from is
  // gone.
  TrackQueryManager::Reset();
}

}  // namespace

}  // namespace mac_volume_test
