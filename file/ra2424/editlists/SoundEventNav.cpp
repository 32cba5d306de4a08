// Questions an edit list answers about its timeline without changing it:
// where sound ends and starts, where cues are; reading the timeline, a
// shortened preview, and a debugging print.
#include <cassert>
#include <cstdio>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"

// Walks the chain of events from head or tail, building each position from mStartTime or the end
// time and the event lengths; silence is passed over as sound but still counted. The four searches
// return false and leave their output untouched when they find nothing. Reading fills whatever
// lies outside the list with silence, and the preview is built as a new list. The end of sound is
// found here by stepping back over trailing silence, then adding the part of the last fade-out
// that runs on: a ramp of 100 with offset 30 adds 70, one of 30 with offset 100 adds nothing.
SampleIndex SoundEventList::GetSoundEndTime() {
  SampleIndex end = GetEndTime();
  SoundEvent* e = TailEvent();
  while (e && e->IsSilence()) {
    end -= e->GetNumSamples();
    e = e->GetPrevEvent();
  }
  if (!e) return mStartTime;
  long long const tail = static_cast<long long>(e->GetRampDown()) - e->GetRDTrapOffset();
  return tail > 0 ? end + tail : end;
}

bool SoundEventList::GetNextStartOfSound(SampleIndex t, SampleIndex& out) {
  SoundEvent* first = HeadEvent();
  if (!first || t >= GetEndTime()) return false;
  SampleIndex const c = first->GetEventStart(mStartTime);
  if (t < c) {
    if (!first->IsSilence()) {
      out = c;
      return true;
    }
    t = c;
  }
  SampleIndex pos = mStartTime;
  for (SoundEvent* e = first; e; pos += e->GetNumSamples(), e = e->GetNextEvent()) {
    if (e->IsSilence()) continue;
    SampleIndex const s = e->GetEventStart(pos);
    // A start exactly at t does not count, so feeding each result back in as t moves forward
    // instead of repeating.
    if (s <= t) continue;
    out = s;
    // A later event whose fade-in reaches back past this one's start.
    SampleIndex at = pos + e->GetNumSamples();
    SoundEvent* n = e->GetNextEvent();
    while (n && n->IsSilence()) {
      at += n->GetNumSamples();
      n = n->GetNextEvent();
    }
    if (n) {
      SampleIndex const w = n->GetEventStart(at);
      // With t 100 and this event starting at 500, a following event placed at 600 whose fade-in
      // begins at 450 is the nearer start, so the result is 450.
      if (t < w && w < s) out = w;
    }
    return true;
  }
  return false;
}

bool SoundEventList::GetPrevStartOfSound(SampleIndex t, SampleIndex& out) {
  if (!HeadEvent() || mStartTime >= t) return false;
  if (t > GetEndTime()) t = GetEndTime();
  SampleIndex pos = GetEndTime();
  for (SoundEvent* e = TailEvent(); e; e = e->GetPrevEvent()) {
    // The position is the event's end until its length is taken off, so this must come before
    // GetEventStart.
    pos -= e->GetNumSamples();
    if (e->IsSilence()) continue;
    SampleIndex const s = e->GetEventStart(pos);
    if (s >= t) continue;
    out = s;
    SampleIndex at = pos;
    SoundEvent* q = e->GetPrevEvent();
    while (q && q->IsSilence()) {
      at -= q->GetNumSamples();
      q = q->GetPrevEvent();
    }
    if (q) {
      at -= q->GetNumSamples();
      SampleIndex const w = q->GetEventStart(at);
      // Fades can make the earlier event start later than this one: with t 500, this start at 300
      // and the earlier event's at 400, the result is 400, the one closest before t.
      if (s < w && w < t) out = w;
    }
    return true;
  }
  return false;
}

bool SoundEventList::GetNextCue(SampleIndex t, SampleIndex& out) {
  SoundEvent* first = HeadEvent();
  if (!first || t >= GetEndTime()) return false;
  if (t < mStartTime) {
    // A cue on the first event is found only from a t before the list. Once t is raised to
    // mStartTime, the strict test in the loop leaves the head out.
    if (first->IsCue()) {
      out = mStartTime;
      return true;
    }
    t = mStartTime;
  }
  SampleIndex pos = mStartTime;
  for (SoundEvent* e = first; e; pos += e->GetNumSamples(), e = e->GetNextEvent()) {
    SoundEvent* prev = e->GetPrevEvent();
    // Adjacent cue events count as one cue, reported at the first of them: cues at 100 and 200 in
    // a row give only 100.
    if (pos > t && e->IsCue() && (!prev || !prev->IsCue())) {
      out = pos;
      return true;
    }
  }
  return false;
}

