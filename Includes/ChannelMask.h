// 48-track bit masks: two words of 24 tracks each (track n is bit n % 24 of
// word n / 24). The machine's hardware channels and a project's logical tracks
// are two separate track spaces, so their masks are two distinct types whose
// set operations accept only a mask of the same kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class BaseChannelMask {
 public:
  static constexpr int kTracks = 48;
  static constexpr int kTracksPerWord = 24;
  static constexpr uint32_t kWordTracks = 0xFFFFFF;
  static constexpr uint32_t kInvalidWord = 0xFFFFFFFF;

  constexpr BaseChannelMask() : m_mask{0, 0} {}
  constexpr BaseChannelMask(unsigned long word0, unsigned long word1)
      : m_mask{static_cast<uint32_t>(word0), static_cast<uint32_t>(word1)} {}

  // Tracks outside 0..47 are never set: they read 0 and writes are ignored.
  constexpr int Track(int track) const {
    if (!IsTrack(track)) return 0;
    return (m_mask[track / kTracksPerWord] >> (track % kTracksPerWord)) & 1u;
  }
  constexpr void SetTrack(int track) {
    if (IsTrack(track)) m_mask[track / kTracksPerWord] |= 1u << (track % kTracksPerWord);
  }
  constexpr void ClearTrack(int track) {
    if (IsTrack(track)) m_mask[track / kTracksPerWord] &= ~(1u << (track % kTracksPerWord));
  }

  // count bits from the first track, shifted down to bit 0, taken from the
  // first track's word only (a run that would cross into the other word is
  // not completed from it).
  constexpr unsigned long Tracks(int first, int count) const {
    if (!IsTrack(first) || count <= 0) return 0;
    uint32_t const bits = m_mask[first / kTracksPerWord] >> (first % kTracksPerWord);
    return count >= 32 ? bits : bits & ((1u << count) - 1u);
  }

  constexpr void SetAllTracks() { m_mask[0] = m_mask[1] = kWordTracks; }
  constexpr void ClearAllTracks() { m_mask[0] = m_mask[1] = 0; }
  constexpr bool IsZero() const { return m_mask[0] == 0 && m_mask[1] == 0; }

  // Word 0 holds tracks 0-23, word 1 tracks 24-47; other indexes read 0.
  constexpr unsigned long Mask(int word) const {
    return (word == 0 || word == 1) ? m_mask[word] : 0;
  }
  constexpr void Mask(int word, unsigned long value) {
    if (word == 0 || word == 1) m_mask[word] = static_cast<uint32_t>(value);
  }

  // The invalid marker is all ones in both words; only word 0 is tested.
  constexpr bool IsValid() const { return m_mask[0] != kInvalidWord; }
  constexpr void MakeInvalid() { m_mask[0] = m_mask[1] = kInvalidWord; }

 protected:
  static constexpr bool IsTrack(int track) { return track >= 0 && track < kTracks; }

  uint32_t m_mask[2];
};

static_assert(sizeof(BaseChannelMask) == 8);

// Log form of a mask: "%06x %06x", tracks 0 to 23 first. An invalid mask
// prints 8 digits a word, hence the size.
constexpr std::size_t kChannelMaskTextSize = 18;
inline char* FormatChannelMask(char (&out)[kChannelMaskTextSize], BaseChannelMask const& mask) {
  std::snprintf(out, sizeof out, "%06x %06x", static_cast<unsigned>(mask.Mask(0)),
                static_cast<unsigned>(mask.Mask(1)));
  return out;
}

struct PhysicalChannelMaskType {};
struct LogicalChannelMaskType {};

template <class Kind>
class ChannelMaskTemplate : public BaseChannelMask {
 public:
  constexpr ChannelMaskTemplate() {}
  constexpr ChannelMaskTemplate(unsigned long word0, unsigned long word1)
      : BaseChannelMask(word0, word1) {}

  // Every bit is inverted, the 8 bits above each word's tracks included.
  constexpr ChannelMaskTemplate operator~() const {
    return ChannelMaskTemplate(~m_mask[0], ~m_mask[1]);
  }

  constexpr ChannelMaskTemplate operator&(ChannelMaskTemplate const& o) const {
    return ChannelMaskTemplate(m_mask[0] & o.m_mask[0], m_mask[1] & o.m_mask[1]);
  }
  constexpr ChannelMaskTemplate operator|(ChannelMaskTemplate const& o) const {
    return ChannelMaskTemplate(m_mask[0] | o.m_mask[0], m_mask[1] | o.m_mask[1]);
  }
  constexpr ChannelMaskTemplate operator^(ChannelMaskTemplate const& o) const {
    return ChannelMaskTemplate(m_mask[0] ^ o.m_mask[0], m_mask[1] ^ o.m_mask[1]);
  }
  constexpr ChannelMaskTemplate& operator&=(ChannelMaskTemplate const& o) {
    m_mask[0] &= o.m_mask[0];
    m_mask[1] &= o.m_mask[1];
    return *this;
  }
  constexpr ChannelMaskTemplate& operator|=(ChannelMaskTemplate const& o) {
    m_mask[0] |= o.m_mask[0];
    m_mask[1] |= o.m_mask[1];
    return *this;
  }
  constexpr bool operator==(ChannelMaskTemplate const& o) const {
    return m_mask[0] == o.m_mask[0] && m_mask[1] == o.m_mask[1];
  }
  constexpr bool operator!=(ChannelMaskTemplate const& o) const { return !(*this == o); }

  static constexpr ChannelMaskTemplate Zero() { return ChannelMaskTemplate(); }
  static constexpr ChannelMaskTemplate AllTracks() {
    return ChannelMaskTemplate(kWordTracks, kWordTracks);
  }
};
