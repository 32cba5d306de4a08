// The sync processor card's UART classes, as the port layer sees them: it
// initialises and shuts them down with itself. The card's driver installs
// their factories for port numbers 4 to 7 when a card is present.
//
// RTX16550Port programs the quad 16550 register by register through the card
// driver (SPC); RTXBufferedPort leaves the UART to the driver and moves bytes
// with its buffered calls (HN5). Both keep their data rings in the driver.
#pragma once

#include <cstdint>

#include "RTXCommPort.h"

// RTX16550Port::Init and RTXBufferedPort::Init; installs no factory.
void RTXUART_Init();
// Nothing to undo.
void RTXUART_Quit();

// Whether RTXUART_Init has run.
bool RTXUART_Initialised();

// What both card models share: the rings and the flow word live in the
// card's driver, reached by port number (ring 0 receive, ring 1 transmit).
class RTXCardPort : public RTXCommPort {
 public:
  using RTXCommPort::RTXCommPort;

  int ReceiverIsFull() override;
  int ReceiverIsEmpty() override;
  int ReceiverNotEmpty() override;
  int ReceiverIsPaused() override;
  int ReceiverIsResumed() override;
  int TransmitterIsFull() override;
  int TransmitterIsEmpty() override;
  int TransmitterNotEmpty() override;
  int TransmitterIsPaused() override;
  int TransmitterIsResumed() override;
  int PortReset() override;
  int ReceiverAdd(unsigned short entry) override;
  unsigned short ReceiverGet() override;
  int TransmitterAdd(unsigned short entry) override;
  unsigned short TransmitterGet() override;
  int Xflow(unsigned short flow) override;
  unsigned short Xflow() override;
  int PortDebug(unsigned short debug) override;
  int TransmitterCantHold(unsigned short count) override;
};

class RTX16550Port : public RTXCardPort {
 public:
  RTX16550Port(PortNumType port, int fast);

  static void Init();
  static RTXCommPort* New16550(PortNumType port);
  static RTXCommPort* New16550Fast(PortNumType port);

  static int32_t initFlag;
  static uint32_t const dataBitsTable[4];
  static uint32_t const stopBitsTable[2];
  static uint32_t const parityTable[3];
  // Divisors by baud-rate setting: 1.8432 MHz and 8 MHz UART clocks.
  static uint32_t const slowBaudRateTable[20];
  static uint32_t const fastBaudRateTable[20];

  int SmartEnableXmit() override;
  int EnableXmit() override;
  int IsXmitEmpty() override;
  int EnableRTS() override;
  int DisableRTS() override;
  int DisableInts() override;
  int ResetUart() override { return 0; }
  int Reconfigure() override;
  int SendBreak(int micros) override;
  int DebugRegs() override;
  int Test() override;

  using RTXCommPort::Test;

  int MaxFifo(unsigned short depth);
  void BounceThre();
  int FastClock() const { return fastClock; }

  void Outp(int reg, int value);
  int Inp(int reg);

 private:
  int32_t fastClock;
};

class RTXBufferedPort : public RTXCardPort {
 public:
  explicit RTXBufferedPort(PortNumType port);

  static void Init();
  static RTXCommPort* NewBuffered(PortNumType port);
  static int32_t initFlag;
  // Bytes one buffered send moves; more of the same call are not sent.
  static constexpr int kMaxSend = 250;

  int SendData(void const* data, int length, int timeout) override;
  int Receive(int timeout) override;

  int SmartEnableXmit() override { return 0; }
  int EnableXmit() override { return 0; }
  int IsXmitEmpty() override { return 1; }
  int EnableRTS() override { return 0; }
  int DisableRTS() override { return 0; }
  int DisableInts() override { return 0; }
  int ResetUart() override { return 0; }
  int Reconfigure() override { return 0; }
  int SendBreak(int) override { return 0; }
  int DebugRegs() override { return 0; }
  int Test() override { return 0; }

  using RTXCommPort::Test;

  void BounceThre() {}
};
