// Recording in the tests as the board records: a raw audio cluster
// reserved in the table, its data written straight to the disk, and the
// cluster added to the file.
#pragma once

#include <string>

#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileVolume.h"

namespace audiotest {

// `bytes` of `data` (one cluster) recorded into the file: 0, or the status
// of the write or of the add that failed.
inline int RecordCluster(FileVolume* v, AudioFile& file, std::string const& data,
                         unsigned long bytes) {
  unsigned long raw = 0;
  unsigned long cluster = v->FAT()->GetRawAudioCluster(&raw, true);
  if (int const s = v->WriteCluster(data.data(), raw); s != 0) return s;
  int flags = RFATFile::kReserved;
  return file.AddCluster(&cluster, bytes, &flags);
}

}  // namespace audiotest
