// An open file on any kind of volume. Every file of the program is read and
// written through one of these: record files, copied and archived files,
// imported and exported audio, and the audio files written while recording.
//
//   EmbeddedFileBuffer  a file of the recorder's own audio volume, moved one
//                       cluster at a time through the volume's FAT;
//   BeOSFileBuffer      a file of a host-mounted volume, through a host file
//                       entry (BeDirEntry);
//   HFSFileBuffer       a file of an HFS disk, through the HFS engine;
//   FTPFileBuffer       a file of the network drive, streamed over the
//                       network volume's FTP connection.
//
// File modes: 0 read, 1 write (create or replace), 2 read and write of an
// existing file. Operations return the program's statuses (ErrorCodes.h);
// the end of a file while reading is status 0 with a short count. A write
// that cannot take every byte asked fails with a status; its count then says
// how many bytes it took.
//
// The operations keep their table order (implementations rely on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZString.h"
#include "file/filelib/records/WaveLevel.h"

class BeDirEntry;
class DirEntry;
class EmbeddedFileAccess;
class FileVolume;
struct FtpConnectionRecord;
struct hfsfile;
struct hfsvol;

class FileBuffer {
 public:
  explicit FileBuffer(int mode);
  FileBuffer(FileBuffer const&) = delete;
  FileBuffer& operator=(FileBuffer const&) = delete;

  int Mode() const { return mode; }
  // The audio volume's directory entry; null for the other kinds, and for
  // an audio-volume buffer made on an EmbeddedFileAccess.
  DirEntry* Entry() const { return entry; }

  // Makes (does not open) the buffer for a file of a volume's directory: on
  // a read-only DOS drive a host buffer of the file's path, or for the
  // network drive with viaNetwork a network buffer of the path below
  // "/boot/mnt"; null on HFS volumes (logged); otherwise an audio-volume
  // buffer on the file.
  static FileBuffer* NewBuffer(EmbeddedFileAccess* file, int mode, bool viaNetwork);

  // 1
  virtual ~FileBuffer();
  // 2, 3
  virtual int Open(bool create) = 0;
  virtual int Close() = 0;
  // 4 to 6. Seek's result depends on the kind: the audio volume's buffer
  // returns a status, the host buffer the new position (18 on failure), the
  // network buffer -1 (it cannot seek).
  virtual long Seek(unsigned long position) = 0;
  virtual int SeekToBeginning() = 0;
  virtual int SeekToEnd() = 0;
  // 7, 8
  virtual int Read(void* data, int length, int* got) = 0;
  virtual int Write(void const* data, int length, int* written) = 0;
  // 9: writes at a position without moving the current one (base: nothing, 0).
  virtual int WriteAt(long position, void const* data, int length, int* written);
  // 10 to 13
  virtual int Truncate() = 0;
  virtual void TruncateFlag(int flag) = 0;
  virtual unsigned long CurPos() const = 0;
  virtual int WriteLine(void const* text) const = 0;
  // 14 to 17: the same as Read and Write in every kind (no byte reordering).
  virtual int Read16(void* data, int length, int* got) { return Read(data, length, got); }
  virtual int Read32(void* data, int length, int* got) { return Read(data, length, got); }
  virtual int Write16(void const* data, int length, int* written) {
    return Write(data, length, written);
  }
  virtual int Write32(void const* data, int length, int* written) {
    return Write(data, length, written);
  }
  // 18, 19
  virtual long long FileSize() = 0;
  virtual int FileSize(long long size) = 0;
  // 20, 21: waveform levels of audio clusters (base: nothing, 0).
  virtual int WaveDownsample(int bits, unsigned char* levels, unsigned long cluster, int threshold,
                             int buffered, unsigned long* clusterOut);
  virtual int WaveDownsample(int bits, unsigned char* levels, unsigned long cluster, int threshold,
                             unsigned char* samples);
  // 22 to 24: whole-cluster writing while recording (base: nothing, 0).
  virtual int WriteBuffer(void const* data, int length, int* written);
  virtual int ForceWrite(unsigned long* cluster);
  virtual unsigned long CurCluster();

