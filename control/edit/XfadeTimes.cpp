// The four crossfade times of the system's edit record (edit, play, punch in, punch out.
#include "XfadeTimes.h"

#include <cstdint>

#include "Drivers/audio/Audio.h"
#include "EditGrid.h"
#include "engine/QD6.h"
#include "iface/MorvuLink.h"
#include "model/NPEData.h"

using editgrid::EditBoundary;

// Turns crossfade times from milliseconds into samples and spreads them to the link, the record
// and the engine. The count is half the time, put on the edit grid and doubled, so it is even: 10
// ms at 48000 gives a half of 240 before the grid. EditXfadeTimes sends to the link first, then
// lets NPEXfadeTime fill the record, from which the engine's values are read back.
int M_XfadeTime2Count(int milliseconds, int sampleRate) {
  // 32-bit as the recorder computes it: 9999 ms at 192 kHz still fits.
  int32_t const half = static_cast<int32_t>(static_cast<int64_t>(milliseconds) * sampleRate / 2000);
  long long x = EditBoundary(static_cast<uint32_t>(half), 0);
  uint32_t count = static_cast<uint32_t>(2 * x);
  // A short nonzero time can come out as 0 on the grid, so the boundary is taken again from 1; 0
  // ms keeps its count of 0.
  if (milliseconds != 0 && count == 0) {
    x = EditBoundary(1, 1);
    count = static_cast<uint32_t>(2 * x);
  }
  return static_cast<int>(count);
}

void NPEXfadeTime(NPEData* record, int edit, int play, int punch, int donePunch, int sampleRate) {
  record->EditXfadeTime(edit);
  record->PlayXfadeTime(play);
  record->PunchXfadeTime(punch);
  record->DonePunchXfadeTime(donePunch);
  // Only the edit time also gets a sample count, which holds for this sampleRate alone.
  record->EditXfadeCount(M_XfadeTime2Count(edit, sampleRate));
}

int EditXfadeTimes(NPEData* record, int edit, int play, int punch, int donePunch, int sampleRate) {
  if (theMorvuLink != nullptr) {
    theMorvuLink->SetParameter(4, static_cast<unsigned long>(edit), 0, nullptr);
    theMorvuLink->SetParameter(5, static_cast<unsigned long>(play), 0, nullptr);
    theMorvuLink->SetParameter(6, static_cast<unsigned long>(punch), 0, nullptr);
    theMorvuLink->SetParameter(7, static_cast<unsigned long>(donePunch), 0, nullptr);
  }
  MorvuLinkBlock const block;
  NPEXfadeTime(record, edit, play, punch, donePunch, sampleRate);
  if (theQD6 != nullptr)
    theQD6->SetXfadeTime(static_cast<unsigned long>(record->PlayXfadeTime()),
                         static_cast<unsigned long>(record->PunchXfadeTime()),
                         static_cast<unsigned long>(record->DonePunchXfadeTime()));
  return 0;
}
