// A data set: a named file on a volume, reference counted.
#include "file/ra2424/volumes/DataSet.h"

#include <cstring>

#include "file/ra2424/volumes/VolumeManager.h"

namespace {
// Gives a file on a volume one object through which it is opened, read, written and closed. The
// constructors settle the volume first, by pointer, by name or as a type's default, then the name,
// and open or create the file only when a volume was found. From then on mHandle decides: while it
// is null, transfers return 0 and the other data calls do nothing. Otherwise transfers, attribute
// calls and time stamp calls hold the handle's resource while the volume works, and transfers then
// bring the handle's cursor and size up to date.
char* Copy(const char* s) {
  if (!s) return nullptr;
  char* out = new char[std::strlen(s) + 1];
  std::strcpy(out, s);
  return out;
}

// The data set's work under its handle's resource.
struct HandleHold {
  explicit HandleHold(DataSetHandle* h) : handle(h) { handle->ObtainHandleResource(); }
  ~HandleHold() { handle->ReleaseHandleResource(); }
  HandleHold(const HandleHold&) = delete;
  HandleHold& operator=(const HandleHold&) = delete;
  DataSetHandle* handle;
};

uint32_t Product(unsigned long itemSize, unsigned long count) {
  // Being unsigned, the product widens without a sign when added to a 64-bit position: 100 items
  // of 4 bytes add 400.
  return static_cast<uint32_t>(itemSize * count);
}
}  // namespace

void mxDataSet::UseVolume(Volume* volume) {
  mVolume = volume;
  mVolumeName = volume ? Copy(volume->GetVolumeName()) : nullptr;
}

void mxDataSet::UseVolumeNamed(const char* volumeName) {
  mVolume = gVolumeManager && volumeName ? gVolumeManager->FindVolume(volumeName) : nullptr;
  // The name is kept even when no such volume is found; mVolume is then null and the constructors
  // open nothing.
  mVolumeName = Copy(volumeName);
}

mxDataSet::mxDataSet(char* name, VolumeType type, unsigned char access, unsigned char create) {
  UseVolume(gVolumeManager ? gVolumeManager->GetDefaultVolume(type) : nullptr);
  mName = Copy(name);
  if (mVolume) OpenDataSet(access, create);
}

mxDataSet::mxDataSet(char* name, char* volumeName, unsigned char access, unsigned char create) {
  UseVolumeNamed(volumeName);
  mName = Copy(name);
  if (mVolume) OpenDataSet(access, create);
}

mxDataSet::mxDataSet(char* name, Volume* volume, unsigned char access, unsigned char create) {
  UseVolume(volume);
  mName = Copy(name);
  if (mVolume) OpenDataSet(access, create);
}

mxDataSet::mxDataSet(char* fileName, char* root, char* volumeName, unsigned char access,
                     unsigned char create) {
  UseVolumeNamed(volumeName);
  if (!mVolume) return;
  char name[256] = {0};
  char* const file = fileName ? fileName : const_cast<char*>("");
  mVolume->FileNameAndRootToDataSetName(file, root, name);
  name[255] = 0;
  mName = Copy(name);
  // An empty name is how a volume says that it could not build one, as MACVolume does when the
  // folder cannot be made; mName is then "" and mHandle stays null.
  if (name[0] != 0) OpenDataSet(access, create);
}

void mxDataSet::CreateGenerated(unsigned char access, unsigned long sizeHint) {
  if (!mVolume) return;
  // mName takes over the generated text, which the destructor frees with delete[].
  mName = mVolume->GenerateUniqueDataSetName();
  if (mName) mHandle = mVolume->CreateNewDataSet(mName, this, access, sizeHint);
}

mxDataSet::mxDataSet(VolumeType type, unsigned char access, unsigned long sizeHint) {
  UseVolume(gVolumeManager ? gVolumeManager->GetDefaultVolume(type) : nullptr);
  CreateGenerated(access, sizeHint);
}

mxDataSet::mxDataSet(char* volumeName, unsigned char access, unsigned long sizeHint) {
  UseVolumeNamed(volumeName);
  CreateGenerated(access, sizeHint);
}

mxDataSet::~mxDataSet() {
  // Closing comes before the texts are freed, because the volume is handed the whole data set and
  // may still read its name.
  if (mName && mVolume) mVolume->CloseDataSet(this);
  delete[] mName;
  delete[] mVolumeName;
}

DataSetHandle* mxDataSet::OpenDataSet(unsigned char access, unsigned char create) {
  if (!mVolume || !mName) return mHandle = nullptr;
  if (create)
    mHandle = mVolume->CreateNewDataSet(mName, this, access, 0);
  else
    mHandle = mVolume->OpenExistingDataSet(mName, this, access);
  return mHandle;
}

long long mxDataSet::GetDataSetSize() { return mHandle ? mHandle->GetDataSetSize() : 0; }

long long mxDataSet::GetDisplacementSize() { return mHandle ? mHandle->GetDisplacementSize() : 0; }

long long mxDataSet::vGetDataSetPosition() {
  if (!mHandle || !mVolume) return 0;
  HandleHold hold(mHandle);
  return mVolume->GetPosition(mHandle);
}

