// The OpenTL reader on arbitrary bytes: the input is a file in a memory
// data set, read by the scanner block by block as a project file (the track
// list, tables and markers) and as a track file (events found on a host
// folder volume that holds one small WAV file, so events, silences and
// automation are built). A crash, a leak, a hang or a read outside the data
// is a finding; the reader's own errors are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/HostFolderVolume.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "fuzz/FuzzTemp.h"
#include "fuzz/MemoryVolume.h"

namespace {
VolumeManager* Manager() {
  static VolumeManager* m = [] {
    // The reader reports on standard output; the runs would drown in it.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    std::string const folder = fuzzsupport::MakeTempFolder("tl");
    // 16-bit mono WAV of 1000 samples.
    std::string wav = "RIFF";
    auto le = [&wav](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le(36 + 2000, 4);
    wav += "WAVEfmt ";
    le(16, 4), le(1, 2), le(1, 2), le(48000, 4), le(96000, 4), le(2, 2), le(16, 2);
    wav += "data";
    le(2000, 4);
    wav += std::string(2000, '\x11');
    std::ofstream(folder + "/a.wav", std::ios::binary) << wav;
    VolumeManager* v = fuzzsupport::NewMemoryVolumeManager();
    v->GetVolTable(kNativeVolume)->AddVolume(new HostFolderVolume("V", folder));
    return v;
  }();
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Manager();
  mxDataSet* ds = fuzzsupport::InputDataSet(data, size);
  TimeLineEventListReader reader;
  try {
    reader.InitTrackInfo();
    reader.ParseEDL(ds);
  } catch (const TLTextError&) {
  } catch (const TLConstTextError&) {
  }
  try {
    reader.ParseTL_EDL(ds);
  } catch (const TLTextError&) {
  } catch (const TLConstTextError&) {
  }
  // What was built is written again, as the writer would.
  if (SoundEventList* l = reader.GetEventList()) {
    TrackObj t;
    t.InstallNewEditList(l->Copy(), 0);
    TLEDLWriter w;
    unsigned long n = 0;
    std::free(w.WriteEDL(&t, n, 1));
  }
  delete ds;
  return 0;
}
