// Which audio interfaces can run at the current rate and mode, and the
// digital-format, routing, level and digital-I/O settings passed on to the
// synchroniser and the audio board.
#include "ChannelMask.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "engine/QD6.h"
#include "engine/EngineShared.h"

namespace {

// Set whenever the analog I/O was muted through the board; monitor muting
// sets it too.
int analogIOMuted = 1;
// The digital-input enables of the last routing.
int lastDigitalEnables = 0;

using LMask = ChannelMaskTemplate<LogicalChannelMaskType>;
using PMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

// The factor is at least 1, because ConfigureIO divides the song rate by it.
int Sdq() {
  int const f = QD6::ioHooks.sdqFactor != nullptr ? QD6::ioHooks.sdqFactor() : 1;
  return f > 0 ? f : 1;
}

// Switches the board without touching analogIOMuted; callers set that flag themselves.
void MuteAnalog(int on) {
  if (theAudio != nullptr) theAudio->MuteAnalogIO(on);
}

}  // namespace

int QD6::AnalogIOMuted() { return analogIOMuted; }
// Records the state without switching the board. A nonzero value makes the next ConfigureIO that
// finds the analog I/O usable send the reset pulse.
void QD6::AnalogIOMuted(int on) { analogIOMuted = on; }

// Analog and digital are judged differently. Analog must reach the full song rate on inputs and
// outputs and needs factor 1, while a digital interface has to reach the song rate divided by the
// factor. At 96000 with factor 2, an interface limited to 48000 passes, but analog is refused
// whatever its maximum.
int QD6::ConfigureIO() {
  Audio* const a = theAudio;
  unsigned long const rate = SongRate();
  int const sdq = Sdq();
  int const installed = a != nullptr && a->InstalledAnalogBits() > 0 ? 1 : 0;
  int const rateOK =
      a != nullptr && rate <= static_cast<unsigned long>(a->InstalledMaxSampleRateAnalogIn()) &&
              rate <= static_cast<unsigned long>(a->InstalledMaxSampleRateAnalogOut())
          ? 1
          : 0;
  int const modeOK = sdq == 1 ? 1 : 0;
  analogIOUsable = installed && rateOK && modeOK ? 1 : 0;
  Printf("***ConfigureIO Analog: installed = %d, rateOK = %d, modeOK = %d", installed, rateOK,
         modeOK);
  // Until start-up is complete the analog I/O stays muted even if usable; without the hook it
  // counts as complete.
  bool const started = ioHooks.startupComplete != nullptr ? ioHooks.startupComplete() != 0 : true;
  if (analogIOUsable != 0 && started) {
    MuteAnalog(0);
    // The pulse is sent on leaving the muted state, so configuring again while already running
    // does not interrupt the converters. The flag starts at 1, so the first usable configuration
    // sends it.
    if (analogIOMuted != 0) {
      // A reset pulse for the converters.
      Printf("***Reset Analog I/O");
      Audio::Settle(100000);
      MuteAnalog(1);
      Audio::Settle(100000);
      MuteAnalog(0);
    }
    analogIOMuted = 0;
  } else {
    MuteAnalog(1);
    analogIOMuted = 1;
  }

  // Member pointers let one loop test every digital interface. Each line must take exactly two
  // integers, installed and rateOK, because it is used as the format string.
  struct Interface {
    char const* line;
    int (Audio::*channels)();
    int (Audio::*maxRate)();
  } const interfaces[] = {
      {"***ConfigureIO AES:    installed = %d, rateOK = %d", &Audio::InstalledAESChannels,
       &Audio::InstalledMaxSampleRateAES},
      {"***ConfigureIO TDIF:   installed = %d, rateOK = %d", &Audio::InstalledTDIFChannels,
       &Audio::InstalledMaxSampleRateTDIF},
      {"***ConfigureIO ADAT:   installed = %d, rateOK = %d", &Audio::InstalledADATChannels,
       &Audio::InstalledMaxSampleRateADAT},
      {"***ConfigureIO MADI:   installed = %d, rateOK = %d", &Audio::InstalledMADIChannels,
       &Audio::InstalledMaxSampleRateMADI},
  };
  bool anyDigital = false;
  for (Interface const& i : interfaces) {
    int const in = a != nullptr && (a->*i.channels)() > 0 ? 1 : 0;
    int const ok = a != nullptr && static_cast<unsigned long>((a->*i.maxRate)()) >=
                                       rate / static_cast<unsigned long>(sdq)
                       ? 1
                       : 0;
    Printf(i.line, in, ok);
    if (in != 0 && ok != 0) anyDigital = true;
  }
  // One usable interface of either kind is enough to suppress the message.
  if (analogIOUsable == 0 && !anyDigital && QD6_FakeFlag == 0 && ioHooks.message != nullptr)
    ioHooks.message("NO ANALOG OR DIG", "I/O AT THIS CFG");
  return 0;
}