unsigned long mxDataSet::vDataSetRead(long long position, unsigned long itemSize,
                                      unsigned long count, void* buffer) {
  if (!mHandle) return 0;
  // The local copy keeps the hold, the transfer and the cursor update on one handle, whatever
  // happens to mHandle meanwhile.
  DataSetHandle* const handle = mHandle;
  HandleHold hold(handle);
  if (position < 0) position = handle->GetCursorPosition();
  unsigned long const n =
      mVolume ? mVolume->ReadData(handle, position, itemSize, count, buffer) : 0;
  // The cursor lands behind the last whole item read: from position 1000, 50 items of 4 bytes
  // leave it at 1200, even if more were asked for.
  handle->UpdateCursorPosition(position + Product(itemSize, n));
  return n;
}

unsigned long mxDataSet::vDataSetWrite(long long position, unsigned long itemSize,
                                       unsigned long count, void* buffer, bool flag) {
  if (!mHandle) return 0;
  DataSetHandle* const handle = mHandle;
  HandleHold hold(handle);
  if (position < 0) position = handle->GetCursorPosition();
  unsigned long n = 0;
  // A write may end exactly at the volume's limit; one that would pass it is refused whole, not
  // shortened, and returns 0.
  if (mVolume && position + Product(itemSize, count) <= mVolume->MaxFileLength())
    n = mVolume->WriteData(handle, position, itemSize, count, buffer, flag);
  handle->UpdateDataSetSize(position + Product(itemSize, n));
  handle->UpdateCursorPosition(position + Product(itemSize, n));
  return n;
}

unsigned long mxDataSet::vDataSetSequentialWrite(unsigned long itemSize, unsigned long count,
                                                 void* buffer) {
  if (!mHandle || !mVolume) return 0;
  DataSetHandle* const handle = mHandle;
  HandleHold hold(handle);
  // Read before the write, since a volume may itself update the handle's size while writing, as
  // MACVolume::WriteData does; the bytes would otherwise be added twice.
  long long const oldSize = handle->GetDataSetSize();
  unsigned long const n = mVolume->WriteToEnd(handle, itemSize, count, buffer);
  handle->UpdateCursorPosition(handle->GetCursorPosition() + Product(itemSize, n));
  handle->UpdateDataSetSize(oldSize + Product(itemSize, n));
  return n;
}

long long mxDataSet::vDataSetBlastHole(long long position, long long length) {
  if (!mHandle || !mVolume) return 0;
  HandleHold hold(mHandle);
  return mVolume->BlastHole(mHandle, position, length);
}

void mxDataSet::vDataSetCommitWrites() {
  if (!mHandle || !mVolume) return;
  HandleHold hold(mHandle);
  mVolume->CommitWrites(mHandle);
}

void mxDataSet::vDataSetTruncate(long long length) {
  if (!mHandle || !mVolume) return;
  HandleHold hold(mHandle);
  mVolume->Truncate(mHandle, length);
}

const char* mxDataSet::GetAttributeValue(const char* name) {
  if (!mHandle) return nullptr;
  HandleHold hold(mHandle);
  AttributeList* list = mHandle->GetAttributeList();
  // The text still belongs to the handle's list, so a later SetAttributeValue for the same name
  // frees it.
  return list ? list->GetAttributeValue(name) : nullptr;
}

void mxDataSet::SetAttributeValue(const char* name, const char* value) {
  if (!mHandle) return;
  HandleHold hold(mHandle);
  // A handle may have no list yet, so one is installed before the pair goes in. This changes
  // memory alone; StoreAttributes hands the list to the volume.
  if (!mHandle->GetAttributeList()) mHandle->UpdateAttributeList(new AttributeList);
  mHandle->GetAttributeList()->SetAttributeValue(name, value, 1);
}

unsigned char mxDataSet::StoreAttributes() {
  if (!mHandle || !mVolume) return 0;
  HandleHold hold(mHandle);
  return mVolume->StoreAttributes(this, mHandle->GetAttributeList()) ? 1 : 0;
}

void mxDataSet::LoadAttributes() {
  if (!mHandle || !mVolume) return;
  HandleHold hold(mHandle);
  mVolume->LoadAttributes(this);
}

void mxDataSet::GetTimeStampString(char* out) {
  if (!mHandle || !mVolume) return;
  HandleHold hold(mHandle);
  mVolume->GetTimeStampString(this, out);
}

void mxDataSet::SetTimeStampString(char* text) {
  if (!mHandle || !mVolume) return;
  HandleHold hold(mHandle);
  mVolume->SetTimeStampString(this, text);
}

long mxDataSet::GetModificationTime() {
  if (!mHandle || !mVolume) return 0;
  HandleHold hold(mHandle);
  return mVolume->GetModificationTime(this);
}

void mxDataSet::InvalidateHandle() {
  DataSetHandle* const handle = mHandle;
  if (!handle) return;
  // The hold keeps its own pointer to the handle, so the resource can still be released after
  // mHandle is cleared.
  HandleHold hold(handle);
  mHandle = nullptr;
}

void mxDataSet::InvalidateVolume() {
  if (mHandle) {
    // The volume is cleared under the resource, so that an operation holding it does not lose
    // mVolume halfway; without a handle there is no resource to take.
    HandleHold hold(mHandle);
    mVolume = nullptr;
  } else {
    mVolume = nullptr;
  }
}

void mxDataSet::SetVolumeName(const char* name) {
  delete[] mVolumeName;
  // Just the text changes; mVolume and an open handle stay as they are.
  mVolumeName = Copy(name);
}
