// All Mac disk work of the track library: one process-wide MacWrap binds
// each (adapter, device, partition) to the engine that serves it and
// forwards every call. The one engine, HPlus, serves HFS+ volumes (bare in
// a partition, or inside an HFS wrapper) through the HFS+ engine; per-volume
// state lives in that engine's mount records. Callers hold the volume
// manager's bus I/O resource around every call that reaches a device.
// Statuses are the engine's (0 success).
#pragma once

#include <cstdint>

#include "file/ra2424/Global.h"
#include "file/ra2424/volumes/MacFileList.h"

// Mac times: unsigned 32-bit seconds; 0 is "never".
unsigned long unix_to_mac_time(unsigned long t);
// Mac volume dates count from 1 January 1904 and Unix dates from 1 January 1970, a gap of
// 2,082,844,800 seconds. Unsigned 32-bit Mac seconds end at 4,294,967,295, so the last Unix time
// with a Mac counterpart is 2,212,122,495, which is past the signed 32-bit Unix limit. The 0 that
// stands for "never" must not be treated as an ordinary moment in 1904.
unsigned long mac_to_unix_time(unsigned long t);
// now() and never() are the HFS+ engine's (file/hfs/HPlus.h).

typedef unsigned char uchar;

// The engine and the wrapper in front of it share this interface, so code holding a MacFSBase
// pointer can work with either. Open files travel as void*, which hides whose record it is from
// the compiler: a handle must go back to the same object that opened it. Items on a volume are
// named in two ways, by a path or by a parent folder id plus a leaf name, and the overloads of
// each operation cover both.
class MacFSBase {
 public:
  // These numbers are separate from the volume types that HPlus::GetVolType reports: 1 here asks
  // for HFS+, while 1 there means plain HFS. Do not pass one where the other is expected.
  enum FormatType { kHFS = 0, kHFSPlus = 1 };
  // Virtual because MacWrap keeps its engine as a MacFSBase pointer; deleting an engine through
  // that type must still run the derived destructor.
  virtual ~MacFSBase() {}
  // No partition is passed, so the request concerns the device as a whole. The result is a bool
  // with the status in error, the opposite sense to the int methods, where 0 is success; the two
  // kinds cannot be tested the same way.
  virtual bool MacFormat(uchar adapter, uchar device, int* error, FormatType type) = 0;
  virtual void AddFileEntry(const char* name, unsigned long number, const char* type) = 0;
  virtual int CommitWrite(void* handle) = 0;
  // The value is the whole answer here, with no status beside it, so a caller cannot ask why a
  // lookup gave nothing useful.
  virtual unsigned long GetBlockSize(uchar adapter, uchar device, uchar partition) = 0;
  virtual unsigned long GetClumpSize(uchar adapter, uchar device, uchar partition) = 0;
  virtual unsigned long GetCreationDate(void* handle) = 0;
  virtual unsigned long GetCurrentSector(void* handle) = 0;
  // The size comes back in two 32-bit halves, high * 4,294,967,296 + low. A size of 5,368,709,120
  // gives high 1 and low 1,073,741,824; reading low alone would lose the first 4 GB. The physical
  // size, free space and volume size calls use the same pair.
  virtual void GetFileSize(void* handle, unsigned long& low, unsigned long& high) = 0;
  virtual int GetFolderId(uchar adapter, uchar device, uchar partition, unsigned long parent,
                          const char* name, unsigned long* folder) = 0;
  // The name is written to the caller's buffer, and size is the room in it, so the two must be
  // changed together.
  virtual int GetFolderName(uchar adapter, uchar device, uchar partition, unsigned long folder,
                            char* name, int size) = 0;
  virtual int GetFolderParentId(uchar adapter, uchar device, uchar partition, unsigned long,
                                const char* path, unsigned long* parent) = 0;
  virtual unsigned long GetLastBlock(uchar adapter, uchar device) = 0;
  virtual int GetPartitions(uchar adapter, uchar device, int* error) = 0;
  virtual int GetPartitionInfo(uchar adapter, uchar device, uchar partition) = 0;
  virtual void GetPhysicalSize(void* handle, unsigned long& low, unsigned long& high) = 0;
  virtual unsigned long GetVolumeCreationDate(uchar adapter, uchar device, uchar partition) = 0;
  virtual void GetVolumeFreeSpace(uchar adapter, uchar device, uchar partition, unsigned long& low,
                                  unsigned long& high) = 0;
  virtual void GetVolumeSize(uchar adapter, uchar device, uchar partition, unsigned long& low,
                             unsigned long& high) = 0;
  // A new buffer the caller frees (delete[]), or null.
  virtual char* GetVolumeName(uchar adapter, uchar device, uchar partition) = 0;
  // No length goes with info, so the caller's buffer must already be as large as the Finder record
  // the engine copies.
  virtual int MacGetFinderInfo(void* handle, unsigned char* info) = 0;
  virtual int MacSetFinderInfo(void* handle, unsigned char* info) = 0;
  virtual bool MountPartition(uchar adapter, uchar device, uchar partition) = 0;
  virtual int MacClose(void* handle) = 0;
  virtual int MacCreateFile(uchar adapter, uchar device, uchar partition, const char* path) = 0;
  // The overloads differ in their number of arguments, not just in type. A literal 0 as the parent
  // therefore cannot be taken for a null path and select the other form.
  virtual int MacCreateFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                            const char* name) = 0;
  // The status leaves through error because the return value is taken up by the folder's number,
  // the same type that other calls accept as parent or folder.
  virtual unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition,
                                        const char* path, int* error) = 0;
  virtual unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition,
                                        unsigned long parent, const char* name, int* error) = 0;
  virtual int MacDeleteFile(uchar adapter, uchar device, uchar partition, const char* path) = 0;
  virtual int MacDeleteFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                            const char* name) = 0;
  virtual int MacDeleteFolder(uchar adapter, uchar device, uchar partition, const char* path) = 0;
  // An HFS+ catalog files a folder's own record under its parent's id and its name, but files the
  // folder's contents under the folder's own id. All three values are passed, and they must
  // describe the same folder.
  virtual int MacDeleteFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                              unsigned long folder, const char* name) = 0;
  // A new list the caller owns, or null with the status.
  virtual MacFileList* MacFind(uchar adapter, uchar device, uchar partition, const char* pattern,
                               int* error) = 0;
  virtual int MacFindByType(uchar adapter, uchar device, uchar partition, int kind,
                            MacFileList** list, int* error) = 0;
  // An HFS+ file has a data fork and a resource fork, each with its own length and contents, so an
  // open names one of them through fork. The result is an opaque handle that stays in use until
  // MacClose.
  virtual void* MacOpen(uchar adapter, uchar device, uchar partition, int mode, const char* path,
                        int fork, int* error) = 0;
  virtual void* MacOpen(uchar adapter, uchar device, uchar partition, int mode,
                        unsigned long parent, const char* name, int fork, int* error) = 0;
  virtual int MacReadCapacity(uchar adapter, uchar device, unsigned long* capacity) = 0;
  // The status and the amount moved are separate answers: done tells how much of count was
  // transferred, so check it as well as the return value.
  virtual int MacRead(void* handle, unsigned long count, void* buffer, unsigned long* done) = 0;
  virtual int MacSeek(void* handle, unsigned long low, unsigned long high, int origin) = 0;
  virtual int MacTruncateFile(void* handle, unsigned long low, unsigned long high) = 0;
  virtual int MacWrite(void* handle, unsigned long count, void* buffer, unsigned long* done) = 0;
  // With no partition in the call, first counts sectors of the device, not of a volume. A position
  // taken from inside a partition needs that partition's start added first.
  virtual int ReadSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                         unsigned char* buffer, unsigned long* done) = 0;
  virtual void SetCreationDate(void* handle, unsigned long date) = 0;
  virtual bool UnMountPartition(uchar adapter, uchar device, uchar partition) = 0;
  virtual int WriteSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                          unsigned char* buffer, unsigned long* done) = 0;
};