bool SoundEventList::GetPrevCue(SampleIndex t, SampleIndex& out) {
  if (!HeadEvent() || mStartTime >= t) return false;
  if (t > GetEndTime()) t = GetEndTime();
  SampleIndex pos = GetEndTime();
  for (SoundEvent* e = TailEvent(); e; e = e->GetPrevEvent()) {
    pos -= e->GetNumSamples();
    SoundEvent* prev = e->GetPrevEvent();
    // Inside a run of cues the previous event is a cue too, so the walk carries on back to the
    // start of the run.
    if (pos < t && e->IsCue() && (!prev || !prev->IsCue())) {
      out = pos;
      return true;
    }
  }
  return false;
}

int SoundEventList::GetSamples(void* buffer, SampleIndex t, unsigned long n) {
  auto* out = static_cast<unsigned char*>(buffer);
  int status = 0;
  unsigned long const silenceBytes =
      SoundDataCreator::NewSilenceSoundData(kSample16Bit)->GetSampleSize();
  if (t < mStartTime) {
    // The part of the request before the list: with mStartTime 1000, t 900 and n 300, k is 100,
    // and the other 200 samples are read from 1000 on.
    unsigned long const k = mStartTime - t < static_cast<SampleIndex>(n)
                                ? static_cast<unsigned long>(mStartTime - t)
                                : n;
    SilenceEvent gap(k);
    status |= gap.GetSamples(out, 0, k);
    out += k * silenceBytes;
    t += k;
    n -= k;
  }
  if (n == 0) return status;
  assert(t >= mStartTime && "absTime >= mStartTime");
  SampleIndex off = 0;
  for (SoundEvent* e = FindEvent(t, off); e && n > 0; e = e->GetNextEvent()) {
    long long const inEvent = static_cast<long long>(e->GetNumSamples()) - off;
    unsigned long const m =
        inEvent < static_cast<long long>(n) ? static_cast<unsigned long>(inEvent) : n;
    status |= e->GetSamples(out, off, m);
    // The step follows each event's own sample size, so the buffer must have room for the widest
    // format met.
    out += m * e->GetEventSoundData()->GetSampleSize();
    // Only the first event is entered part way; later ones are read from their beginning.
    off = 0;
    n -= m;
  }
  // Past the last event the rest becomes silence, so a request reaching beyond the end still
  // covers n samples.
  if (n > 0) {
    SilenceEvent rest(n);
    status |= rest.GetSamples(out, 0, n);
  }
  return status ? 1 : 0;
}

SoundEventList* SoundEventList::CreateSynopsizedList(SampleLength chunkLength,
                                                     SampleLength extractLength,
                                                     SampleLength silenceLength,
                                                     SampleLength targetLength,
                                                     unsigned char reverse) {
  assert(extractLength + silenceLength < chunkLength &&
         "(extractLength + silenceLength) < chunkLength");
  SampleLength const total = GetNumSamples();
  // Each chunk shrinks to one silence plus one extract: chunk 1000, extract 200 and silence 50
  // give a ratio of 4, so a target of 40000 asks for 10000 samples below.
  float const ratio =
      static_cast<float>(chunkLength) / static_cast<float>(extractLength + silenceLength);
  SoundEventList* out = AllocateNewList();
  out->SetStartTime(mStartTime);
  auto take = [&](SampleIndex pos) {
    out->AppendSilence(silenceLength);
    out->AppendList(CopyRange(pos, extractLength));
  };
  // Chunks are counted from the list's start: extracts are copied at
  // timeline positions.
  SampleIndex const first = mStartTime;
  SampleIndex const end = mStartTime + total;
  if (!reverse) {
    // Only whole chunks are used: 3500 samples in chunks of 1000 give extracts at offsets 0, 1000
    // and 2000, and the last 500 add nothing.
    for (SampleIndex pos = first; pos + chunkLength <= end; pos += chunkLength) take(pos);
  } else {
    for (SampleIndex pos = end; pos - chunkLength >= first; pos -= chunkLength) take(pos);
  }
  SampleLength const r = static_cast<SampleLength>(static_cast<float>(targetLength) / ratio);
  SampleLength missing = r - out->GetNumSamples();
  // A short result is padded, at the tail when forward and at the head when reversed; a result
  // already longer is not cut.
  if (missing > 0) {
    if (!reverse) {
      out->AppendSilence(missing);
    } else {
      while (missing > 0) {
        // These silence events are built one by one, so each is held to kMaxChunk. Their order is
        // of no matter, all being silence.
        SampleLength const k = missing > SampleLength{SoundEvent::kMaxChunk}
                                   ? SampleLength{SoundEvent::kMaxChunk}
                                   : missing;
        out->PutHead(new SilenceEvent(static_cast<unsigned long>(k)));
        missing -= k;
      }
    }
  }
  return out;
}

void SoundEventList::PrintEventList() {
  SampleIndex pos = mStartTime;
  for (SoundEvent* e = HeadEvent(); e; pos += e->GetNumSamples(), e = e->GetNextEvent()) {
    std::printf("Event at time %d,  Crate Time = %d\n", static_cast<int>(pos),
                static_cast<int>(pos / 16));
    e->PrintEvent();
    std::printf("\n");
  }
  std::printf("==================================================\n");
}
