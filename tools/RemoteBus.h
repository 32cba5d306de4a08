// The tools' driver of the KP-4 remote, for when the recorder is not
// running: opens the remote's serial port, writes its LCD, polls it for its
// key packet, checks the packet and turns key changes into characters. No
// thread of its own: the tools' user-interface thread calls it in a loop.
#pragma once

#include <cstddef>
#include <cstdint>

void RB_Init();
// Each line padded with spaces or cut to 16 characters.
void RB_ShowMessage(const char* line1, const char* line2);
// A character ('\n' ENTER, '\\', '<') or 0.
char RB_GetKeypress();
void RB_Quit();

// The parts the two calls above are made of, and the frames neither tool
// sends.
void GetReply();
char KeyPressed();
void SendLED(unsigned char header, const unsigned char* data, int length);
void SendLCD(unsigned char header, const char* text);
void RembusSend(unsigned char byte);
int RembusReceive(unsigned char* buffer, int length);
void InitDisplay();

// What the driver knows of the remote (tests and diagnostics).
struct RB_State {
  int expectedLength;  // 50 until a remote was found, then its reply length
  int lampLength;      // 50, then 9 (KP-4) or 17 (KP-4II)
  const char* lcd;     // the 32 characters last shown
  long unsent;         // bytes that could not be written since RB_Init
};
RB_State RB_GetState();
