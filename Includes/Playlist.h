// One play-list entry: a stretch of one cluster, or a run of silence. Three
// words whose bit layout the engine, the storage front end, the DSP board and
// the renderers share; only the low 24 bits of in and out reach the board.
#pragma once

#include "ClusterID.h"

class Playlist {
 public:
  static constexpr unsigned long kFade = 0x800000;
  static constexpr unsigned long kPunchOut = 0x1000000;

  constexpr Playlist() : m_cluster(0), m_in(0), m_out(0) {}
  constexpr Playlist(ClusterID const& cluster, unsigned long in, unsigned long out)
      : m_cluster(cluster), m_in(static_cast<uint32_t>(in)), m_out(static_cast<uint32_t>(out)) {}

  constexpr ClusterID Cluster() const { return m_cluster; }
  constexpr void Cluster(ClusterID const& c) { m_cluster = c; }
  constexpr unsigned long InSample() const { return m_in; }
  constexpr void InSample(unsigned long in) { m_in = static_cast<uint32_t>(in); }
  constexpr unsigned long OutSample() const { return m_out; }
  constexpr void OutSample(unsigned long out) { m_out = static_cast<uint32_t>(out); }

  // The tests answer the bit itself.
  constexpr unsigned long InFade() const { return m_in & kFade; }
  constexpr void InFade(int on) { m_in = on ? (m_in | kFade) : (m_in & ~kFade); }
  constexpr unsigned long OutFade() const { return m_out & kFade; }
  constexpr void OutFade(int on) { m_out = on ? (m_out | kFade) : (m_out & ~kFade); }
  constexpr unsigned long PunchOut() const { return m_out & kPunchOut; }
  constexpr void PunchOut(int on) { m_out = on ? (m_out | kPunchOut) : (m_out & ~kPunchOut); }

  constexpr bool IsSilent() const { return m_cluster.ID() == 0; }
  constexpr void MakeSilent(unsigned long out) {
    m_cluster = ClusterID();
    m_in = 0;
    m_out = static_cast<uint32_t>(out);
  }
  // Raw words: flags set make this no sample count.
  constexpr unsigned long SampleCount() const { return static_cast<uint32_t>(m_out - m_in); }

  // Entries the engine hands a track per batch.
  static constexpr int NumPlaylists() { return 4; }

 private:
  ClusterID m_cluster;
  uint32_t m_in;
  uint32_t m_out;
};

static_assert(sizeof(Playlist) == 12);
