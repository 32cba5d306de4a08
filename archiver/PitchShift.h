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
// frames joined where they match), then read back at its speed; the result
// has the input's length.
std::vector<double> PitchShift(std::vector<double> const& input, double ratio, int window);

// Shifts the 16- or 24-bit PCM data of a RIFF WAVE file in place; 0, or a
// program-wide status code when the file cannot be read or written.
int PitchShiftWaveFile(std::string const& hostPath, int hundredthsOfCent);

}  // namespace archiver