// The HFS+ engine's side. Handles are the engine's open-file records.
class HPlus : public MacFSBase {
 public:
  HPlus();
  ~HPlus() override;
  // 0 not Mac, 1 HFS, 2 HFS+, 3 HFS+ wrapped in HFS, 4 HFS+ alone in a
  // partition.
  static unsigned long GetVolType(uchar adapter, uchar device, int* error);

  bool MacFormat(uchar adapter, uchar device, int* error, FormatType type) override;
  void AddFileEntry(const char*, unsigned long, const char*) override {}
  int CommitWrite(void* handle) override;
  unsigned long GetBlockSize(uchar adapter, uchar device, uchar partition) override;
  unsigned long GetClumpSize(uchar adapter, uchar device, uchar partition) override;
  unsigned long GetCreationDate(void* handle) override;
  unsigned long GetCurrentSector(void*) override { return 0; }
  void GetFileSize(void* handle, unsigned long& low, unsigned long& high) override;
  int GetFolderId(uchar adapter, uchar device, uchar partition, unsigned long parent,
                  const char* name, unsigned long* folder) override;
  int GetFolderName(uchar adapter, uchar device, uchar partition, unsigned long folder, char* name,
                    int size) override;
  int GetFolderParentId(uchar adapter, uchar device, uchar partition, unsigned long,
                        const char* path, unsigned long* parent) override;
  unsigned long GetLastBlock(uchar adapter, uchar device) override;
  int GetPartitions(uchar adapter, uchar device, int* error) override;
  // Answers 0 without looking at its arguments, so the result says nothing about whether the
  // partition exists.
  int GetPartitionInfo(uchar, uchar, uchar) override { return 0; }
  void GetPhysicalSize(void* handle, unsigned long& low, unsigned long& high) override;
  unsigned long GetVolumeCreationDate(uchar adapter, uchar device, uchar partition) override;
  void GetVolumeFreeSpace(uchar adapter, uchar device, uchar partition, unsigned long& low,
                          unsigned long& high) override;
  void GetVolumeSize(uchar adapter, uchar device, uchar partition, unsigned long& low,
                     unsigned long& high) override;
  char* GetVolumeName(uchar adapter, uchar device, uchar partition) override;
  int MacGetFinderInfo(void* handle, unsigned char* info) override;
  int MacSetFinderInfo(void* handle, unsigned char* info) override;
  bool MountPartition(uchar adapter, uchar device, uchar partition) override;
  int MacClose(void* handle) override;
  int MacCreateFile(uchar adapter, uchar device, uchar partition, const char* path) override;
  int MacCreateFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                    const char* name) override;
  unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition, const char* path,
                                int* error) override;
  unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                                const char* name, int* error) override;
  int MacDeleteFile(uchar adapter, uchar device, uchar partition, const char* path) override;
  int MacDeleteFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                    const char* name) override;
  int MacDeleteFolder(uchar adapter, uchar device, uchar partition, const char* path) override;
  int MacDeleteFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                      unsigned long folder, const char* name) override;
  MacFileList* MacFind(uchar adapter, uchar device, uchar partition, const char* pattern,
                       int* error) override;
  // Returns 0 without touching list or error. A caller has to set both before the call, since the
  // success status does not mean that a list was stored.
  int MacFindByType(uchar, uchar, uchar, int, MacFileList**, int*) override { return 0; }
  void* MacOpen(uchar adapter, uchar device, uchar partition, int mode, const char* path, int fork,
                int* error) override;
  void* MacOpen(uchar adapter, uchar device, uchar partition, int mode, unsigned long parent,
                const char* name, int fork, int* error) override;
  int MacReadCapacity(uchar adapter, uchar device, unsigned long* capacity) override;
  int MacRead(void* handle, unsigned long count, void* buffer, unsigned long* done) override;
  int MacSeek(void* handle, unsigned long low, unsigned long high, int origin) override;
  int MacTruncateFile(void* handle, unsigned long low, unsigned long high) override;
  int MacWrite(void* handle, unsigned long count, void* buffer, unsigned long* done) override;
  int ReadSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                 unsigned char* buffer, unsigned long* done) override;
  void SetCreationDate(void* handle, unsigned long date) override;
  bool UnMountPartition(uchar adapter, uchar device, uchar partition) override;
  int WriteSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                  unsigned char* buffer, unsigned long* done) override;
};

