// The SCSI class as a device interface addressed by bus and id, with
// 512-byte sector transfers: what the HFS engines and the volume manager
// reach disks through. The bus number is accepted and not used. The
// operations that answer a fixed value are part of the interface and keep
// those answers.
#pragma once

class ScsiManager {
 public:
  virtual ~ScsiManager();

  // Makes the one object and stores it in G_SCSI; called again, it stores
  // the same object.
  static void Init();

  virtual int InitializeSCSIBus(unsigned char bus);
  virtual int AllowMediaRemoval(unsigned char bus, unsigned char id);
  virtual int PreventMediaRemoval(unsigned char bus, unsigned char id);
  // 1 when the drive answers READ CAPACITY with a block length that is a
  // multiple of 256 below 4096; *status gets the READ CAPACITY status.
  virtual int IsLowLevelFormatted(unsigned char bus, unsigned char id, unsigned long* status);
  virtual int IsRemovable(unsigned char bus, unsigned char id);
  virtual int GetLastBlock(unsigned char bus, unsigned char id);
  // The device type 0, 1, 5 or 7; 255 for any other type or no answer.
  // The buffer is not written.
  virtual int DoInquiry(unsigned char bus, unsigned char id, unsigned char* buffer);
  virtual int EjectMedia(unsigned char bus, unsigned char id);
  virtual int MediaPresent(unsigned char bus, unsigned char id, unsigned long* out);
  virtual int MediaProtected(unsigned char bus, unsigned char id, unsigned long* out);
  virtual int ResetDevice(unsigned char bus, unsigned char id);
  // The sector size into *blockLength on success.
  virtual int ReadCapacity(unsigned char bus, unsigned char id, unsigned long* blockLength);
  virtual int StartStop(unsigned char bus, unsigned char id, unsigned char start);
  virtual int SCSIReset(unsigned char bus);
  // The low 8 bits of the readiness wait (three TEST UNIT READY); 0 ready.
  virtual int TestUnitReady(unsigned char bus, unsigned char id);
  // count 512-byte sectors from lba; *done = count on success only.
  virtual int Read(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                   unsigned char* buffer, unsigned long* done);
  virtual int Write(unsigned char bus, unsigned char id, unsigned long lba, unsigned long count,
                    unsigned char* buffer, unsigned long* done);
};

// Null until ScsiManager::Init().
extern ScsiManager* G_SCSI;
