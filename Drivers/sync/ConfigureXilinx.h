// Serial configuration of a Xilinx FPGA behind two card registers: a read
// port showing INIT and DONE and a write port taking the stream, with
// optional PROG control. One object serves one configuration.
//
// Image file: 16-bit little-endian words; word 0 is the count N of the words
// that follow, and the file holds exactly N + 1 words. Words 2 and 3 carry
// the stream's 24-bit length field.
#pragma once

class ConfigureXilinx {
 public:
  explicit ConfigureXilinx(int handle);
  virtual ~ConfigureXilinx();

  // 0 configured; 1 on any refusal or chip error; a load status (3, 18, 23) as is.
  int ProgramXilinx(char const* file, unsigned readPort, unsigned writePort);
  int ProgramXilinx(char const* file, unsigned readPort, unsigned writePort, unsigned resetPort,
                    unsigned setPort);
  int ProgramXilinx(char const* file, unsigned readPort, unsigned writePort, int delay, int reverse,
                    int dump, int fixLength, int initMask, int doneMask);
  int ProgramXilinx(char const* file, unsigned readPort, unsigned writePort, int delay, int reverse,
                    int dump, int fixLength, int initMask, int doneMask, unsigned resetPort,
                    int resetBit, int writeToReset, unsigned setPort, int setBit, int writeToSet);

  int InPort(unsigned port);
  int OutPort(unsigned port, unsigned char value);
  int ReadInit() { return InPort(readPort) & initMask; }
  int ReadDone() { return InPort(readPort) & doneMask; }

  int ResetChip();
  void FillBytes();
  int DownloadByte(unsigned char b);
  int ProgramChip(unsigned short* image, unsigned long words);
  int GoConfigure();

  int Result() const { return result; }

 private:
  // What every way of programming sets before configuring.
  void KeepSettings(char const* file, unsigned rp, unsigned wp, int delay, int rev, int dmp,
                    int fix, int init, int done);

  int byteDelay = 0;
  int reverseBits = 1;
  int dump = 0;
  int fixLength = 1;
  int reset = 0;
  int writeToResetProg = 1;
  int writeToSetProg = 0;
  unsigned readPort = 0;
  unsigned writePort = 0;
  unsigned resetProgPort = 0;
  unsigned setProgPort = 0;
  int initMask = 1;
  int doneMask = 2;
  int resetProgBitValue = 0;
  int setProgBitValue = 0;
  int result = 0;
  char const* fileName = nullptr;
  int handle;
};