int QD6::SetDigitalFormat(int format) {
  Printf("SetDigitalFormat = %02xh", format);
  digitalFormat = format;
  // Bit 0 goes to the synchroniser as the digital format and the bits from 2 upward as the
  // multitrack input format; bit 1 reaches neither. A format of 0x0D is passed on as 1 and 0x0C.
  if (theSynchronizer != nullptr) {
    theSynchronizer->SetDigitalFormat(format & 1);
    theSynchronizer->SetMultiTrackDigitalInFormat(format & ~3);
  }
  if (theAudio != nullptr)
    theAudio->EightBusMode(ioHooks.eightBusMode != nullptr ? ioHooks.eightBusMode() : 0);
  return 0;
}

// Unlike SetDigitalFormat, passes the value on unmasked and leaves digitalFormat as it was.
int QD6::SetMultiTrackDigitalInFormat(int format) {
  Printf("SetMultitrackDigitalInFormat = 0x%02x", format);
  if (theSynchronizer != nullptr) theSynchronizer->SetMultiTrackDigitalInFormat(format);
  return 0;
}

// Works in three stages: the preferred digital-input tracks are handed over, then widened from
// logical to physical channels, and last the AES tracks are set. The result is 0 even without a
// synchroniser.
int QD6::SetDigitalRouting(int enables) {
  digitalRouting = enables;
  LMask const wanted =
      ioHooks.digitalInAllTracks != nullptr && ioHooks.digitalInAllTracks() != 0
          ? (ioHooks.validAudioTracks != nullptr ? ioHooks.validAudioTracks() : LMask())
          : (ioHooks.digitalInTracksPref != nullptr ? ioHooks.digitalInTracksPref() : LMask());
  if (theSynchronizer != nullptr) theSynchronizer->SetDigitalInTracksPref(wanted);
  // Tracks become active when at least one of bits 2 to 5 is set; the AES bit 0x02 alone leaves
  // the mask empty. The preference is read back from the synchroniser, so its own copy decides.
  LMask const active = (enables & 0x3C) != 0 && theSynchronizer != nullptr
                           ? theSynchronizer->GetDigitalInTracksPref()
                           : LMask();
  Printf("SetDigitalRouting = %02x (Tracks = %06lx %06lx)", enables, active.Mask(0),
         active.Mask(1));
  int const sdq = Sdq();
  // Each logical track covers a run of physical channels. With factor 2, logical track 5 sets
  // channels 10 and 11; with factor 4 it sets 20 to 23. Other factors map one to one.
  int const logical = sdq == 2 ? 24 : sdq == 4 ? 12 : BaseChannelMask::kTracks;
  int const per = sdq == 2 || sdq == 4 ? sdq : 1;
  PMask physical;
  for (int t = 0; t < logical; ++t)
    if (active.Track(t) != 0)
      for (int c = 0; c < per; ++c) physical.SetTrack(t * per + c);
  if (theSynchronizer != nullptr) theSynchronizer->SetDigitalTracks(physical);
  // Bit 0x08 is tested in the previous routing as well, so switching it off resynchronises too.
  // That is why lastDigitalEnables is updated after this test.
  if (((enables & 0x08) != 0 || (lastDigitalEnables & 0x08) != 0) &&
      ioHooks.tdifRephase != nullptr && ioHooks.tdifRephase() != 0) {
    RTXTask::Sleep(29);
    if (ioHooks.syncReset != nullptr) ioHooks.syncReset();
  }
  lastDigitalEnables = enables;
  // A track of -1 means none, and it remains so for entries the hook does not fill in.
  int aes[4] = {-1, -1, -1, -1};
  if (ioHooks.aesTracks != nullptr) ioHooks.aesTracks(&aes[0], &aes[1], &aes[2], &aes[3]);
  int const tracks =
      ioHooks.numLogicalTracks != nullptr ? ioHooks.numLogicalTracks() : BaseChannelMask::kTracks;
  // Tracks past the logical count are dropped: with 24 logical tracks, 23 stays and 24 becomes -1.
  for (int& t : aes)
    if (t >= tracks) t = -1;
  if (theSynchronizer != nullptr)
    theSynchronizer->SetAESTracks(aes[0], aes[1], aes[2], aes[3], enables & 0x02);
  return 0;
}

