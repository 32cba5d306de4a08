// The pitch correction of an exported file: the samples of its data chunk
// moved in pitch by a number of hundredths of a cent while their length and
// time stay, so the file's header (and a bext time reference) remains true.
#pragma once

#include <string>
#include <vector>

namespace archiver {

// The frequency ratio of a change in hundredths of a cent.
double PitchRatio(int hundredthsOfCent);

// One channel shifted by the ratio: stretched in time by it (overlapping
// frames joined where they match), then resampled back to the input's
// length by the rate converter of that type (a libsamplerate converter).
std::vector<float> PitchShift(std::vector<float> const& input, double ratio, int window,
                              int converter);

// Shifts the PCM data of a sound file in place, its header and other
// chunks untouched; 0, or a program-wide status code when the file cannot
// be read or written.
int PitchShiftWaveFile(std::string const& hostPath, int hundredthsOfCent, int converter);

}  // namespace archiver
