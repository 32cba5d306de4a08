// The sync processor card: timecode reader and generator with its freewheel,
// MIDI time code and framing, the machine-link transceivers, a quad UART and,
// beside it, the optional MADI card. Two generations: the SPC, whose logic is
// an FPGA loaded at start, and the HN5, whose registers sit 288 lower.
//
// Registers are changed through shadows of the last values written: a setter
// changes its bits in the shadow and writes the whole register.
#pragma once

#include <cstdint>

class RTXSimpleThread;

class SyncProcInterface {
 public:
  enum { kNone = 0, kSPC = 1, kHN5 = 2 };

  // Each card interrupt: flags, system time, status, the frame data bytes.
  // The clock chip driver installs itself here; without one interrupts are dropped.
  typedef int (*InterruptHandler)(unsigned char flags, long long time, unsigned long status,
                                  unsigned char* data);
  static void SetInterruptHandler(InterruptHandler handler);

  static SyncProcInterface* Create();
  SyncProcInterface();
  ~SyncProcInterface();

  int Initialize();
  void Shutdown();
  int BootSyncProcessor(int configuration, int load);
  int LoadConfiguration(int configuration, int load);
  void InitializeAllInternalRegisters();
  int InitializeAllSPCRegisters();

  // With the HN5 address shift; values through the driver.
  int readSPC(unsigned address);
  int writeSPC(unsigned address, unsigned char value);
  // Without the shift; status returned.
  int ReadSPC(int address, int* value);
  int WriteSPC(int address, int value);

  // ---- freewheel ----
  void SetFreewheelSource(int source);
  void SetFreewheelType(int type);
  void EnableFreewheelReset();
  void DisableFreewheelReset();
  void EnableFastStart();
  void DisableFastStart();
  void EnableSMPTFRM();
  void DisableSMPTFRM();
  void ToggleSMPTFRM();
  void EnableSMPTEInInterrupt();
  void DisableSMPTEInInterrupt();
  void RestartFreewheel(int source, int type);
  void ResetDualPort(int source);

  // ---- SMPTE out ----
  void EnableSMPTEOutMUTE();
  void DisableSMPTEOutMUTE();
  void EnableSMPTEOutSTATIC();
  void DisableSMPTEOutSTATIC();
  void SetSMPTEOutFWD();
  void SetSMPTEOutREV();
  void SetSMPTEOutCOLOR();
  void ResetSMPTEOutCOLOR();
  void SetSMPTEOut24RATE();
  void SetSMPTEOut25RATE();
  void SetSMPTEOut29RATE();
  void SetSMPTEOut30RATE();
  void EnableSMPTEDividedInterrupt();
  void DisableSMPTEDividedInterrupt();
  int SetTimeBuffered(unsigned char h, unsigned char m, unsigned char s, unsigned char f);
  int SetTimeBoundaryReset(unsigned char h, unsigned char m, unsigned char s, unsigned char f);

  // ---- MTC and MIDI ----
  void EnableMTCQFrameInterrupt();
  void DisableMTCQFrameInterrupt();
  void EnableMIDIStatusInterrupt();
  void DisableMIDIStatusInterrupt();
  void SetMIDIFRMtoDisabled();
  void SetMIDIFRMtoByteTriggered();
  void SetMIDIFRMtoForcedLow();
  void UseMTCForMIDIFRM();
  void UseMIDISyncForMIDIFRM();
  void SetMIDIDividerValue(unsigned char value);

  // ---- ports ----
  void SetSonyPins2and7toOutput();
  void SetSonyPins2and7toInput();
  void SetSonyPins3and8toOutput();
  void SetSonyPins3and8toInput();
  void EnableQuadUartReset();
  void DisableQuadUartReset();
  int readUart(int port, unsigned reg);
  int writeUart(int port, unsigned reg, unsigned char value);
  // A port service of the card driver (codes 32 to 38, 48 to 52) on `words`
  // argument words; the driver's status (negative without a card).
  int PortService(unsigned long code, uint32_t* words, int count);
  // Asks the card's driver to call `arrived` with the port whenever bytes
  // come in on a UART's line (null ends the calls); the driver's status.
  int ReceiveNotice(int port, void (*arrived)(int port));

