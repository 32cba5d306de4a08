// A track-library volume over a host folder for the sound tests: data sets
// are real files (so sox and libsndfile read what the library wrote), with
// a page size, a maximum file length and free space the test sets. Data-set
// attributes and time stamps are kept in memory as the volume's own store.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/volumes/Volume.h"
#include "file/ra2424/volumes/VolumeManager.h"

// Each data set is one file in the folder, reached by pread and pwrite at explicit positions
// through the descriptor its Handle holds. Time stamps and attributes go into maps keyed by
// data-set name, apart from the files. Public fields set the space and limits the volume reports
// and can make writes fail or vanish. SoundVolumeFixture registers such a volume with a manager
// and publishes that manager in gVolumeManager.
class HostFolderVolume : public NativeVolume {
 public:
  struct Handle : DataSetHandle {
    Handle(mxDataSet* ds, long long size, int f, std::string n)
        : DataSetHandle(ds, size, new AttributeList), fd(f), name(std::move(n)) {}
    // The handle owns fd, so destroying it is what closes the file.
    ~Handle() override { ::close(fd); }
    int fd;
    std::string name;
  };

  HostFolderVolume(const char* name, std::string folder, uint32_t page = 1)
      : NativeVolume(name), mFolder(std::move(folder)) {
    mPageSize = page;
  }
  VolumeType GetVolumeType() override { return kNativeVolume; }
  void SetPageSize(uint32_t page) { mPageSize = page; }
  // Not owned.
  void SetDevice(DeviceHandle* device) { mDevice = device; }
  std::string PathOf(const char* name) const { return mFolder + "/" + name; }

  bool vDataSetExists(char* name) override {
    struct stat st;
    return ::stat(PathOf(name).c_str(), &st) == 0;
  }
  bool vDeleteDataSet(char* name) override { return ::unlink(PathOf(name).c_str()) == 0; }
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* ds, unsigned char,
                                   unsigned long) override {
    // O_TRUNC empties a file already there, which is why the handle can start at size 0.
    int fd = ::open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    return fd < 0 ? nullptr : new Handle(ds, 0, fd, name);
  }
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* ds, unsigned char) override {
    int fd = ::open(PathOf(name).c_str(), O_RDWR);
    if (fd < 0) return nullptr;
    struct stat st;
    ::fstat(fd, &st);
    return new Handle(ds, st.st_size, fd, name);
  }
  unsigned long ReadData(DataSetHandle* h, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override {
    // Also keeps a zero itemSize away from the division below.
    if (itemSize == 0 || count == 0) return 0;
    // Near the end of the file pread returns fewer bytes, and only whole items count: 10 bytes
    // read with an itemSize of 4 give 2.
    ssize_t n = ::pread(static_cast<Handle*>(h)->fd, buffer, itemSize * count, position);
    return n < 0 ? 0 : static_cast<unsigned long>(n) / itemSize;
  }
  unsigned long WriteData(DataSetHandle* h, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool) override {
    // Tested first, so failWrites wins when both flags are set.
    if (failWrites) return 0;
    if (discardWrites) return count;
    ssize_t n = ::pwrite(static_cast<Handle*>(h)->fd, buffer, itemSize * count, position);
    return n < 0 ? 0 : static_cast<unsigned long>(n) / itemSize;
  }
  void Truncate(DataSetHandle* h, long long length) override {
    // The recorded size changes only after the host file was resized, so a failed call leaves both
    // as they were.
    if (::ftruncate(static_cast<Handle*>(h)->fd, length) == 0) h->SetDataSetSize(length);
  }
  long long GetAvailableSpace() override { return available; }
  long long MaxFileLength() override { return maxLength; }
  bool SupportsHoles() override { return holes; }
  void GetTimeStampString(mxDataSet* ds, char* out) override {
    auto it = stamps.find(ds->GetDataSetName());
    // The caller's buffer must hold the whole stamp and its terminator; no length is checked.
    std::strcpy(out, it == stamps.end() ? "" : it->second.c_str());
  }
  void SetTimeStampString(mxDataSet* ds, char* text) override {
    stamps[ds->GetDataSetName()] = text ? text : "";
  }
  void LoadAttributes(mxDataSet* ds) override {
    auto it = stored.find(ds->GetDataSetName());
    if (it == stored.end()) return;
    for (auto& [k, v] : it->second) ds->SetAttributeValue(k.c_str(), v.c_str());
  }
  bool StoreAttributes(mxDataSet* ds, AttributeList* list) override {
    // Merges into what was stored before: a listed name replaces its old value, and one absent
    // from the list stays. A null list adds no pairs.
    auto& m = stored[ds->GetDataSetName()];
    for (NameValuePair* p = list ? list->Head() : nullptr; p; p = list->GetNext(p))
      m[p->GetName()] = p->GetValue() ? p->GetValue() : "";
    return true;
  }

  std::string mFolder;
  long long available = 1LL << 40;
  // 2 GiB, that is 2^31 bytes.
  long long maxLength = 2147483648LL;
  bool holes = false;
  bool failWrites = false;
  bool discardWrites = false;  // accepted, not kept: writes far into a file
  // Both maps outlast vDeleteDataSet, so a data set created again under the same name finds the
  // earlier entries.
  std::map<std::string, std::string> stamps;
  std::map<std::string, std::map<std::string, std::string>> stored;
};

// A volume manager (never started) holding the memory volume, one host
// folder volume in a fresh temporary folder and one project.
struct SoundVolumeFixture {
  explicit SoundVolumeFixture(uint32_t page = 1, bool memoryVolume = true) : manager(5000) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/tlsoundXXXXXX";
    folder = ::mkdtemp(tmpl);
    if (memoryVolume) manager.NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    volume = new HostFolderVolume("Take Disk", folder, page);
    manager.GetVolTable(kNativeVolume)->AddVolume(volume);
    project = new mxProject("Take Disk:Song", "Song", nullptr);
    manager.AddProject(project);
    // Published last, with the volumes and the project in place. The destructor sets null instead
    // of an earlier value, so two fixtures must not overlap.
    gVolumeManager = &manager;
  }
  ~SoundVolumeFixture() {
    // Members are destroyed after this body, so the pointer is cleared while the manager still
    // exists.
    gVolumeManager = nullptr;
    std::string const cmd = "rm -rf '" + folder + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  SoundVolumeFixture(const SoundVolumeFixture&) = delete;
  SoundVolumeFixture& operator=(const SoundVolumeFixture&) = delete;

  std::string Path(const char* name) const { return folder + "/" + name; }

  std::string folder;
  VolumeManager manager;
  HostFolderVolume* volume;  // owned by the manager
  mxProject* project;        // owned by the manager
};