// Presents the engine's own interface, so callers need not know which engine serves a partition.
// Calls that name a partition find their engine through mTable; calls on an open file start from a
// FileHandle, which remembers the partition and the engine's own handle. Handles given out here
// are thus one layer above those of HPlus and cannot be passed to an engine directly.
class MacWrap : public MacFSBase, public Global<MacWrap> {
 public:
  // The bounds of mTable: 7 devices by 5 partitions make 35 entries. Partitions are numbered from
  // 1, so partition 5 belongs in the zero-based column 4. Raising either bound enlarges the table,
  // and the range check in Entry must agree with it.
  enum { kDevices = 7, kPartitions = 5 };
  // A name the wrapper refuses (the engine's bad-name status): a leaf that
  // is empty or holds ':' (the Mac path separator, which no Mac file name
  // may hold), or any part of a name or path longer than the 255 units of
  // an HFS+ name once its accented letters are decomposed.
  enum { kBadMacName = -500, kNoEngine = 12 };

  MacWrap();
  ~MacWrap() override;

  // Static, so it can be asked without a MacWrap object. Since error defaults to null, the
  // implementation must test it before storing a status.
  static bool IsExtendedFormat(uchar adapter, uchar device, int* error = nullptr);
  // Introduced here and not part of MacFSBase, so it cannot be called through a base pointer.
  // Being virtual, it lets a derived class supply a different engine for a device. It takes no
  // partition, so its answer is for the device as a whole.
  virtual MacFSBase* DetectMacVol(uchar adapter, uchar device, int* error);
  // The engine bound to a partition, or null (tests and callers that only
  // need to know).
  MacFSBase* BoundEngine(uchar adapter, uchar device, uchar partition);

