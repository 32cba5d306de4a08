// Open files of a FAT volume and their cluster chains: RFile (volume,
// folder, entry, size), RFATFile (the chain in the allocation table, with
// the head and tail this object has linked) and AudioFile (recorded audio
// in audio clusters of AudioMegaCount() units, and the Broadcast-WAV header
// cluster in front of it on native volumes).
//
// Recording links one audio cluster per call of AddCluster and never walks
// the chain: the object knows its head and tail only from what it linked
// itself (or from a re-punch, flag 4). Chain changes hold "fileSyncSem".
#pragma once

#include "ClusterID.h"

class BwavHeaderInfo;
template <class T>
class CDList;
class DirEntry;
class Directory;
class FAT;
class FileVolume;

class RFile {
 public:
  RFile(FileVolume* volume, Directory* dir, DirEntry* entry);
  virtual ~RFile() = default;
  RFile(RFile const&) = delete;
  RFile& operator=(RFile const&) = delete;

  // The entry's size (0 without an entry); setting it marks the entry for
  // the folder's next update.
  virtual unsigned long Size();
  virtual void Size(unsigned long n);

  FileVolume* Volume() const { return volume; }
  Directory* Dir() const { return directory; }
  DirEntry* Entry() const { return entry; }

 protected:
  FileVolume* volume;
  Directory* directory;
  DirEntry* entry;
};

class RFATFile : public RFile {
 public:
  // AddCluster's flags.
  static constexpr int kAtHead = 1;    // link at the head, not the tail
  static constexpr int kReserved = 2;  // the unit must be audio-reserved
  static constexpr int kRepunch = 4;   // re-add the current last cluster
  static constexpr int kNewChain = 8;  // in: start a new chain; out: was empty

  RFATFile(FileVolume* volume, Directory* dir, DirEntry* entry);

  virtual int IsValidCluster(unsigned long c) const;
  // n links along the chain from c (0: c itself); 0 on a broken chain.
  virtual unsigned long NextCluster(unsigned long c, unsigned long n);
  virtual unsigned long PrevCluster(unsigned long c, unsigned long n);
  virtual void SetNextCluster(unsigned long c, unsigned long value);
  virtual unsigned long FirstCluster();
  virtual void AddToHead(unsigned long c);
  virtual void AddToTail(unsigned long c);
  // Links the cluster *cluster (a raw ClusterID; 0: take a free audio
  // cluster and return its ClusterID there) and adds bytes (0: one
  // cluster) to the size. 0, or 28 for an invalid or unreserved unit.
  virtual int AddCluster(unsigned long* cluster, unsigned long bytes, int* flags);
  virtual int IsLastCluster(unsigned long raw);
  // One more cluster behind after (0: the first); the new unit or 0.
  virtual unsigned long GrowFile(unsigned long after);
  virtual int FreeCluster(unsigned long c);

  ::FAT* FAT() const { return fat; }
  unsigned long Head() const { return head; }
  unsigned long Tail() const { return tail; }

 protected:
  // The common body of AddCluster: units consecutive units from the
  // cluster's; the re-punch drops the size to whole multiples of
  // repunchBytes. firstCluster: set when the entry got its first cluster.
  int LinkUnits(unsigned long* cluster, unsigned long bytes, int* flags, int units,
                unsigned long repunchBytes, bool* firstCluster);
  unsigned long BytesPerUnit() const;

  ::FAT* fat;
  unsigned long head = 0;
  unsigned long tail = 0;
};

class AudioFile : public RFATFile {
 public:
  // The crash-recovery task's intake: takes a copy it then owns (kind 2 a
  // DirEntry, kind 13 a BwavHeaderInfo) and the folder it belongs to, and
  // must not wait. Without one (or with MORVU_useCFTFlag off) no copies
  // are made.
  using RecoveryNotice = void (*)(int kind, void* copy, Directory* dir);
  static void SetRecoveryNotice(RecoveryNotice notice);
  static RecoveryNotice GetRecoveryNotice();
  static constexpr int kEntryNotice = 2;
  static constexpr int kHeaderNotice = 13;

  AudioFile(FileVolume* volume, Directory* dir, DirEntry* entry);
  ~AudioFile() override;

  unsigned long Size() override;
  // With a disk table the twin's size is one header cluster more.
  void Size(unsigned long n) override;
  // n counts audio clusters.
  unsigned long NextCluster(unsigned long c, unsigned long n) override;
  unsigned long PrevCluster(unsigned long c, unsigned long n) override;
  int AddCluster(unsigned long* cluster, unsigned long bytes, int* flags) override;
  int IsLastCluster(unsigned long raw) override;
  unsigned long GrowFile(unsigned long after) override;

  ClusterID RawAudioCluster(unsigned long unit);
  // A free audio cluster, not reserved: its ClusterID, 0 when full.
  ClusterID GetRawAudioCluster(unsigned long* unit);
  // Cuts the chain behind the audio cluster holding the last byte.
  void SetFileSize(unsigned long bytes);
  unsigned long ChainCount(unsigned long c);
  int ChainClusters(unsigned long a, unsigned long b);
  int FlattenCluster(unsigned long c);
  int NewFlattenClusterChain(unsigned long c);
  // The header cluster (the twin's first); 0 without a disk table.
  unsigned long BWAVHeaderCluster();
  unsigned long FirstAudioCluster();
  void FirstAudioCluster(unsigned long c);
  void LastAudioCluster(unsigned long c);

  void CreateBWAVHeader(unsigned long fileNumber, int sampleRate, int bytesPerSample,
                        unsigned long long timeReference, unsigned long second,
                        unsigned long dataBytes, int track, int kind, char* description);
  // now: write the header at once; otherwise it waits in the volume's
  // pending list for the audio folder's next Update(1).
  void UpdateBWAVHeader(unsigned long long timeReference, unsigned long second,
                        unsigned long dataBytes, int track, int kind, char* description, int now);

  BwavHeaderInfo const* Header() const { return header; }
  unsigned long WrittenHeaderCluster() const { return writtenHeaderCluster; }

 private:
  int MegaCount() const;
  DirEntry* Twin() const;
  // The entry made to start at cluster c, under the lock; its twin, if any.
  DirEntry* StartAt(unsigned long c);
  // The volume's waiting header records, and this file's among them (null
  // when none waits).
  CDList<BwavHeaderInfo>* Waiting(BwavHeaderInfo** mine) const;
  // The header record into the volume's waiting list (one record a file).
  void QueueHeader();
  void DropQueuedHeader();
  // The same for a new file whose chain has just begun and whose header is
  // not on the disk yet.
  void QueueUnwrittenHeader();

  BwavHeaderInfo* header = nullptr;
  unsigned long writtenHeaderCluster = 0;
};
