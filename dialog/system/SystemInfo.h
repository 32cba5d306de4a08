// The system report: the machine, its boards and drives as one text (for
// the support e-mail and the log) and as LCD pairs for the system screen.
#pragma once

#include <cstdint>

#include "dialog/frame/FieldDialog.h"

class ValueField;

// One entry of a software list: a version and a file name.
struct SoftwareUpdate {
  char version[10];
  char file[256];
};

// One name and value pair of the system screen, 16 characters each.
struct SystemInfoParameter {
  char name[20];
  char value[20];
};

// The version resource's internal number and the build's variety (0
// development ... 5 final); set at start-up.
extern int32_t MORVU_devNum;
extern int32_t MORVU_buildType;

// The registers CPUID returns for a leaf.
struct CpuidRegisters {
  unsigned long eax, ebx, ecx, edx;
};
void cpuid(unsigned long leaf, unsigned long* eax, unsigned long* ebx, unsigned long* ecx,
           unsigned long* edx);
unsigned long cpuid_eax(unsigned int leaf);
unsigned long cpuid_ebx(unsigned int leaf);
unsigned long cpuid_ecx(unsigned int leaf);
unsigned long cpuid_edx(unsigned int leaf);

// The processor's name from its identification leaves; query answers a
// leaf (tests give their own). "Type %d Rev %ld" stands first, as the
// platform gives it, and stays when leaf 0 reports no further leaves.
typedef CpuidRegisters (*CpuidQuery)(unsigned long leaf);
void MORVU_ProcessorName(CpuidQuery query, int type, long revision, char* text, int size);

// The first network adapter with an address: its name (64), the dotted
// address (32) and the MAC address as "xxxx.xxxx.xxxx". 0, or -1 when the
// adapters cannot be listed.
int MORVU_GetNetworkInfo(char* adapter, char* address, char* mac);

// MADI firmware files "madi.bin.A.B.C" of the drivers folder; the caller
// frees the list with delete[]. The number found.
int MORVU_MADIFirmwareVersions(SoftwareUpdate** list);

// The report into text (2048 bytes) and, when pairs is given, the LCD pairs
// (at most kSystemInfoPairs) with their count.
constexpr int kSystemInfoPairs = 40;
constexpr int kSystemReportSize = 2048;
void M_GetSystemInfo(char* text, SystemInfoParameter* pairs, int* count);

// The word of a build variety (0 development ... 5 final; others as 0).
char const* MORVU_VarietyName(int variety);

// The system-information screen: the wheel walks the pair names on the
// first line, the value of the one shown stands on the second.
class SystemVersionDialog : public FieldDialog {
 public:
  explicit SystemVersionDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  void ShowVersion(int index);

 private:
  ValueField* value = nullptr;
  int count = 0;
  char options[800] = {};
  SystemInfoParameter pairs[kSystemInfoPairs] = {};
};
