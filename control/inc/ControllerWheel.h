// What the controller reads of the jog wheel: its count and velocity from
// the remote bus, and whether the top dialog lets the wheel drive the
// transport. The remote bus and the dialog manager stand above the
// controller and install their answers here; without them the wheel rests.
#pragma once

class ControllerWheel {
 public:
  virtual ~ControllerWheel() = default;
  virtual int Count() const { return 0; }
  virtual int Velocity() const { return 0; }
  virtual bool IsJogTransport() const { return false; }
  // The main dialog is at the top of the dialog stack (the machine is idle
  // for the quiet-period save); so it is without a dialog manager.
  virtual bool IsMainDialogOnTop() const { return true; }
  // A wheel speed (-33 to 33) mapped onto [minimum, maximum]; with exact 0
  // the range is first narrowed (to a twentieth, or to -1..1 when small).
  static long WheelLong(long speed, long minimum, long maximum, long exact);

  // The installed wheel, or the resting one; never null. Not owned.
  static ControllerWheel& Get();
  static void Install(ControllerWheel* wheel);
};