  // ---- machine link: wiring modes ----
  void SetMORVULinkToConfigurationForMORVU1();
  void SetMORVULinkToMasterForMORVU1();
  void SetMORVULinkToSlaveForMORVU1();
  void SetMORVULinkToConfiguration();
  void SetMORVULinkToMasterFirstInChain();
  void SetMORVULinkToMasterMiddleOfChain();
  void SetMORVULinkToMasterLastInChain();
  void SetMORVULinkToSlaveFirstInChain();
  void SetMORVULinkToSlaveMiddleOfChain();
  void SetMORVULinkToSlaveLastInChain();
  // ---- machine link: building blocks ----
  void TurnOffDrivers();
  void EndOfChain();
  void MiddleOfChain();
  void MiddleOfChainForMORVU1();
  void SetMORVULinkAutoTX();
  void SetMORVULinkAutoTX(unsigned short divider);
  void SetMORVULinkAutoTxUartADivider(unsigned short divider);
  void SetMORVULinkAutoTxUartBDivider(unsigned short divider);
  void EnableMORVULinkAutoTxUartAPipeline();
  void DisableMORVULinkAutoTxUartAPipeline();
  void EnableMORVULinkAutoTxUartBPipeline();
  void DisableMORVULinkAutoTxUartBPipeline();
  void SetMORVULinkTxUartADriversToAuto();
  void SetMORVULinkTxUartADriversToOn();
  void SetMORVULinkTxUartADriversToOff();
  void SetMORVULinkTxUartBDriversToAuto();
  void SetMORVULinkTxUartBDriversToOn();
  void SetMORVULinkTxUartBDriversToOff();
  void SetMORVULinkTransToOff();
  void SetMORVULinkTransToSlaveMode();
  void SetMORVULinkTransToMasterMode();
  void SetMORVULinkTransTo_RxAC_Tx0();
  void SetMORVULinkTransTo_RxBC_Tx0();
  void SetMORVULinkTransTo_RxAD_Tx0();
  void SetMORVULinkTransTo_RxBD_Tx0();
  void SetMORVULinkTransTo_RxAC_TxBD();
  void SetMORVULinkTransTo_RxBC_TxAD();
  void SetMORVULinkTransTo_RxAD_TxBC();
  void SetMORVULinkTransTo_RxBD_TxAC();
  void EnableMORVULinkRESET();
  void DisableMORVULinkRESET();
  void EnableMORVULinkRstClkDriver();
  void DisableMORVULinkRstClkDriver();
  void TerminateMLTransceiverAB();
  void UnterminateMLTransceiverAB();
  void TerminateMLTransceiverCLKandRST();
  void UnterminateMLTransceiverCLKandRST();
  void ConnectMLOutPins1and2toTransceiverC();
  void ConnectMLOutPins1and2toInPins1and2();
  void ConnectMLOutPins4and5toTransceiverC();
  void ConnectMLOutPins4and5toInPins4and5();
  void EnablePullupsPulldowns();
  void DisablePullupsPulldowns();

  // ---- MADI ----
  int IsMADI_Installed(int* channels, int* maxRate);
  int ReadMADI(int reg, int* value);
  int WriteMADI(int reg, int value);
  void EnableMADIOut();
  void DisableMADIOut();
  void EnableMADIIn();
  void DisableMADIIn();
  void SetMADI96kHz(int on, int legacy);
  void SetMADIUserStatusChannel(int channel);
  void SetMADIInterlace(int on, int second);
  void SetMADIOpticalIO(int optical);
  void SetMADISampleRate(unsigned long rate);
  void SetMADIEmphasis(int code);
  int GetMADISampleRate(unsigned long* rate);
  int GetMADIEmphasis(int* code);
  int GetMADIVersion(unsigned long* version);
  int ProgramMADICard(char const* file);
  int ProgramMADIStatus();
  int ReadMADIData(char const* file, unsigned long size);

  // ---- queries ----
  int IsSPC_Installed() const { return kind; }
  int IsSMPTEIn_Installed() const { return smpteIn; }
  int IsSMPTEOut_Installed() const { return smpteOut; }
  int IsMTCIn_Installed() const { return mtcIn; }
  int IsBiPhaseInFree_Installed() const { return biphaseIn; }
  int IsMIDIUART_Installed() const { return midiUart; }
  int IsMultiConfig_Enabled() const { return multiConfig; }
  int IsSMPTEInFreewheel_Enabled() const { return smpteFreewheel; }
  int IsMTCInFreewheel_Enabled() const { return mtcFreewheel; }
  int IsBiPhaseInFreewheel_Enabled() const { return biphaseFreewheel; }
  int IsMTCQFrameInterrupt_Enabled() const { return (smpteOutControl & 0x40) != 0; }
  int RuvipType() const { return ruvipType; }
  int CardHandle() const { return cardHandle; }
  int MadiHandle() const { return madiHandle; }
  // The shadow of a card register (288-289, 296-303) or MADI word (0-13).
  int Shadow(unsigned address) const;
  unsigned long MadiShadow(int reg) const;

 private:
  static long SPCHandleInterrupt(void* handle);

  uint8_t* ShadowOf(unsigned address);
  void Update(unsigned address, uint8_t clear, uint8_t set);
  void UpdateMADI(int reg, uint32_t clear, uint32_t set);
  void SetTransceiver(uint8_t code);
  void SetAutoTxDrivers(unsigned address, uint8_t mode);
  bool HN5() const { return kind == kHN5; }

  uint8_t freewheelControl = 0;  // 288
  uint8_t smpteOutControl = 0;   // 289
  uint8_t autoTx[4] = {};        // 296-299
  uint8_t midiControl = 0;       // 300
  uint8_t midiDivider = 0;       // 301
  uint8_t transceiver = 0;       // 302
  uint8_t wiring = 0;            // 303
  uint32_t madi[14] = {};

  int16_t smpteIn = 0, smpteOut = 0, mtcIn = 0, biphaseIn = 0, midiUart = 0, config1 = 0,
          config2 = 0, cleared1 = 0, cleared2 = 0, multiConfig = 0, quadUart = 0;
  int16_t smpteFreewheel = 0, mtcFreewheel = 0, biphaseFreewheel = 0;
  int ruvipType = 0;
  int cardHandle = -1;
  int kind = kNone;
  int madiHandle = -1;
  RTXSimpleThread* thread = nullptr;
};

extern SyncProcInterface* theSPC;
// Selects the fast machine-link clock divider.
extern int32_t MORVU_mvlinkFastFlag;
