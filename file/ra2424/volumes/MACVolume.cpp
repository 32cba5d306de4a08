// A mounted partition of a Mac HFS+ disk (volume type 3).
#include "file/ra2424/volumes/MACVolume.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/FileType.h"
#include "file/ra2424/tracks/MacEventList.h"
#include "file/ra2424/volumes/MacResource.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/SD2RegionList.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/tracks/TLProject.h"

namespace {
// Serves one partition of an HFS+ disk through the MacWrap engine. Data sets are named "folder
// id:file name"; the text is split when the engine must act on a file and put together again for
// listings. A table of files, filled by one scan in the constructor, answers existence checks and
// searches, so creating and deleting must keep it in step with the disk. Reads and writes run
// under a MacBusHold kept to a small block. Sample data goes through the data fork, attributes
// through the resource fork, and projects are found by their ".tl" files.
unsigned char AdapterOf(DeviceHandle* d) { return d ? d->GetAdapter() : 0; }
unsigned char AddressOf(DeviceHandle* d) { return d ? d->GetAddress() : 0; }

long long Join(unsigned long low, unsigned long high) {
  // The low half is masked because unsigned long can be 64 bits wide, and stray upper bits would
  // spoil the high half. High 1 and low 5 give 4294967301.
  return static_cast<long long>((static_cast<unsigned long long>(high) << 32) |
                                (low & 0xFFFFFFFFu));
}

void Split(long long v, unsigned long& low, unsigned long& high) {
  // The inverse of Join: 0x300000005 becomes low 5 and high 3. Going through unsigned keeps the
  // shift free of sign bits.
  auto const u = static_cast<unsigned long long>(v);
  low = static_cast<unsigned long>(u & 0xFFFFFFFFu);
  high = static_cast<unsigned long>(u >> 32);
}

void Report(const char* text) { MrError::GlobalPointer()->Raise(kMrError2, text); }

template <class... A>
void Reportf(const char* format, A... args) {
  char text[400];
  std::snprintf(text, sizeof text, format, args...);
  Report(text);
}

// Unchecked cast: it holds because vOpenExistingDataSet and vCreateNewDataSet make their handles
// as MACFileHandle, so a handle of another volume type must not come in here.
MACFileHandle* MacHandle(DataSetHandle* h) { return static_cast<MACFileHandle*>(h); }

MacWrap* Wrap() { return MacWrap::GlobalPointer(); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // Both characters behind the percent sign must exist and be hex digits, otherwise the sign is
    // copied as it stands. "%20" gives 2 * 16 + 0 = 32, a space, while "50%" stays "50%".
    if (s[i] == '%' && i + 2 < s.size() + 0 && (hi = HexDigit(s[i + 1])) >= 0 &&
        (lo = HexDigit(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

// ---- bus, handles ---------------------------------------------------------------

MacBusHold::MacBusHold()
    : mBus(gVolumeManager ? gVolumeManager->GetBusIOResource(kBusSCSI) : nullptr) {
  // Without a volume manager, or when it has no SCSI bus resource, mBus is null and the hold does
  // nothing at either end.
  if (mBus) mBus->obtain(TL_WAIT_FOREVER);
}

MacBusHold::~MacBusHold() {
  if (mBus) mBus->release();
}

MACFileHandle::MACFileHandle(void* dataFork, uint32_t folder, mxDataSet* dataSet, long long size,
                             AttributeList* attributes)
    : DataSetHandle(dataSet, size, attributes), mDataFork(dataFork), mFolder(folder) {}

MACFileHandle::~MACFileHandle() {
  // Both forks are tested on their own, since a handle often has no resource fork open;
  // CommitWrites sets that pointer to null after closing it, so it is not closed a second time
  // here.
  if (mDataFork) {
    MacBusHold bus;
    Wrap()->MacClose(mDataFork);
  }
  if (mResourceFork) {
    MacBusHold bus;
    Wrap()->MacClose(mResourceFork);
  }
}

long long MACFileHandle::GetDisplacementSize() {
  unsigned long low = 0, high = 0;
  Wrap()->GetPhysicalSize(mDataFork, low, high);
  return Join(low, high);
}

// ---- construction ---------------------------------------------------------------

MACVolume::MACVolume(const char* name, DeviceHandle* device, unsigned char partition)
    : PagedVolume(name) {
  mDevice = device;
  mPartition = partition;
  mPageSize = static_cast<uint32_t>(Wrap()->GetBlockSize(Adapter(), Address(), partition));
  // A block size of 0 from the engine would leave the paged layer with empty pages, so 512 steps
  // in.
  if (mPageSize == 0) mPageSize = 512;
  mMinIOSize = 512;
  mDataAlignment = 16;
  char root[261] = "";
  GetFolderName(kRootFolder, root, sizeof root);
  if (root[0]) mRootName = strdup(root);
  mFiles = new MacVolFileTable(311);
  int error = 0;
  MacFileList* list;
  {
    MacBusHold bus;
    // The hold covers just the scan; filling the table needs no bus and happens after it is
    // released.
    list = Wrap()->MacFind(Adapter(), Address(), partition, "*", &error);
  }
  if (error != 0) {
    Reportf("Mac Disk at ID %d has Errors, set to Read-Only. Repair on your Mac first please",
            static_cast<int>(Address()));
    // A scan with errors does not stop the mount: the volume becomes read-only, and whatever files
    // the scan did return are still put in the table below.
    SetWriteProtect(1);
  }
  if (list) {
    mFiles->InstallFileList(list);
    delete list;
  }
}

MACVolume::~MACVolume() {
  std::free(mRootName);
  // The forks close before the partition goes.
  CloseAllOpenedFiles();
  delete mFiles;
  mFiles = nullptr;
  // Taken this late because closing a fork takes a hold of its own in the MACFileHandle
  // destructor; this one is for the unmount.
  MacBusHold bus;
  Wrap()->UnMountPartition(Adapter(), Address(), mPartition);
}

unsigned char MACVolume::Adapter() const { return AdapterOf(mDevice); }
unsigned char MACVolume::Address() const { return AddressOf(mDevice); }

// ---- names ------------------------------------------------------------------------

void MACVolume::GenVolumeName(unsigned char adapter, unsigned char address, unsigned char partition,
                              char* out) {
  unsigned long const date = Wrap()->GetVolumeCreationDate(adapter, address, partition);
  // The creation date in hex and the partition number in decimal: date 0xb5000000 on partition 2
  // gives "b5000000-2". The name thus follows the disk rather than its adapter or address.
  std::sprintf(out, "%lx-%d", date, partition);
}

bool MACVolume::ConvertDirParmsToStr(uint32_t folder, const char* fileName, char* out) {
  // Folder 17 and "Kick" become "17:Kick"; a null file name leaves "17:", which
  // ConvertStrToDirParms turns down. The text is cut to kDataSetNameSize, so out must be that
  // large.
  std::snprintf(out, kDataSetNameSize, "%u:%s", folder, fileName ? fileName : "");
  return true;
}

bool MACVolume::ConvertStrToDirParms(uint32_t* folder, char* fileName, const char* text) {
  if (!text) return false;
  while (*text == ' ') ++text;
  // Leading spaces are skipped, then the digits are measured before they are converted: " 17:Kick"
  // has length 2 and gives folder 17 and file "Kick".
  const char* digits = text;
  while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
  size_t const length = static_cast<size_t>(text - digits);
  // More than ten digits is no 32-bit folder id.
  if (length == 0 || length > 10) return false;
  unsigned long long const id = std::strtoull(digits, nullptr, 10);
  // Ten digits can still be too many for 32 bits: 4294967295 passes, 4294967296 does not.
  if (id > 0xFFFFFFFFull) return false;
  // The first colon after the digits ends the folder part; later colons stay in the file name.
  // With no colon at all the rest is empty and the text is refused.
  const char* colon = std::strchr(text, ':');
  const char* rest = colon ? colon + 1 : "";
  *folder = static_cast<uint32_t>(id);
  // The folder is already set at this point, so "17:" returns false and yet hands back 17. The
  // earlier refusals leave it untouched.
  if (*rest == 0) return false;
  std::snprintf(fileName, kDataSetNameSize, "%s", rest);
  return true;
}

void MACVolume::GetJustFileName(const char* path, char* out) {
  uint32_t folder = 0;
  char file[kDataSetNameSize];
  // A path that is not in the "folder:name" form goes to the base class instead.
  if (ConvertStrToDirParms(&folder, file, path))
    std::strcpy(out, file);
  else
    Volume::GetJustFileName(path, out);
}

// Works in place: text comes in as a URL and goes out as the bare file name, while folder gets the
// id of the directory, or 0 when that cannot be found. A true result therefore promises a name but
// not a folder.
bool MACVolume::ConvertURLToDirParms(const char*, uint32_t* folder, char* text) {
  *folder = 0;
  if (!text) return false;
  std::string const url = text;
  size_t const slash = url.rfind('/');
  // With no slash, or just a leading one, there is no directory part to look up, so the whole text
  // is the name.
  if (slash == std::string::npos || slash == 0) {
    // Copying back over the input fits, because Unescape never makes a text longer: three
    // characters become one or one stays one.
    std::strcpy(text, Unescape(url).c_str());
    return true;
  }
  std::strcpy(text, Unescape(url.substr(slash + 1)).c_str());
  std::string path = url.substr(0, slash);
  size_t const colon = path.find(':');
  // Without a scheme and "//" the directory part cannot be placed on a disk; the name is already
  // in text and folder stays 0.
  if (colon == std::string::npos || path.compare(colon + 1, 2, "//") != 0) return true;
  path = path.substr(colon + 3);
  // An empty host leaves a third slash in front. It is dropped so that the first part is still the
  // one to be skipped, not an empty text.
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  path = Unescape(path);
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t const next = path.find('/', at);
    parts.push_back(path.substr(at, next == std::string::npos ? std::string::npos : next - at));
    // The last part has no slash behind it; it is stored before the loop ends.
    if (next == std::string::npos) break;
    at = next + 1;
  }
  size_t first = 1;  // the host or volume name
  if (parts.size() > first && parts[first] == "Desktop Folder") ++first;
  uint32_t current = kRootFolder;
  // Starting at false means that a path of nothing but a host or volume name gives folder 0, not
  // the root folder.
  bool found = false;
  // Walks down from the root one name at a time. For the parts "Disk", "Desktop Folder", "Takes",
  // first is 2, so "Takes" is looked up directly under the root.
  for (size_t i = first; i < parts.size(); ++i) {
    uint32_t id = 0;
    found = GetFolderId(current, parts[i].c_str(), id);
    // One missing folder ends the search with found false, so the id of a parent reached on the
    // way is not returned.
    if (!found) break;
    current = id;
  }
  if (found) *folder = current;
  return true;
}

// ---- folders ----------------------------------------------------------------------

bool MACVolume::GetFolderId(uint32_t parent, const char* name, uint32_t& folder) {
  unsigned long id = 0;
  int status;
  {
    MacBusHold bus;
    status = Wrap()->GetFolderId(Adapter(), Address(), mPartition, parent, name, &id);
  }
  // The engine's failures are negative (not found) or positive (I/O).
  if (status != 0) return false;
  folder = static_cast<uint32_t>(id);
  return true;
}

void MACVolume::GetFolderName(uint32_t folder, char* out, int size) {
  if (!out || size <= 0) return;
  // Written first, so that out holds a terminated name even if the engine puts none there; its
  // result is not looked at.
  std::snprintf(out, static_cast<size_t>(size), "%s", "Untitled");
  MacBusHold bus;
  Wrap()->GetFolderName(Adapter(), Address(), mPartition, folder, out, size);
}

void MACVolume::GetRootFolderName(char* out) {
  // The caller gives no size: out must hold up to 261 bytes, the buffer the constructor read the
  // name into.
  if (out && mRootName) std::strcpy(out, mRootName);
}

// Does not look at write protection; that test belongs to the caller, as in CreateFolder.
bool MACVolume::CreateMacFolder(const char* path, uint32_t& folder) {
  int error = 0;
  unsigned long id;
  {
    MacBusHold bus;
    id = Wrap()->MacCreateFolder(Adapter(), Address(), mPartition, path, &error);
  }
  // Status -531 is accepted like 0, and the id that came back is used in both cases.
  if (error != 0 && error != -531) return false;
  folder = static_cast<uint32_t>(id);
  return true;
}

bool MACVolume::CreateFolder(char* path) {
  uint32_t id = 0;
  return !WriteProtected() && CreateMacFolder(path, id);
}

void MACVolume::CreateMacFile(uint32_t parent, const char* fileName) {
  int status;
  {
    MacBusHold bus;
    status = Wrap()->MacCreateFile(Adapter(), Address(), mPartition, parent, fileName);
  }
  // A file the engine did not make gets no entry (an existing one has one).
  if (status == 0) mFiles->AddMacFile(fileName, parent, cStandardMacType);
}

bool MACVolume::GetFinderInfo(void* handle, unsigned char* info) {
  MacBusHold bus;
  return Wrap()->MacGetFinderInfo(handle, info) >= 0;
}

void MACVolume::SetFileType(const char* dataSetName, const char* type) {
  mFiles->SetFileType(dataSetName, type);
}

MacFileList* MACVolume::FindFilesWithExtension(const char* extension) {
  // The list becomes the caller's to delete, which the listings here do through a unique_ptr.
  return mFiles->FindFilesWithExtension(extension);
}

// ---- data sets --------------------------------------------------------------------

bool MACVolume::vDataSetExists(char* name) { return name && mFiles->GetMacFile(name) != nullptr; }

DataSetHandle* MACVolume::vOpenExistingDataSet(char* name, mxDataSet* dataSet, unsigned char) {
  uint32_t folder = 0;
  char file[kDataSetNameSize];
  // A name that does not start with a folder id, or has no file part, opens nothing and raises no
  // error.
  if (!ConvertStrToDirParms(&folder, file, name)) return nullptr;
  int error = 0;
  void* fork;
  {
    MacBusHold bus;
    fork = Wrap()->MacOpen(Adapter(), Address(), mPartition, 3, folder, file, 0, &error);
  }
  if (!fork) {
    TLConsole("MacOpen (exists) failure, for:\n parent ID: %d, file name: %s\n",
              static_cast<int>(folder), file);
    Report("MacOpen (exists) failure");
    return nullptr;
  }
  unsigned long low = 0, high = 0;
  Wrap()->GetFileSize(fork, low, high);
  // The handle starts with an empty attribute list; the resource fork is not read until
  // LoadAttributes replaces it.
  return new MACFileHandle(fork, folder, dataSet, Join(low, high), new AttributeList);
}

DataSetHandle* MACVolume::vCreateNewDataSet(char* name, mxDataSet* dataSet, unsigned char,
                                            unsigned long) {
  uint32_t folder = 0;
  char file[kDataSetNameSize];
  if (WriteProtected() || !ConvertStrToDirParms(&folder, file, name)) return nullptr;
  // The outcome is not needed here: if the file already exists the engine makes none, and the open
  // below decides whether the call succeeds.
  CreateMacFile(folder, file);
  int error = 0;
  void* fork;
  {
    // A new data set starts empty, even over an older file of that name.
    MacBusHold bus;
    fork = Wrap()->MacOpen(Adapter(), Address(), mPartition, 3 | 0x10, folder, file, 0, &error);
  }
  if (!fork) {
    Report("MacOpen (create) failure");
    return nullptr;
  }
  // A file made on the disk since the scan joins the table now.
  mFiles->AddMacFile(file, folder, cStandardMacType);
  // Size 0 matches the fork, which the open has just emptied.
  return new MACFileHandle(fork, folder, dataSet, 0, new AttributeList);
}

bool MACVolume::vDeleteDataSet(char* name) {
  uint32_t folder = 0;
  char file[kDataSetNameSize];
  if (WriteProtected() || !ConvertStrToDirParms(&folder, file, name)) return false;
  int status;
  {
    MacBusHold bus;
    status = Wrap()->MacDeleteFile(Adapter(), Address(), mPartition, folder, file);
  }
  if (status != 0) return false;
  // The entry goes after the engine has deleted the file, so a failed delete leaves table and disk
  // in agreement.
  mFiles->RemoveMacFile(name);
  return true;
}

void MACVolume::vFileNameAndRootToDataSetName(char* fileName, char* root, char* out) {
  // Creation takes a path with a leading colon, lookup takes the bare name under the root. Root
  // "Takes" with id 40 and file "Kick" give the data set name "40:Kick".
  std::string const path = std::string(":") + (root ? root : "");
  uint32_t id = 0;
  // A read-only disk is not written: its folder is only looked up.
  bool const ok = WriteProtected() ? GetFolderId(kRootFolder, root ? root : "", id)
                                   : CreateMacFolder(path.c_str(), id);
  if (!ok) {
    Report("MAC folder creation failure");
    // The empty text is the failure sign: the mxDataSet constructor opens nothing when it sees it.
    out[0] = 0;
    return;
  }
  ConvertDirParmsToStr(id, fileName, out);
}

unsigned long MACVolume::ReadData(DataSetHandle* handle, long long position, unsigned long itemSize,
                                  unsigned long count, void* buffer) {
  if (!handle || itemSize == 0) return 0;
  unsigned long const bytes = itemSize * count;
  void* fork = MacHandle(handle)->GetInternalDataHandle();
  unsigned long low, high;
  Split(position, low, high);
  unsigned long done = 0;
  int status = 0;
  {
    MacBusHold bus;
    // Seek and read share one hold, because the fork has a single position that another transfer
    // could move between them.
    Wrap()->MacSeek(fork, low, high, 0);
    if (bytes != 0) status = Wrap()->MacRead(fork, bytes, buffer, &done);
  }
  if (status < 0) Reportf("MacRead Err:%d", status);
  // Part items do not count: 10 bytes read with an item size of 4 return 2. After a read error the
  // whole items that did arrive are still counted.
  return bytes == 0 ? 0 : done / itemSize;
}

unsigned long MACVolume::WriteData(DataSetHandle* handle, long long position,
                                   unsigned long itemSize, unsigned long count, void* buffer) {
  if (WriteProtected() || !handle || itemSize == 0) return 0;
  unsigned long const bytes = itemSize * count;
  void* fork = MacHandle(handle)->GetInternalDataHandle();
  unsigned long low, high;
  Split(position, low, high);
  unsigned long done = 0;
  {
    MacBusHold bus;
    // As in ReadData, the seek must stay in the same hold as the transfer that depends on it.
    Wrap()->MacSeek(fork, low, high, 0);
    if (bytes != 0) Wrap()->MacWrite(fork, bytes, buffer, &done);
  }
  if (bytes == 0) return 0;
  // The end is given in bytes, part items included: 10 bytes written at 100 give 110, although
  // with 4-byte items the call returns 2.
  handle->UpdateDataSetSize(position + static_cast<long long>(done));
  return done / itemSize;
}

long long MACVolume::MaxFileLength() {
  // 0x300000000 is 12884901888 bytes, 12 GiB; mxDataSet::vDataSetWrite refuses writes ending
  // beyond it. Disks not marked as HFS+ keep the paged volume's limit.
  if (mDevice && mDevice->GetFSIndicator() == cMacHFSPlus) return 0x300000000LL;
  return PagedVolume::MaxFileLength();
}

void MACVolume::CommitWrites(DataSetHandle* handle) {
  if (!handle) return;
  MACFileHandle* h = MacHandle(handle);
  int status;
  {
    MacBusHold bus;
    status = Wrap()->CommitWrite(h->GetInternalDataHandle());
    // Committing also closes a resource fork left by StoreAttributes. The pointer must become null
    // with it, or the destructor would close the fork again and the next StoreAttributes would
    // pass on a closed one.
    if (void* fork = h->GetInternalResourceHandle()) {
      Wrap()->MacClose(fork);
      h->SetInternalResourceHandle(nullptr);
    }
  }
  if (status != 0) Reportf("MacCommit Err:%d", status);
}

void MACVolume::Truncate(DataSetHandle* handle, long long size) {
  if (!handle || handle->GetDataSetSize() <= 0) return;
  unsigned long low, high;
  Split(size, low, high);
  int status;
  {
    MacBusHold bus;
    status = Wrap()->MacTruncateFile(MacHandle(handle)->GetInternalDataHandle(), low, high);
  }
  // The handle's size follows once the engine has cut the file; after an error it keeps the old
  // size.
  if (status != 0)
    Reportf("MacTruncate Err:%d", status);
  else
    handle->SetDataSetSize(size);
}

// ---- attributes -------------------------------------------------------------------

void MACVolume::LoadAttributes(mxDataSet* dataSet) {
  DataSetHandle* handle = dataSet ? dataSet->GetDataSetHandle() : nullptr;
  if (!handle) return;
  uint32_t folder = 0;
  // Starts empty because the result of the conversion is not tested: a name that cannot be split
  // gives an empty "Name" attribute.
  char file[kDataSetNameSize] = "";
  ConvertStrToDirParms(&folder, file, dataSet->GetDataSetName());
  auto* list = new AttributeList;
  list->Put(new NameValuePair("Name", file));
  MacResourceManager manager;
  if (void* fork = manager.HOpenResFile(GetVolumeName(), folder, file, 0, nullptr)) {
    // The order fixes the resource ids: 1000 holds the sample size, 1001 the sample rate, 1002 the
    // channels. StoreAttributes has the same table, and the two must stay alike.
    static const char* const kNames[3] = {"sample-size", "sample-rate", "channels"};
    for (int i = 0; i < 3; ++i) {
      MacResource* r = manager.GetResource("STR ", static_cast<int16_t>(1000 + i));
      const unsigned char* data = r ? r->GetResourceActualDataPtr() : nullptr;
      uint32_t const length = r ? r->GetResourceDataLength() : 0;
      if (!data || length == 0) continue;
      // The length byte, cut to the characters the resource holds.
      uint32_t n = data[0];
      if (n > length - 1) n = length - 1;
      std::string const text(reinterpret_cast<const char*>(data + 1), n);
      list->Put(new NameValuePair(kNames[i], text.c_str()));
    }
    if (MacResource* r = manager.GetResource("ddRL", 1000)) {
      SD2RegionList regions(r->GetResourceActualDataPtr(), r->GetResourceDataLength());
      if (regions.GetRegion()) {
        char text[16];
        std::snprintf(text, sizeof text, "%u", regions.GetRecordTime());
        list->SetAttributeValue("record-time", text, 1);
      }
    }
    unsigned char info[16] = {};
    // Info is zeroed beforehand, so a failed call yields an empty "finder-info".
    GetFinderInfo(fork, info);
    char text[9] = {};
    // Finder info begins with the four-character file type and creator; the ninth byte of text
    // stays 0 and ends the string.
    std::memcpy(text, info, 8);
    list->SetAttributeValue("finder-info", text, 1);
    manager.CloseResFile(fork, file, true);
  }
  // Installed even when there is no resource fork; the list then holds just the name.
  handle->UpdateAttributeList(list);
}

bool MACVolume::ReplaceStrResource(const char* dataSetName, int16_t id, const char* resourceName,
                                   const char* value, MacResourceManager& manager) {
  // One length byte: longer values are cut to 255 characters.
  size_t const length = strnlen(value, 255);
  if (MacResource* r = manager.GetResource("STR ", id)) {
    const unsigned char* data = r->GetResourceActualDataPtr();
    // An identical resource is left alone and false returned, which spares the caller from marking
    // the file for an update.
    if (data && r->GetResourceDataLength() == length + 1 && data[0] == length &&
        std::memcmp(data + 1, value, length) == 0)
      return false;
    manager.RemoveResource(r);
  }
  // Layout: four bytes with the data length in native order, the length byte, then the characters
  // without a terminator. "44100" has length 5, so n is 6 and the buffer 10 bytes.
  auto* buffer = new unsigned char[5 + length];
  auto const n = static_cast<uint32_t>(length + 1);
  std::memcpy(buffer, &n, 4);
  buffer[4] = static_cast<unsigned char>(length);
  std::memcpy(buffer + 5, value, length);
  // The manager takes the buffer over when the add succeeds; otherwise it is freed here.
  if (!manager.AddResource(GetVolumeName(), dataSetName, buffer, "STR ", id, resourceName))
    delete[] buffer;
  return true;
}

bool MACVolume::StoreAttributes(mxDataSet* dataSet, AttributeList* list) {
  auto* handle = dataSet ? MacHandle(dataSet->GetDataSetHandle()) : nullptr;
  uint32_t folder = 0;
  char file[kDataSetNameSize];
  if (WriteProtected() || !handle ||
      !ConvertStrToDirParms(&folder, file, dataSet->GetDataSetName()))
    return false;
  const char* const name = dataSet->GetDataSetName();
  MacResourceManager manager;
  // A resource fork still open from an earlier store is passed in for reuse; it is null the first
  // time and after CommitWrites.
  void* fork =
      manager.HOpenResFile(GetVolumeName(), folder, file, 0, handle->GetInternalResourceHandle());
  // A file may have no resource fork yet: one is created and opened again, and a second failure
  // gives up.
  if (!fork) {
    manager.HCreateResFile(GetVolumeName(), folder, file);
    fork = manager.HOpenResFile(GetVolumeName(), folder, file, 0, nullptr);
    if (!fork) return false;
    manager.SetUpdateOnClose(fork, nullptr, nullptr);
  }
  // The handle keeps the fork from here on, which leaves its closing to CommitWrites or the
  // handle's destructor.
  handle->SetInternalResourceHandle(fork);
  int sampleSize = 0;
  static const char* const kNames[3] = {"sample-size", "sample-rate", "channels"};
  for (int i = 0; i < 3; ++i) {
    const char* value = list ? list->GetAttributeValue(kNames[i]) : nullptr;
    if (!value) continue;
    if (ReplaceStrResource(name, static_cast<int16_t>(1000 + i), kNames[i], value, manager))
      manager.SetUpdateOnClose(fork, "Sd2f", "Sd2a");
    // Remembered for the record time below, which needs it to turn bytes into samples.
    if (i == 0) sampleSize = std::atoi(value);
  }
  if (const char* value = list ? list->GetAttributeValue("record-time") : nullptr) {
    auto const recordTime = static_cast<uint32_t>(my_atoi(value));
    uint32_t samples = 0;
    // A missing or non-numeric sample size is 0 and would divide by zero, so samples stays 0. With
    // size 2, a data set of 88200 bytes gives 44100.
    if (sampleSize != 0)
      samples = static_cast<uint32_t>(handle->GetDataSetSize()) / static_cast<uint32_t>(sampleSize);
    uint32_t date;
    {
      MacBusHold bus;
      date = static_cast<uint32_t>(Wrap()->GetCreationDate(handle->GetInternalDataHandle()));
    }
    SD2RegionList regions(file, recordTime, date, samples);
    // The same layout as in ReplaceStrResource: a four-byte length, then the region data, which is
    // why the output starts at buffer + 4.
    auto* buffer = new unsigned char[4 + regions.GetMemSize()];
    auto const n = static_cast<uint32_t>(regions.GetMemSize());
    std::memcpy(buffer, &n, 4);
    regions.OutputToMem(buffer + 4);
    // The old region list goes first, so that the type and id are free for the new one.
    if (MacResource* old = manager.GetResource("ddRL", 1000)) manager.RemoveResource(old);
    if (!manager.AddResource(GetVolumeName(), name, buffer, "ddRL", 1000, "")) delete[] buffer;
    manager.SetUpdateOnClose(fork, "Sd2f", "Sd2a");
  }
  if (const char* value = list ? list->GetAttributeValue("finder-info") : nullptr)
    manager.SetFinderInfo(fork, value);
  // The fork pointer stays on the handle after this close, which passes false where LoadAttributes
  // passes true.
  manager.CloseResFile(fork, file, false);
  return true;
}

// ---- time stamps ------------------------------------------------------------------

void MACVolume::GetTimeStampString(mxDataSet* dataSet, char* out) {
  auto* handle = dataSet ? MacHandle(dataSet->GetDataSetHandle()) : nullptr;
  unsigned long date = 0;
  if (handle) date = Wrap()->GetCreationDate(handle->GetInternalDataHandle());
  // HFS+ counts seconds from 1904 and Unix from 1970, hence the conversion: Mac time 2082844800 is
  // Unix time 0. Without a handle the stamp is made from Mac time 0.
  OsTime::UnixToStamp(out, static_cast<long>(mac_to_unix_time(date)));
}

void MACVolume::SetTimeStampString(mxDataSet* dataSet, char* text) {
  auto* handle = dataSet ? MacHandle(dataSet->GetDataSetHandle()) : nullptr;
  // The way back: stamp to Unix time, then to Mac time for the engine. Without a handle nothing is
  // stored.
  long const unix = OsTime::StampToUnix(text);
  if (handle)
    Wrap()->SetCreationDate(handle->GetInternalDataHandle(),
                            unix_to_mac_time(static_cast<unsigned long>(unix)));
}

// ---- space --------------------------------------------------------------------------

long long MACVolume::GetAvailableSpace() {
  // Both halves start at 0, so the result is 0 if the engine fills in nothing.
  unsigned long low = 0, high = 0;
  Wrap()->GetVolumeFreeSpace(Adapter(), Address(), mPartition, low, high);
  return Join(low, high);
}

long long MACVolume::GetTotalSpace() {
  unsigned long low = 0, high = 0;
  Wrap()->GetVolumeSize(Adapter(), Address(), mPartition, low, high);
  return Join(low, high);
}

// ---- listings ---------------------------------------------------------------------

FileList* MACVolume::GetFileListInParentDir(uint32_t folder) {
  auto* out = new FileList;
  std::unique_ptr<MacFileList> files(mFiles->FindFilesWithExtension(nullptr));
  for (MacFileEntry* e = files->Head(); e; e = files->GetNext(e)) {
    if (e->GetParentId() != folder) continue;
    char name[kDataSetNameSize];
    ConvertDirParmsToStr(folder, e->GetFileName(), name);
    // The table has no size or date, so each file in the folder is opened for a moment to ask for
    // them.
    auto* ds = new mxDataSet(name, this, 0, 0);
    char stamp[32] = "";
    ds->GetTimeStampString(stamp);
    // A file that does not open is left out; its stamp would still be the empty text set above.
    if (ds->GetDataSetHandle()) out->Put(new DataSetInfo(name, stamp, ds->GetDataSetSize()));
    delete ds;
  }
  return out;
}

SoundFileList* MACVolume::SoundFiles(bool all, uint32_t folder) {
  SoundFileList* out = CreateSoundFileList();
  // Sound files are chosen by their Mac file type, not by name ending; it is the type
  // StoreAttributes sets with the attributes.
  const char* const types[1] = {"Sd2f"};
  std::unique_ptr<MacFileList> files(mFiles->FindFilesByType(types, 1));
  for (MacFileEntry* e = files->Head(); e; e = files->GetNext(e)) {
    // With all set, folder plays no part, which is why GetSoundFileList can pass 0.
    if (!all && e->GetParentId() != folder) continue;
    char name[kDataSetNameSize];
    ConvertDirParmsToStr(e->GetParentId(), e->GetFileName(), name);
    auto* ds = new mxDataSet(name, this, 0, 0);
    char stamp[32] = "";
    ds->GetTimeStampString(stamp);
    if (ds->GetDataSetHandle())
      out->AddSoundFileInfo(const_cast<char*>(e->GetFileName()), name,
                            const_cast<char*>(GetVolumeName()), stamp, ds->GetDataSetSize(), 0);
    // Deleting the data set closes it on the volume before the next one is opened.
    delete ds;
  }
  return out;
}

SoundFileList* MACVolume::GetSoundFileList() { return SoundFiles(true, 0); }

SoundFileList* MACVolume::GetSoundFileListInParentDir(uint32_t folder) {
  return SoundFiles(false, folder);
}

SoundFileList* MACVolume::GetSoundFileListInRootDir(char* folder) {
  uint32_t id = 0;
  if (folder && GetFolderId(kRootFolder, folder, id)) return GetSoundFileListInParentDir(id);
  // An unknown or null folder gives an empty list rather than null, so callers can walk the result
  // without a test.
  return CreateSoundFileList();
}

FileList* MACVolume::GetFileListInRootDir(char* folder) {
  uint32_t id = 0;
  if (folder && GetFolderId(kRootFolder, folder, id)) return GetFileListInParentDir(id);
  return Volume::GetFileListInRootDir(folder);
}

// ---- OpenTL projects ----------------------------------------------------------------

void MACVolume::FillQueryList(EDLFormat, TrackQueryList* list) { FillTLQueryList(list); }

void MACVolume::FillTLQueryList(TrackQueryList* list) {
  std::unique_ptr<MacFileList> files(mFiles->FindFilesWithExtension(".tl"));
  // The closing flag is looked at before each project, so a long scan ends early when the library
  // shuts down.
  for (MacFileEntry* e = files->Head(); e && !TrackLibraryLife::Closed(); e = files->GetNext(e)) {
    char name[kDataSetNameSize];
    ConvertDirParmsToStr(e->GetParentId(), e->GetFileName(), name);
    // File "Song.tl" in folder 17 gives "Song.tl:17:" and the volume name. The cast prints ids
    // above 2147483647 as negative numbers, as the %d in CreateMacProjectFolders does.
    std::string const id = std::string(e->GetFileName()) + ":" +
                           std::to_string(static_cast<int>(e->GetParentId())) + ":" +
                           GetVolumeName();
    // The audio and track folders are the project file's until the project
    // looks them up.
    // A project found by an earlier scan is listed again with its tracks.
    mxProject* known = gVolumeManager ? gVolumeManager->FindProject(id.c_str()) : nullptr;
    if (known) {
      // The track count starts from 0 again before the tracks are read anew.
      known->SetNumTracks(0);
      ReadTLTrackInfo(name, known, list);
      continue;
    }
    auto* project = new TLOnMacProject(id.c_str(), e->GetFileName(),
                                       new FileSpec(GetVolumeName(), name, new AttributeList, 1),
                                       e->GetParentId(), e->GetParentId());
    // With a volume manager the project stays registered there for later scans; without one it is
    // deleted below, once its tracks have been read.
    if (gVolumeManager) gVolumeManager->AddProject(project);
    ReadTLTrackInfo(name, project, list);
    if (!gVolumeManager) delete project;
  }
}

void MACVolume::ReadTLTrackInfo(const char*, mxProject* project, TrackQueryList* list) {
  ListTLTracks(
      project, list,
      [project](const std::string& name) {
        // A track file listed under another disk's folder id: the project's
        // own track folder, looked up on this disk.
        char rebuilt[kDataSetNameSize] = "";
        // Must come before the path is built: a project made by the scan still has its own file's
        // folder as track folder.
        project->UpdateInfo();
        project->GenTrackFilePath(name.c_str(), rebuilt);
        return std::string(rebuilt);
      },
      MacEventListReader::MacFillSortString);
}

bool MACVolume::CreateMacProjectFolders(const char* name, char* projectId, char* dataSetName,
                                        uint32_t& audio, uint32_t& fade, uint32_t& track,
                                        bool makeFade, bool makeTrack) {
  std::string path = std::string(":") + "TL Projects";
  uint32_t folder = 0;
  if (!CreateMacFolder(path.c_str(), folder)) {
    Report("MAC project creation failure");
    return false;
  }
  // The path grows step by step, each folder needing its parent: ":TL Projects", ":TL
  // Projects:Song", ":TL Projects:Song:Audio Files".
  path += std::string(":") + (name ? name : "");
  if (!CreateMacFolder(path.c_str(), folder)) {
    Report("MAC project creation failure");
    return false;
  }
  // By now folder is the project's own. For "Song" in folder 40 the data set name is "40:Song" and
  // the id starts with "Song:40:". Both are filled in before the subfolders are tried.
  ConvertDirParmsToStr(folder, name, dataSetName);
  std::snprintf(projectId, kDataSetNameSize * 2, "%s:%d:%s", name ? name : "",
                static_cast<int>(folder), GetVolumeName());
  if (!CreateMacFolder((path + ":Audio Files").c_str(), audio)) {
    Report("MAC audio folder creation failure");
    return false;
  }
  // When no fade folder is wanted, fade keeps the value the caller gave it; track behaves the
  // same.
  if (makeFade && !CreateMacFolder((path + ":Fade Files").c_str(), fade)) {
    Report("MAC folder creation failure");
    return false;
  }
  if (makeTrack && !CreateMacFolder((path + ":Track Files").c_str(), track)) {
    Report("MAC folder creation failure");
    return false;
  }
  return true;
}

mxProject* MACVolume::CreateTLProject(const char* name) {
  char projectId[kDataSetNameSize * 2] = "", dataSetName[kDataSetNameSize] = "";
  uint32_t audio = 0, fade = 0, track = 0;
  CreateMacProjectFolders(name, projectId, dataSetName, audio, fade, track, false, true);
  auto* project = new TLOnMacProject(
      projectId, name, new FileSpec(GetVolumeName(), dataSetName, new AttributeList, 0), audio,
      track);
  // The folder ids come straight from the creation above, so the project is marked as updated,
  // unlike one made by the scan.
  project->SetUpdated();
  return project;
}

mxProject* MACVolume::CreateProject(EDLFormat format, const char* name) {
  // Other formats and read-only disks give null here, whereas the overload with three names passes
  // them on to the base class.
  if (format == 7 && !WriteProtected()) return CreateTLProject(name);
  return nullptr;
}

mxProject* MACVolume::CreateProject(EDLFormat format, char* name, char* second, char* third) {
  if (format == 7 && !WriteProtected()) return CreateTLProject(name);
  return Volume::CreateProject(format, name, second, third);
}

void MACVolume::CreateProjectFolders(mxProject* project) {
  if (WriteProtected() || !project) return;
  char projectId[kDataSetNameSize * 2] = "", dataSetName[kDataSetNameSize] = "";
  uint32_t audio = 0, fade = 0, track = 0;
  CreateMacProjectFolders(project->GetDisplayName(), projectId, dataSetName, audio, fade, track,
                          false, true);
  // The id and data set name made above are dropped; just the audio folder is recorded, and for
  // Mac projects alone.
  if (auto* mac = dynamic_cast<MacProject*>(project)) mac->AddAudioFolder(GetVolumeName(), audio);
}