 protected:
  int32_t mode;
  DirEntry* entry = nullptr;
};

// 256 levels: 0 is 0..3, 1 is 4..32, 2 to 254 step by 60/255 dB, 255 is 32768.
extern MinMaxWave const M_MorvuWaveLoHi[256];

class EmbeddedFileBuffer : public FileBuffer {
 public:
  static constexpr unsigned long kLevelTableSize = 32769;  // magnitudes 0 to 32768

  EmbeddedFileBuffer(EmbeddedFileAccess* file, int mode);
  ~EmbeddedFileBuffer() override;

  int Open(bool create) override;
  int Close() override;
  long Seek(unsigned long position) override;
  int SeekToBeginning() override;
  int SeekToEnd() override;
  int Read(void* data, int length, int* got) override;
  int Write(void const* data, int length, int* written) override;
  int Truncate() override;
  void TruncateFlag(int flag) override { truncateFlag = flag; }
  unsigned long CurPos() const override { return fileOffset + bufferOffset; }
  int WriteLine(void const* text) const override;
  long long FileSize() override;
  int FileSize(long long size) override;
  int WaveDownsample(int bits, unsigned char* levels, unsigned long cluster, int threshold,
                     int buffered, unsigned long* clusterOut) override;
  int WaveDownsample(int bits, unsigned char* levels, unsigned long cluster, int threshold,
                     unsigned char* samples) override;
  int WriteBuffer(void const* data, int length, int* written) override;
  int ForceWrite(unsigned long* cluster) override;
  unsigned long CurCluster() override { return bufferCluster; }

  // Writes the buffered data to its cluster (giving the file one when it has
  // none yet) and reports the cluster; moves on to the next cluster when the
  // buffer was full.
  int FlushData(unsigned long* cluster);

  // The level of every magnitude 0 to 32768; null when it could not be made.
  unsigned char const* LevelTable() const { return levelTable; }

 private:
  bool Writing() const { return mode == 1 || mode == 2; }
  bool Valid(unsigned long cluster) const;
  unsigned long Index() const { return fileOffset / bytesPerCluster; }
  unsigned long ClusterAt(unsigned long index) const;
  unsigned long ChainLength() const;
  int EnsureClusters(unsigned long count);
  void KeepClusters(unsigned long count);
  int WriteOut(unsigned long* cluster);
  int MoveOn();
  int LoadIndex(unsigned long index);
  int Downsample(int bits, unsigned char* levels, unsigned char const* samples,
                 unsigned long available, int threshold) const;

  EmbeddedFileAccess* file;
  unsigned long fileOffset = 0;     // file offset of the buffered cluster
  unsigned long bufferCluster = 0;  // 0 when none
  unsigned char* buffer = nullptr;  // one cluster, allocated by Open
  unsigned long bytesPerCluster;
  unsigned long validBytes = 0;  // bytes of the buffer that hold file data
  unsigned long bufferOffset = 0;
  int32_t truncateFlag = 1;
  unsigned char* levelTable = nullptr;  // kLevelTableSize bytes: magnitude to level
  bool loaded = false;                  // the buffer holds the cluster at Index()
  bool dirty = false;                   // the buffer holds bytes not yet written
  bool opened = false;
};

class BeOSFileBuffer : public FileBuffer {
 public:
  BeOSFileBuffer(ZString const& hostPath, int mode);
  ~BeOSFileBuffer() override;

  int Open(bool create) override;
  int Close() override;
  long Seek(unsigned long position) override;
  int SeekToBeginning() override;
  int SeekToEnd() override;
  int Read(void* data, int length, int* got) override;
  int Write(void const* data, int length, int* written) override;
  int WriteAt(long position, void const* data, int length, int* written) override;
  int Truncate() override { return 0; }
  void TruncateFlag(int flag) override { truncateFlag = flag; }
  unsigned long CurPos() const override;
  int WriteLine(void const* text) const override;
  long long FileSize() override;
  int FileSize(long long) override { return 0; }

