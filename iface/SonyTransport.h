// What the rest of the machine asks of the 9-pin machine control. The 9-pin
// transport task installs itself as theSonyTransport; without it nothing is
// overridden and no shuttle speed is offered.
#pragma once

#include <atomic>
#include <cstdint>

class SonyTransport {
 public:
  SonyTransport() = default;
  virtual ~SonyTransport() = default;
  SonyTransport(SonyTransport const&) = delete;
  SonyTransport& operator=(SonyTransport const&) = delete;

  // The operator has taken the transport back from the 9-pin controller.
  int Override() const { return override; }
  void Override(int on) { override = on; }
  // The shuttle speed that the 9-pin controller asks for this tick, -1 none.
  virtual int TickShuttleSpeed() { return -1; }
  virtual void ResetShuttleSpeed() {}
  virtual int SlipSpeed() const { return 0; }

 private:
  // Set by the 9-pin line's thread, read by the controller's display.
  std::atomic<int32_t> override{0};
};

// Null while there is no 9-pin transport.
extern SonyTransport* theSonyTransport;
// Non-zero while an action comes from the 9-pin machine control.
extern std::atomic<int32_t> SONY_CalledFromMachCtrl;
// The last transport state reported to the 9-pin controller.
extern std::atomic<int32_t> SONY_LastState;

// Whether the 9-pin transceiver exists and is switched on. The transceiver
// installs the answer when it is made; until then the 9-pin control is off.
bool SonyTransceiverEnabled();
void SonyInstallTransceiverEnabled(bool (*enabled)());
// Switches the transceiver on or off (nothing without one), as the
// preferences say when they are recalled.
void SonyTransceiverEnable(int on);
void SonyInstallTransceiverEnable(void (*enable)(int));

// Raises SONY_CalledFromMachCtrl for the length of a scope.
class SonyMachCtrlScope {
 public:
  explicit SonyMachCtrlScope(bool active) : active(active) {
    if (active) SONY_CalledFromMachCtrl.fetch_add(1, std::memory_order_relaxed);
  }
  ~SonyMachCtrlScope() {
    if (active) SONY_CalledFromMachCtrl.fetch_sub(1, std::memory_order_relaxed);
  }
  SonyMachCtrlScope(SonyMachCtrlScope const&) = delete;
  SonyMachCtrlScope& operator=(SonyMachCtrlScope const&) = delete;

 private:
  bool active;
};
