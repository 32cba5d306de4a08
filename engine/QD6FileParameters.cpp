#include "Drivers/Audio.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "file/filelib/FileSystem.h"
#include "model/Song.h"

void QD6::SetFileParameters(int use, int audioFormat) {
  if (use == 0)
    audioFormat = theController != nullptr && theController->Song() != nullptr
                      ? theController->Song()->AudioFormat()
                      : 0;
  bool const wide = audioFormat == 2;
  FileSystem::ByteRatio(wide ? 3 : 2);
  if (theAudio != nullptr) theAudio->SampleSize(wide ? 24 : 16);
}
