// The time-entry screen of the edit wizards: while a time is entered the
// transport keys, jog, shuttle, scrub and the strip keep working, the field
// follows the position, and PLUS, MINUS and RECALL LOC open screens that
// move it. Leaving the screen stops a transport it set moving.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/SMPTEDialog.h"

class SMPTETransportDialog : public SMPTEDialog {
 public:
  SMPTETransportDialog(char const* title, char const* recallTitle, int popLevels,
                       unsigned cancelCode1, unsigned cancelCode2, int timeRow);
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  int Strip(unsigned event, unsigned position) override;
  int Cancel() override;
  int IsJogWheelActive() const override { return 1; }
  void SetSMPTE(SampleNumber time) override;

  void ResetTransport();
  void CueTransport();
  int Active() const { return active; }

  // Fade type 0 middle, 1 pre, other post. 1 when in, out and fade make an
  // edit range; else a message on the current dialog (closing it and its
  // parents as well when complete is set) and 0.
  static int IsValidEdit(SampleNumber in, SampleNumber out, SampleNumber fade, int fadeType,
                         int complete);

 private:
  void Blink();

  int32_t active = 0;
  int32_t cued = 0;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
  char const* recallTitle;
};