  bool MacFormat(uchar adapter, uchar device, int* error, FormatType type) override;
  void AddFileEntry(const char*, unsigned long, const char*) override {}
  // The handle is a FileHandle from this class's MacOpen, not the engine's record. The same holds
  // for the other methods here that take a handle; void* gives no warning if the wrong kind is
  // passed.
  int CommitWrite(void* handle) override;
  unsigned long GetBlockSize(uchar adapter, uchar device, uchar partition) override;
  unsigned long GetClumpSize(uchar adapter, uchar device, uchar partition) override;
  unsigned long GetCreationDate(void* handle) override;
  unsigned long GetCurrentSector(void*) override { return 0; }
  void GetFileSize(void* handle, unsigned long& low, unsigned long& high) override;
  int GetFolderId(uchar adapter, uchar device, uchar partition, unsigned long parent,
                  const char* name, unsigned long* folder) override;
  int GetFolderName(uchar adapter, uchar device, uchar partition, unsigned long folder, char* name,
                    int size) override;
  int GetFolderParentId(uchar adapter, uchar device, uchar partition, unsigned long,
                        const char* path, unsigned long* parent) override;
  // A constant 0, although the engine has a real override. Code working through the wrapper gets
  // the size of a device from MacReadCapacity.
  unsigned long GetLastBlock(uchar, uchar) override { return 0; }
  int GetPartitions(uchar adapter, uchar device, int* error) override;
  int GetPartitionInfo(uchar adapter, uchar device, uchar partition) override;
  void GetPhysicalSize(void* handle, unsigned long& low, unsigned long& high) override;
  unsigned long GetVolumeCreationDate(uchar adapter, uchar device, uchar partition) override;
  void GetVolumeFreeSpace(uchar adapter, uchar device, uchar partition, unsigned long& low,
                          unsigned long& high) override;
  void GetVolumeSize(uchar adapter, uchar device, uchar partition, unsigned long& low,
                     unsigned long& high) override;
  char* GetVolumeName(uchar adapter, uchar device, uchar partition) override;
  int MacGetFinderInfo(void* handle, unsigned char* info) override;
  int MacSetFinderInfo(void* handle, unsigned char* info) override;
  bool MountPartition(uchar adapter, uchar device, uchar partition) override;
  int MacClose(void* handle) override;
  // In this form ':' separates the parts of the path, so "A:B" means B inside A. The length limit
  // applies to each part, not to the path as a whole.
  int MacCreateFile(uchar adapter, uchar device, uchar partition, const char* path) override;
  // Here name is a single leaf, so "A:B" is refused with kBadMacName instead of being split.
  // Length is measured after decomposition: an é becomes a plain e and a combining accent, two
  // units, so 127 of them plus one plain letter make 255 and fit, while 128 make 256 and are
  // refused.
  int MacCreateFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                    const char* name) override;
  unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition, const char* path,
                                int* error) override;
  // A refused name has to be reported through error, as the return value is a folder number and
  // not a status.
  unsigned long MacCreateFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                                const char* name, int* error) override;
  int MacDeleteFile(uchar adapter, uchar device, uchar partition, const char* path) override;
  int MacDeleteFile(uchar adapter, uchar device, uchar partition, unsigned long parent,
                    const char* name) override;
  int MacDeleteFolder(uchar adapter, uchar device, uchar partition, const char* path) override;
  int MacDeleteFolder(uchar adapter, uchar device, uchar partition, unsigned long parent,
                      unsigned long folder, const char* name) override;
  MacFileList* MacFind(uchar adapter, uchar device, uchar partition, const char* pattern,
                       int* error) override;
  // Leaves list and error as the caller set them, just as the engine's version does.
  int MacFindByType(uchar, uchar, uchar, int, MacFileList**, int*) override { return 0; }
  void* MacOpen(uchar adapter, uchar device, uchar partition, int mode, const char* path, int fork,
                int* error) override;
  // The leaf-name counterpart of the path form. Both end in the private Open template, which is
  // told whether the name fits and is given the engine call to make, so the steps around an open
  // are kept in one place.
  void* MacOpen(uchar adapter, uchar device, uchar partition, int mode, unsigned long parent,
                const char* name, int fork, int* error) override;
  int MacReadCapacity(uchar adapter, uchar device, unsigned long* capacity) override;
  int MacRead(void* handle, unsigned long count, void* buffer, unsigned long* done) override;
  int MacSeek(void* handle, unsigned long low, unsigned long high, int origin) override;
  int MacTruncateFile(void* handle, unsigned long low, unsigned long high) override;
  int MacWrite(void* handle, unsigned long count, void* buffer, unsigned long* done) override;
  int ReadSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                 unsigned char* buffer, unsigned long* done) override;
  void SetCreationDate(void* handle, unsigned long date) override;
  bool UnMountPartition(uchar adapter, uchar device, uchar partition) override;
  int WriteSector(uchar adapter, uchar device, unsigned long first, unsigned long count,
                  unsigned char* buffer, unsigned long* done) override;

 private:
  // What a caller of MacOpen holds as void*. It stores the partition's numbers and not an engine
  // pointer, so the engine has to be found again from them when the handle is used.
  struct FileHandle {
    uchar adapter, device, partition;
    // The engine's own open-file record, which is what the engine must be given in place of the
    // FileHandle around it.
    void* engineHandle;
  };
  // The entry of a partition (1 to 5) on adapter 0; null outside the table.
  MacFSBase** Entry(uchar adapter, uchar device, uchar partition);
  // Has no error argument, so null is its one way to say that a partition has no engine.
  MacFSBase* Bound(uchar adapter, uchar device, uchar partition);
  // Unlike Bound, this can report why no engine was obtained. Entry returns the address of a table
  // slot, not its value, so a new binding can be stored in place.
  MacFSBase* Bind(uchar adapter, uchar device, uchar partition, int* error);
  // Static, so it has no table of its own to read, and a FileHandle carries no engine pointer; the
  // way from one to the other is the process-wide instance.
  static MacFSBase* Of(void* handle);
  // Opens through the bound engine; a name that does not fit is refused.
  template <class OpenFn>
  void* Open(uchar adapter, uchar device, uchar partition, bool fits, int* error, OpenFn open);
  // The partner of Of: one gives the object to call, the other the handle to pass to it. Mixing
  // them up compiles, because both take and hide a void*.
  static void* Engine(void* handle);

  // Typed as the interface, so just the MacFSBase methods can be reached through it. GetVolType is
  // not among them and is called by class name.
  MacFSBase* mHPlus = nullptr;
  // The empty braces set all 35 entries to null, which means unbound. Bound entries may repeat the
  // same engine pointer, so releasing a partition means clearing its entry; deleting through the
  // entries would destroy one engine several times.
  MacFSBase* mTable[kDevices * kPartitions] = {};
};
