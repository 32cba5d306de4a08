// One file of an audio volume as its file buffer sees it.
#include "file/filelib/audio/DirEntryAccess.h"

#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileVolume.h"

DirEntryAccess::DirEntryAccess(Directory* d, DirEntry* e, FileVolume* v)
    : volume(v != nullptr ? v : d->Volume()), dir(d), entry(e) {}

::FAT* DirEntryAccess::Fat() const { return volume->FAT(); }

int DirEntryAccess::MakePathName(char* path) const {
  dir->MakePathName(path, dir->EntryIndex(entry));
  return 0;
}

void DirEntryAccess::IncLockCount() { dir->IncLockCount(); }
void DirEntryAccess::DecLockCount() { dir->DecLockCount(); }
void DirEntryAccess::SetDirty() { dir->SetDirty(entry); }
unsigned long DirEntryAccess::Size() const { return entry->Size(); }
void DirEntryAccess::Size(unsigned long size) { entry->Size(size); }
bool DirEntryAccess::IsReadOnly() const { return entry->IsReadOnly(); }
void DirEntryAccess::DateTime(unsigned long dateTime) { entry->DateTime(dateTime); }
unsigned long DirEntryAccess::FirstCluster() const { return Fat()->FirstCluster(entry); }
void DirEntryAccess::FirstCluster(unsigned long cluster) { Fat()->FirstCluster(entry, cluster); }

unsigned long DirEntryAccess::NextCluster(unsigned long cluster) const {
  return Fat()->IsValidCluster(cluster) ? Fat()->NextCluster(cluster) : Fat()->LastValue();
}

unsigned long DirEntryAccess::NextCluster(unsigned long first, unsigned long count) const {
  return Fat()->NextCluster(first, count);
}

void DirEntryAccess::SetNextCluster(unsigned long cluster, unsigned long next) {
  Fat()->SetNextCluster(cluster, next);
}

int DirEntryAccess::ExtendChain(unsigned long first, unsigned long count) {
  return Fat()->ExtendChain(entry, first, count);
}

unsigned long DirEntryAccess::GrowImportChain(unsigned long last) {
  return Fat()->GrowImportChain(entry, last);
}

int DirEntryAccess::FreeChain(unsigned long first) { return Fat()->FreeChain(first); }
bool DirEntryAccess::IsLast(unsigned long value) const { return Fat()->IsLast(value); }
unsigned long DirEntryAccess::LastValue() const { return Fat()->LastValue(); }
unsigned long DirEntryAccess::BytesPerCluster() const { return volume->BytesPerCluster(); }
unsigned long DirEntryAccess::SamplesPerCluster() const { return volume->SamplesPerCluster(); }

int DirEntryAccess::ReadCluster(void* buffer, unsigned long cluster) {
  return volume->ReadCluster(buffer, cluster);
}

int DirEntryAccess::WriteCluster(void const* buffer, unsigned long cluster) {
  return volume->WriteCluster(buffer, cluster);
}