  ZString const& HostPath() const { return path; }
  // From now on small writes gather into larger host writes; a failure
  // to write them shows on the write that fills the gathering, on the
  // next other operation or on Close.
  void GatherWrites() { gather = true; }

 private:
  // Writes out the gathered bytes: 0, or 19 when the host took fewer.
  int Flush() const;

  ZString path;
  int32_t truncateFlag = 1;  // stored, not used
  BeDirEntry* hostEntry;
  bool gather = false;
  mutable std::vector<unsigned char> gathered;  // written, not yet on the host
};

class HFSFileBuffer : public FileBuffer {
 public:
  HFSFileBuffer(hfsvol* volume, ZString const& hfsPath, int mode);
  ~HFSFileBuffer() override;

  int Open(bool create) override;
  int Close() override;
  long Seek(unsigned long position) override;
  int SeekToBeginning() override;
  int SeekToEnd() override;
  int Read(void* data, int length, int* got) override;
  int Write(void const* data, int length, int* written) override;
  int Truncate() override;
  void TruncateFlag(int flag) override { truncateFlag = flag; }
  unsigned long CurPos() const override;
  int WriteLine(void const* text) const override;
  long long FileSize() override;
  int FileSize(long long) override { return 0; }

 private:
  ZString path;
  int32_t truncateFlag = 1;  // stored, not used
  hfsfile* file = nullptr;
  hfsvol* hfsVolume;
};

class FTPFileBuffer : public FileBuffer {
 public:
  static constexpr uint32_t kTransferBufferSize = 32768;

  // The connection of the network volume; a null connection fails every
  // transfer with 66 "FTP error".
  FTPFileBuffer(ZString const& remotePath, int mode, FtpConnectionRecord* connection);
  // On the network volume's connection.
  FTPFileBuffer(ZString const& remotePath, int mode);
  ~FTPFileBuffer() override;

  int Open(bool create) override;
  int Close() override;
  long Seek(unsigned long position) override;
  int SeekToBeginning() override;
  int SeekToEnd() override { return 0; }
  int Read(void* data, int length, int* got) override;
  int Write(void const* data, int length, int* written) override;
  int Truncate() override;
  void TruncateFlag(int flag) override { truncateFlag = flag; }
  unsigned long CurPos() const override { return bytesSent + bytesBuffered; }
  int WriteLine(void const* text) const override;
  long long FileSize() override;
  int FileSize(long long size) override;

  // The library's error codes as the program's statuses: -194 to 70, -193
  // to 69, -192 to 71, -160 to 68, any other failure to 66; 0 stays 0.
  static int MapFtpError(int libraryCode);
  // The server's path of a path of the network drive: its drive letter and
  // the drive's mount folder taken off, "\\" as "/", "." parts dropped;
  // empty when a ".." part would leave the server's folder.
  static std::string RemotePath(char const* path);

  // The network volume's FTP connection, which buffers made by NewBuffer
  // use; the network volume hands it over when it sets its connection up
  // (null: none, and network buffers fail with 66).
  static void SetNetworkConnection(FtpConnectionRecord* connection);
  static FtpConnectionRecord* NetworkConnection();

 private:
  int SendBuffered();

  ZString path;
  uint32_t bytesSent = 0;
  unsigned char* transferBuffer = nullptr;  // allocated by Open
  uint32_t bufferSize = kTransferBufferSize;
  uint32_t bytesBuffered = 0;
  int32_t truncateFlag = 1;
  FtpConnectionRecord* connection;
  long long expectedSize = -1;  // handed over by FileSize(long long)
  bool transferRunning = false;
  int lastSendResult = 0;
};
