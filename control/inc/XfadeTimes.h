// The four crossfade times of the system's edit record (edit, play, punch
// in, punch out; milliseconds) and the edit crossfade as a sample count on
// the audio device's edit grid.
#pragma once

class NPEData;

// The crossfade length in samples of a time at a rate; a time that is not
// 0 never gives 0.
int M_XfadeTime2Count(int milliseconds, int sampleRate);

// The work of the controller's NPEXfadeTime and DoXfadeTime on the record,
// at the controller's per-channel rate. EditXfadeTimes first sends the four
// times on over the machine link, then sets them under a link block and
// gives the engine the play and punch times. No range check: the dialogs
// limit the times and the record's readers clamp them.
void NPEXfadeTime(NPEData* record, int edit, int play, int punch, int donePunch, int sampleRate);
int EditXfadeTimes(NPEData* record, int edit, int play, int punch, int donePunch, int sampleRate);
