// A data set: a named file on a volume, reference counted, through which
// the rest of the track library reads and writes. Every operation is safe on
// a data set that never opened: counts and sizes are 0, nothing is written.
#pragma once

#include "file/ra2424/RefCount.h"
#include "file/ra2424/volumes/Volume.h"

class mxDataSet : public RefCount {
 public:
  // The access flag (1 asks for writing) and the create flag (1 makes a new
  // file instead of opening one).
  mxDataSet(char* name, VolumeType type, unsigned char access, unsigned char create);
  mxDataSet(char* name, char* volumeName, unsigned char access, unsigned char create);
  mxDataSet(char* name, Volume* volume, unsigned char access, unsigned char create);
  mxDataSet(char* fileName, char* root, char* volumeName, unsigned char access,
            unsigned char create);
  // A new file with a generated name.
  mxDataSet(VolumeType type, unsigned char access, unsigned long sizeHint);
  mxDataSet(char* volumeName, unsigned char access, unsigned long sizeHint);
  // Closes the file on its volume, when it still has one.
  ~mxDataSet() override;

  DataSetHandle* OpenDataSet(unsigned char access, unsigned char create);
  long long GetDataSetSize();
  long long GetDisplacementSize();
  long long vGetDataSetPosition();
  // Counts are whole items; a position below 0 means the cursor.
  unsigned long vDataSetRead(long long position, unsigned long itemSize, unsigned long count,
                             void* buffer);
  unsigned long vDataSetWrite(long long position, unsigned long itemSize, unsigned long count,
                              void* buffer, bool flag);
  unsigned long vDataSetSequentialWrite(unsigned long itemSize, unsigned long count, void* buffer);
  long long vDataSetBlastHole(long long position, long long length);
  void vDataSetCommitWrites();
  void vDataSetTruncate(long long length);
  const char* GetAttributeValue(const char* name);
  void SetAttributeValue(const char* name, const char* value);
  unsigned char StoreAttributes();
  void LoadAttributes();
  void GetTimeStampString(char* out);
  void SetTimeStampString(char* text);
  long GetModificationTime();
  void InvalidateHandle();
  void InvalidateVolume();

  const char* GetDataSetName() const { return mName; }
  const char* GetVolumeName() const { return mVolumeName; }
  Volume* GetVolume() const { return mVolume; }
  DataSetHandle* GetDataSetHandle() const { return mHandle; }
  void SetVolumeName(const char* name);

 private:
  void UseVolume(Volume* volume);
  void UseVolumeNamed(const char* volumeName);
  void CreateGenerated(unsigned char access, unsigned long sizeHint);

  char* mName = nullptr;
  char* mVolumeName = nullptr;
  Volume* mVolume = nullptr;
  DataSetHandle* mHandle = nullptr;
};
