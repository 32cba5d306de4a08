// What more than one of the controller's sources share: the panel's lamps,
// the engine's volumes, a few lamp codes and counts, the edit engine's
// sample numbers. Internal to the control library.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/SampleText.h"
#include "rembus/Display.h"

static inline void Light(unsigned code, int on) {
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(code, on);
}

static inline bool Positional(int code) { return code == 1 || code == 2 || code == 8; }

static inline ::Prefs* CurrentPrefs() {
  return theController != nullptr ? theController->Prefs() : nullptr;
}

static inline int PrefsFlag(int (::Prefs::*flag)() const) {
  ::Prefs* p = CurrentPrefs();
  return p != nullptr ? (p->*flag)() : 0;
}

static inline FileVolume* EngineVolume(int index) {
  return theQD6 != nullptr ? theQD6->Volume(index) : nullptr;
}

// A setting outside [least, most] is refused with an error, before the link
// or anything else hears of it.
static inline bool InRange(long value, long least, long most, char const* what) {
  if (value >= least && value <= most) return true;
  RTXDebug::Error("%s %ld out of range", what, value);
  return false;
}

// printf into a string (at most 1023 characters).
static inline std::string Format(char const* format, ...) __attribute__((format(printf, 1, 2)));
static inline std::string Format(char const* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The edit engine's sources report a failed assertion under one module
// name, with the line.
constexpr char kEditSource[] = "control/contnpe";
static inline void EditCheck(bool ok, char const* what, int line) {
  if (!ok) AssertFailedLine(what, kEditSource, line, 0);
}

// So do the crossfade renderer's.
constexpr char kFadeSource[] = "control/ctlfade";
static inline void FadeCheck(bool ok, char const* what, int line) {
  if (!ok) AssertFailedLine(what, kFadeSource, line, 0);
}

// Time zero as a sample number.
constexpr long long kZero = SampleNumber::kBias;
// The edit engine's sources write positions and lengths as plain counts.
static inline SampleNumber Sn(long long v) { return SampleNumber(v); }
constexpr int kVolumes = 10;
constexpr int kProjects = 999;
constexpr unsigned long kForever = 0xFFFFFFFF;
constexpr unsigned kMarkRefLamp = 88;
constexpr unsigned kVariSpeedLamp = 68;
constexpr unsigned kExtSyncLamp = 98;
constexpr unsigned kChaseLamp = 94;
