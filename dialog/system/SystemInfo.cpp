// The system report: the machine, its boards and drives as one text (for the support e-mail.
#include "dialog/system/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/system/MorvuSystem.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sockets.h"
#include "platform/storage/SystemPaths.h"
#include "rembus/Display.h"

// The application shell sets these at start-up; until then they read 0.
extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;
extern int32_t MORVU_buildVer;
__attribute__((weak)) int32_t MORVU_buildType = 0;
__attribute__((weak)) int32_t MORVU_devNum = 0;

namespace {

constexpr unsigned long kIntelEbx = 0x756E6547;  // "Genu"
constexpr unsigned long kAmdEbx = 0x68747541;    // "Auth"
constexpr unsigned long kAdatTypeII = 0x112ADA36;

char const* const M_varietyNames[] = {"Development", "Alpha",         "Beta",
                                      "Gamma",       "Golden master", "Final"};
char const M_varietyLetters[] = {'d', 'a', 'b', 'g', 'm', ' '};

CpuidRegisters HostCpuid(unsigned long leaf) {
  CpuidRegisters r{0, 0, 0, 0};
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(static_cast<unsigned>(leaf), a, b, c, d);
  r = {a, b, c, d};
#else
  (void)leaf;
#endif
  return r;
}

void Append(std::string* s, unsigned long word) {
  for (int i = 0; i < 4; i++) s->push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

std::string Piece(CpuidRegisters const& r) {
  std::string s;
  Append(&s, r.eax);
  Append(&s, r.ebx);
  Append(&s, r.ecx);
  Append(&s, r.edx);
  size_t const end = s.find('\0');
  return end == std::string::npos ? s : s.substr(0, end);
}

std::string Format(char const* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string IntelBrand(int brand, int family, int model, int stepping) {
  int const ms = model * 16 + stepping;
  switch (brand) {
    case 1:
    case 10:
    case 20: return " Celeron   ";
    case 2:
    case 4: return " PentiumIII";
    case 3: return family == 6 && model == 11 && stepping == 1 ? " Celeron   " : " PentiumIII Xeon";
    case 6: return " PentiumIII-M Mobile";
    case 7:
    case 15:
    case 19:
    case 23: return " Celeron Mobile";
    case 8: return family == 15 && ms > 18 ? " Genuine   " : " Pentium 4 ";
    case 9: return " Pentium 4 ";
    case 11: return family > 14 && ms > 18 ? " Xeon      " : " Xeon MP   ";
    case 12: return " Xeon MP   ";
    case 14: return family >= 15 && ms >= 19 ? " Pentium 4-M Mobile" : " Xeon      ";
    case 17:
    case 21: return " Genuine Mobile";
    case 18: return " Celeron M ";
    case 22: return " Pentium M ";
    default: return "";
  }
}

std::string IntelFamily(int family, int model) {
  switch (family) {
    case 3: return " 386";
    case 4:
      switch (model) {
        case 0:
        case 1: return " 486 DX";
        case 2: return " 486 SX";
        case 3: return " 487/DX2";
        case 4: return " 486 SL";
        case 5: return " SX2";
        case 7: return " DX2 (Write-Back Enhanced";
        case 8: return " DX4";
        default: return " 486";
      }
    case 5:
      switch (model) {
        case 1: return " Pentium (60/66)";
        case 2: return " Pentium (75-200)";
        case 3: return " Pentium (for Intel486 systems)";
        case 4: return " PentiumMMX";
        default: return " Pentium   ";
      }
    case 6:
      switch (model) {
        case 1: return " PentiumPro";
        case 3: return " Pentium II Model 3";
        case 5: return " Pentium II/Xeon/Celeron Model 5";
        case 6: return " Celeron   Model 6";
        case 7: return " PentiumIII/Xeon Model 7";
        case 8: return " PentiumIII/Xeon/Celeron Model 8";
        case 9: return " Pentium M Model 9";
        case 10: return " PentiumIII Xeon Model A";
        case 11: return " PentiumIII Model B";
        case 13: return " Pentium M Model D";
        default: return " PentiumPro/II/III";
      }
    case 15: return Format(" Pentium 4 Model %X", model);
    default: return " Processor ";
  }
}

std::string AmdFamily(int family, int model) {
  switch (family) {
    case 4: return Format(" 486 Model %X", model);
    case 5:
      if (model <= 3 || model == 6 || model == 7) return Format(" K6 Model %X  ", model);
      if (model == 8) return " K6-2 Model 8";
      if (model == 9) return " K6-III Mod 9";
      return Format(" K5/K6 Mod %X ", model);
    case 6:
      if (model == 3) return " Duron Mod 3 ";
      if (model == 5) return Format(" Duron/Athlon Model %X", model);
      if (model == 6) return " Athlon MP/Mobile Athlon Model 6";
      if (model == 7) return " Duron Mobile Model 7";
      if (model >= 1 && model <= 7) return Format(" Athlon Mod %X", model);
      return Format(" Duron/Athlon Model %X", model);
    default: return " Processor   ";
  }
}

// Fixed-width copy for the LCD pairs.
void Pair(SystemInfoParameter* p, char const* name, char const* value) {
  std::snprintf(p->name, sizeof p->name, "%-16.16s", name);
  std::snprintf(p->value, sizeof p->value, "%-16.16s", value);
}

}  // namespace

char const* MORVU_VarietyName(int variety) {
  return M_varietyNames[variety >= 0 && variety <= 5 ? variety : 0];
}

void cpuid(unsigned long leaf, unsigned long* eax, unsigned long* ebx, unsigned long* ecx,
           unsigned long* edx) {
  *eax = cpuid_eax(static_cast<unsigned>(leaf));
  *ebx = cpuid_ebx(static_cast<unsigned>(leaf));
  *ecx = cpuid_ecx(static_cast<unsigned>(leaf));
  *edx = cpuid_edx(static_cast<unsigned>(leaf));
}
unsigned long cpuid_eax(unsigned int leaf) { return HostCpuid(leaf).eax; }
unsigned long cpuid_ebx(unsigned int leaf) { return HostCpuid(leaf).ebx; }
unsigned long cpuid_ecx(unsigned int leaf) { return HostCpuid(leaf).ecx; }
unsigned long cpuid_edx(unsigned int leaf) { return HostCpuid(leaf).edx; }

void MORVU_ProcessorName(CpuidQuery query, int type, long revision, char* text, int size) {
  if (query == nullptr) query = HostCpuid;
  char first[64];
  std::snprintf(first, sizeof first, "Type %d Rev %ld", type, revision);
  std::string name = first;
  CpuidRegisters const r0 = query(0);
  std::string vendor;
  Append(&vendor, r0.ebx);
  Append(&vendor, r0.edx);
  Append(&vendor, r0.ecx);
  Printf("CPUID: Max level = %d, Vendor ID = '%s'", static_cast<int>(r0.eax), vendor.c_str());
  if (r0.eax > 0) {
    CpuidRegisters const r1 = query(1);
    int const stepping = static_cast<int>(r1.eax & 0xF);
    int const model = static_cast<int>((r1.eax >> 4) & 0xF);
    int const family = static_cast<int>((r1.eax >> 8) & 0xF);
    int const kind = static_cast<int>((r1.eax >> 12) & 0x3);
    int const extModel = static_cast<int>((r1.eax >> 16) & 0xF);
    int const extFamily = static_cast<int>((r1.eax >> 20) & 0xFF);
    int const brand = static_cast<int>(r1.ebx & 0xFF);
    Printf("CPUID: Type = %d, Family = %d, Model = %d, Brand = %d", kind, family, model, brand);
    Printf("CPUID: Stepping = %d, Ext.Family = %d, Ext.Model = %d", stepping, extFamily, extModel);
    bool const extended = query(0x80000000UL).eax > 0x80000003UL;
    if (r0.ebx == kIntelEbx) {
      name = "Intel";
      if (extended) {
        name.clear();
        for (int i = 0; i < 3; i++) {
          std::string piece = Piece(query(0x80000002UL + static_cast<unsigned long>(i)));
          Printf("CPUID: Extended brand string %d: '%s'", i, piece.c_str());
          if (i == 0)
            piece.erase(0, piece.find_first_not_of(' ') == std::string::npos
                               ? piece.size()
                               : piece.find_first_not_of(' '));
          name += piece;
        }
      } else if (brand != 0) {
        name += IntelBrand(brand, family, model, stepping);
      } else {
        name += IntelFamily(family, model);
        if (kind == 1) name += " (OverDrive)";
        if (kind == 2) name += " (Dual)";
      }
    } else if (r0.ebx == kAmdEbx) {
      name = "AMD";
      if (extended) {
        std::string pieces;
        for (int i = 0; i < 3; i++) {
          std::string piece = Piece(query(0x80000002UL + static_cast<unsigned long>(i)));
          Printf("CPUID: Processor identification string %d: '%s'", i, piece.c_str());
          pieces += piece;
        }
        // Later processors name their maker in the string themselves.
        name = pieces.rfind("AMD", 0) == 0 ? pieces : name + " " + pieces;
      } else {
        name += AmdFamily(family, model);
      }
    } else {
      name = "UnknownProcessor";
    }
  }
  std::snprintf(text, static_cast<size_t>(size), "%s", name.c_str());
}

int MORVU_GetNetworkInfo(char* adapter, char* address, char* mac) {
  platform::sockets::Adapter found;
  if (!platform::sockets::FirstAdapter(&found)) return -1;
  if (!found.name.empty()) {
    if (adapter != nullptr) std::snprintf(adapter, 64, "%s", found.name.c_str());
    if (address != nullptr) std::snprintf(address, 32, "%s", found.address.c_str());
    if (mac != nullptr && !found.mac.empty()) std::snprintf(mac, 20, "%s", found.mac.c_str());
  }
  if (!found.name.empty())
    Printf("GetNetworkInfo(): Found network adapter '%s' with IP address '%s', MAC address '%s'",
           found.name.c_str(), address != nullptr ? address : "", mac != nullptr ? mac : "");
  return 0;
}

int MORVU_MADIFirmwareVersions(SoftwareUpdate** list) {
  *list = nullptr;
  std::string const folder = platform::SystemPaths::ToHost("/boot/home/morvu/drivers");
  std::vector<SoftwareUpdate> found;
  for (platform::files::FolderEntry const& e : platform::files::List(folder)) {
    int a = 0, b = 0, c = 0;
    char tail = 0;
    if (std::sscanf(e.name.c_str(), "madi.bin.%d.%d.%d%c", &a, &b, &c, &tail) != 3) continue;
    SoftwareUpdate u{};
    std::snprintf(u.file, sizeof u.file, "%s", e.name.c_str());
    std::snprintf(u.version, sizeof u.version, "%02d", c);
    Printf("MADIFirmwareVersions(): Found version %s (%s)", u.version, u.file);
    found.push_back(u);
  }
  if (found.empty()) return 0;
  *list = new SoftwareUpdate[found.size()];
  for (size_t i = 0; i < found.size(); i++) (*list)[i] = found[i];
  return static_cast<int>(found.size());
}

void M_GetSystemInfo(char* text, SystemInfoParameter* pairs, int* count) {
  int const type = MORVU_buildType >= 0 && MORVU_buildType <= 5 ? MORVU_buildType : 0;
  int ram = 0, mhz = 0;
  char cpu[kSystemInfoText] = "";
  MORVU_GetSystemInfo(&ram, cpu, &mhz, nullptr);
  char adapter[64] = "", ip[32] = "", mac[20] = "";
  MORVU_GetNetworkInfo(adapter, ip, mac);

  Audio* audio = theAudio;
  bool const plus = audio != nullptr && audio->InterleaveFactor(192000) == 1;
  int sync = theSynchronizer != nullptr ? theSynchronizer->CanChase() : 0;
  if (sync < 0) sync = 0;
  if (sync > 2) sync = 2;
  int analog = 0, dig1 = 0, dig2 = 0, dig3 = 0, madiVersion = 0;
  if (audio != nullptr) {
    if (audio->InstalledAnalogBits() != 0) {
      int const rate = audio->InstalledMaxSampleRateAnalogOut();
      analog = rate > 96000 ? 3 : rate <= 48000 ? 1 : 2;
    }
    int const aes = audio->InstalledAESChannels();
    if (audio->InstalledADATChannels() > 0) {
      dig1 = T31_adatLinkType == kAdatTypeII ? 3 : 2;
      if (aes > 0) dig2 = 1;
    } else if (aes > 0) {
      dig1 = 1;
    }
    if (audio->InstalledTDIFChannels() > 0) dig2 = 2;
    if (audio->InstalledMADIChannels() > 0) {
      dig3 = 1;
      madiVersion = audio->ReadHardwareVersion(6);
    }
  }
  char const* const syncNames[] = {"NONE", "SYNC PROC I", "SYNC PROC II"};
  char const* const analogNames[] = {"NONE", "TANDRIL", "PELLARK", "S-PELLARK"};
  char const* const dig1Names[] = {"NONE", "AES", "ADAT (TYPE I)", "ADAT (TYPE II)"};
  char const* const dig2Names[] = {"NONE", "AES", "TDIF"};
  char madi[20] = "NONE";
  if (dig3 == 1) std::snprintf(madi, sizeof madi, "MADI (VER %02x)", madiVersion & 0xFF);
  char const* const engine = plus ? "Velmoretta Plus" : "Velmoretta";
  char const* const ether = std::strstr(adapter, "rtl8169") != nullptr ? "GIGABIT" : "FAST";
  // A unit without an identifier says so rather than show a blank line.
  char const* const serial = MORVU_unitIdentifier[0] != '\0' ? MORVU_unitIdentifier : "NONE";

  char ideNames[16][20] = {}, ideInfos[16][20] = {};
  int const ide = FileSystem::GetIDEVolInfo(ideNames, ideInfos);
  char products[7][20] = {};
  for (int id = 0; id < 7; id++) {
    SCSIDevice* d = SCSI::Device(static_cast<unsigned>(id));
    std::snprintf(products[id], sizeof products[id], "%-16.16s",
                  d != nullptr ? d->Product() : "Unknown");
    if (d == nullptr) std::snprintf(products[id], sizeof products[id], "Unknown");
  }

  std::string report;
  auto line = [&report](char const* name, std::string const& value) {
    char row[160];
    std::snprintf(row, sizeof row, "%-16s = %s\n", name, value.c_str());
    report += row;
  };
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d.%02d.%02d %s/%d", MORVU_majorVer, MORVU_minorVer,
                MORVU_buildVer, M_varietyNames[type], MORVU_devNum);
  line("Software version", buf);
  line("Serial number", serial);
  line("Recording Engine", engine);
  line("Sync Engine", syncNames[sync]);
  line("Installed RAM", Format("%d MB", ram));
  std::snprintf(buf, sizeof buf, "%s (%d MHz)", cpu, mhz);
  line("CPU type", buf);
  line("IP Address", ip);
  line("MAC Address", mac);
  line("Ethernet type", ether);
  line("Analog I/O", analogNames[analog]);
  line("Digital I/O 1", dig1Names[dig1]);
  line("Digital I/O 2", dig2Names[dig2]);
  line("Digital I/O 3", madi);
  for (int i = 0; i < ide; i++) line(ideNames[i], ideInfos[i]);
  for (int id = 0; id < 7; id++)
    if (std::strcmp(products[id], "Unknown") != 0)
      line(Format("SCSI ID %d", id).c_str(), products[id]);
  if (text != nullptr) std::snprintf(text, kSystemReportSize, "%s", report.c_str());

  if (pairs == nullptr) {
    if (count != nullptr) *count = 0;
    return;
  }
  int n = 0;
  for (int id = 6; id >= 0 && n < kSystemInfoPairs; id--) {
    std::string const name = Format("SCSI ID %d:      ", id);
    if (FileSystem::IsDiskIDEnabled(id) == 0)
      Pair(&pairs[n++], name.c_str(), "DISABLED        ");
    else if (std::strcmp(products[id], "Unknown") != 0)
      Pair(&pairs[n++], name.c_str(), products[id]);
  }
  for (int i = ide - 1; i >= 0 && n < kSystemInfoPairs; i--) {
    std::string const name = std::string(ideNames[i]) + ":";
    Pair(&pairs[n++], name.c_str(), ideInfos[i]);
  }
  Pair(&pairs[n++], "DIGITAL I/O 3:  ", madi);
  Pair(&pairs[n++], "DIGITAL I/O 2:  ", dig2Names[dig2]);
  Pair(&pairs[n++], "DIGITAL I/O 1:  ", dig1Names[dig1]);
  Pair(&pairs[n++], "ANALOG I/O:     ", analogNames[analog]);
  Pair(&pairs[n++], "ETHERNET TYPE:  ", ether);
  Pair(&pairs[n++], "MAC ADDRESS:    ", mac);
  Pair(&pairs[n++], "IP ADDRESS:     ", ip);
  Pair(&pairs[n++], "CPU SPEED:      ", Format("%4d MHz        ", mhz).c_str());
  Pair(&pairs[n++], "CPU TYPE:       ", cpu);
  Pair(&pairs[n++], "INSTALLED RAM:  ", Format("%5d MB        ", ram).c_str());
  Pair(&pairs[n++], "SYNC ENGINE:    ", syncNames[sync]);
  Pair(&pairs[n++], "RECORDING ENGINE", engine);
  Pair(&pairs[n++], "SERIAL NUMBER:  ", serial);
  char version[40];
  if (type == 5 && MORVU_buildVer == 0 && MORVU_devNum == 0) {
    std::snprintf(version, sizeof version, "VERSION: %2d.%02d  ", MORVU_majorVer, MORVU_minorVer);
  } else {
    char dev[8] = "   ";
    if (MORVU_devNum != 0) std::snprintf(dev, sizeof dev, "/%02d", MORVU_devNum);
    std::snprintf(version, sizeof version, "VER: %d.%02d.%02d%c%s", MORVU_majorVer, MORVU_minorVer,
                  MORVU_buildVer, M_varietyLetters[type], dev);
  }
  Pair(&pairs[n++], "MORVU SOFTWARE  ", version);
  if (count != nullptr) *count = n;
}

// ---- the system-information screen -------------------------------------------

void SystemVersionDialog::Initialize() {
  char report[kSystemReportSize] = "";
  M_GetSystemInfo(report, pairs, &count);
  for (char* line = std::strtok(report, "\n"); line != nullptr; line = std::strtok(nullptr, "\n"))
    Printf("%s", line);
  FieldDialog::Initialize();
  ShowVersion(count - 1);
}

void SystemVersionDialog::AddFields() {
  std::string text;
  for (int i = 0; i < count; i++) text += std::string("&") + pairs[i].name;
  std::snprintf(options, sizeof options, "%s", text.c_str());
  value = new ValueField(1, 0, 0, 16, options, count - 1, 1);
  value->FuncPtr(static_cast<FieldCallback>(&SystemVersionDialog::ShowVersion));
  AddField(value);
}

void SystemVersionDialog::ShowVersion(int index) {
  if (index < 0 || index >= count || theDisplay == nullptr) return;
  theDisplay->Lcd()->WriteString(0, 1, pairs[index].value, 1);
}
