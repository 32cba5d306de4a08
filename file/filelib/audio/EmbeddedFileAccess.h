// What a file buffer of the recorder's own audio volume needs of one file:
// its directory entry (size, attributes, date), the directory that holds it
// (lock count, dirty mark, path), the volume's FAT (the file's cluster chain)
// and the volume's cluster transfers. The audio volume gives one of these for
// each file it opens; it outlives the buffer made on it.
//
// Cluster numbers: 0 is "none". NextCluster answers the FAT's value for a
// cluster, which IsLast tells apart as the end of a chain.
#pragma once

class FileVolume;

class EmbeddedFileAccess {
 public:
  virtual ~EmbeddedFileAccess() = default;

  // The volume the directory belongs to; its id and read-only flag decide
  // which kind of buffer a file gets. May be null for a volume of no slot.
  virtual FileVolume* Volume() const = 0;
  // The entry's full path into a buffer of B_PATH_NAME_LENGTH bytes: on
  // the audio volume the drive letter, a colon and the backslash-separated
  // rest; on the host and network drives the file's host path ("/boot/...",
  // the network drive's files below "/boot/mnt"). 0 or a status.
  virtual int MakePathName(char* path) const = 0;

  // The directory: locked while a buffer is open on one of its entries,
  // marked dirty when the entry changes (under "fileSyncSem").
  virtual void IncLockCount() = 0;
  virtual void DecLockCount() = 0;
  virtual void SetDirty() = 0;

  // The entry.
  virtual unsigned long Size() const = 0;
  virtual void Size(unsigned long size) = 0;
  virtual bool IsReadOnly() const = 0;
  // DOS date in the high word, time in the low word.
  virtual void DateTime(unsigned long dateTime) = 0;

  // The FAT.
  virtual unsigned long FirstCluster() const = 0;
  virtual void FirstCluster(unsigned long cluster) = 0;
  virtual unsigned long NextCluster(unsigned long cluster) const = 0;
  // Steps count clusters along the chain from first (first itself for 0).
  virtual unsigned long NextCluster(unsigned long first, unsigned long count) const = 0;
  virtual void SetNextCluster(unsigned long cluster, unsigned long next) = 0;
  // Appends count clusters at the chain's end, starting the chain (and
  // setting the entry's first cluster) when it has none; 33 "Disk full"
  // when no cluster is free.
  virtual int ExtendChain(unsigned long first, unsigned long count) = 0;
  // Links the next import cluster after last (0: the chain's start) and
  // returns it; 0 when none is left.
  virtual unsigned long GrowImportChain(unsigned long last) = 0;
  virtual int FreeChain(unsigned long first) = 0;
  virtual bool IsLast(unsigned long value) const = 0;
  virtual unsigned long LastValue() const = 0;

  // Clusters of the volume.
  virtual unsigned long BytesPerCluster() const = 0;
  virtual unsigned long SamplesPerCluster() const = 0;
  virtual int ReadCluster(void* buffer, unsigned long cluster) = 0;
  virtual int WriteCluster(void const* buffer, unsigned long cluster) = 0;
};