// The levels are kept in the engine even when there is no audio board to receive them.
int QD6::SetAnalogLevels(int input, int output) {
  Printf("SetAnalogLevels: %+d %+d", input, output);
  analogIn = input;
  analogOut = output;
  if (theAudio != nullptr) {
    theAudio->SetAnalogInputLevel(input);
    theAudio->SetAnalogOutputLevel(output);
  }
  return 0;
}

// With unmute zero the flag stays set, so the next ConfigureIO that finds the analog I/O usable
// sends the reset pulse before running it.
int QD6::ResetConverters(int unmute) {
  MuteAnalog(1);
  analogIOMuted = 1;
  if (unmute != 0) {
    MuteAnalog(0);
    analogIOMuted = 0;
  }
  return 0;
}

int QD6::SetDigitalIOPrefs(int emphasis, int tdifPoint1, int tdifPoint2, int tdifGroup1,
                           int tdifGroup2, int tdifRephase1, int tdifRephase2, int tdifClock,
                           int aesSyncPair, int aesStatusPair, AdatParameters* adat,
                           AdatParameters* adat48, int madiLegacy96, int madiInterlace,
                           int madiOptical) {
  Synchronize* const s = theSynchronizer;
  // The engine keeps no copy of these settings, so a call made before the synchroniser exists has
  // no effect and must be repeated later.
  if (s == nullptr) return 0;
  s->SetDigitalOutEmphasis(emphasis);
  s->SetTDIFSamplePoint(tdifPoint1, tdifPoint2);
  s->SetTDIFTrackGroup(tdifGroup1, tdifGroup2);
  s->SetTDIFRephaseFlag(tdifRephase1, tdifRephase2);
  s->SetTDIFClockSource(tdifClock);
  s->SetAESMultiSyncChannelPair(aesSyncPair);
  s->SetAESMultiStatusChannelPair(aesStatusPair);
  s->SetAdatParameters(adat, adat48);
  s->SetMADILegacy96kHzFlag(madiLegacy96);
  s->SetMADIInterlaceChannels(madiInterlace);
  s->SetMADIOpticalIO(madiOptical);
  return 0;
}

int QD6::SetAdatParameters(AdatParameters const* params, AdatParameters const* params48) {
  if (theSynchronizer != nullptr)
    theSynchronizer->SetAdatParameters(const_cast<AdatParameters*>(params),
                                       const_cast<AdatParameters*>(params48));
  return 0;
}
