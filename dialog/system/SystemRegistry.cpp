// Registers the system screens and menu entries with the dialog framework.
#include "dialog/system/SystemRegistry.h"

#include "RTXDebug.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/system/SystemMenuEntries.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/HelpDialogs.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/SoftwareUpdate.h"
#include "dialog/system/SystemCheckDialog.h"
#include "dialog/system/SystemDialogs.h"

namespace {

// Ties the system family to the dialog framework through two static tables. One maps a MainScreen
// id to a function that builds the dialog from a ScreenCall; the other gives a menu list, a number
// in it, a title and the function that makes the item. Both hold functions, so registering creates
// no dialog. The two functions here serve screens that depend on the machine's state: help falls
// back to a notice, and the network message may yield no dialog at all.
Dialog* HelpScreen(ScreenCall const& c) {
  // The answer is settled once a run and kept until MORVU_ResetHelp, so documents that arrive
  // later do not bring help up. The HELP MENU entry builds its HelpDialog directly and does not
  // pass through here.
  if (MORVU_HelpInstalled()) return new HelpDialog(c.mode, c.popLevels);
  Printf("No Help!! - Check install");
  return new NoHelpDialog(c.popLevels);
}

// Told once after start-up, when the network settings changed.
Dialog* NetworkUpdatedScreen(ScreenCall const& c) {
  // Null stands for "nothing to show", so whoever calls this entry has to accept it; HelpScreen,
  // by contrast, returns a dialog on both of its paths.
  if (!MORVU_NetworkingHasChanged()) return nullptr;
  return new LoopForeverDialog("NETWORK UPDATED", "REBOOT MORVU", c.popLevels);
}

}  // namespace

// Each call hands over the same tables, with no check for an earlier call.
void SystemDialogs_Register() {
  // The frame reaches the PDF viewer through these three function addresses. They are matched by
  // position, so their order has to follow the members of the struct.
  DialogManager_RegisterPdfViewer({&MORVU_PDFActive, &MORVU_PDFButtonMessage, &MORVU_PDFCommand});
  // Screens that need the call's path or e-mail request use a lambda. It spells out Dialog* as its
  // return type to have the same signature as HelpScreen; otherwise it would return the derived
  // type.
  static ScreenEntry const screens[] = {
      {MainScreen::kSystemCheck, MakeScreen<SystemCheckDialog>},
      {MainScreen::kShutdown, MakeScreen<ShutdownDialog>},
      {MainScreen::kHelp, HelpScreen},
      // A notes document written as a PDF, in the viewer already open.
      {MainScreen::kShowPdf,
       [](ScreenCall const& c) -> Dialog* { return new ShowPDFDialog(c.path, 1, 0, c.popLevels); }},
      {MainScreen::kNetworkUpdated, NetworkUpdatedScreen},
      // The first step of an e-mail request to the maker.
      {MainScreen::kEmailRequest,
       [](ScreenCall const& c) -> Dialog* { return new GetEmailInfoDialog(c.email, c.popLevels); }},
  };
  MAINDIAL_RegisterScreens(screens);
  using enum MenuListId;
  // Numbers count within one list: 1 occurs in several lists, but no list has a number twice here.
  // Rows need not be in order, as kSys 3 comes long before kSys 1. One item type may stand in two
  // lists, as UpdateSoftwareMenuItem does in kSys and kStationMain.
  static MenuEntry const entries[] = {
      {kSys, 3, "UPDATE SOFTWARE", MakeMenuItem<UpdateSoftwareMenuItem>},
      {kNetworkPrefs, 4, "NETWORK CONTROL", MakeMenuItem<NetworkControlEnabledMenuItem>},
      {kInterfacePrefs, 1, "HOST NAME", MakeMenuItem<NetworkHostNameMenuItem>},
      {kInterfacePrefs, 2, "DHCP SERVER", MakeMenuItem<NetworkDHCPEnabledMenuItem>},
      {kInterfacePrefs, 3, "LOCAL IP ADDRESS", MakeMenuItem<NetworkLocalIPMenuItem>,
       &M_InterfaceItems},
      {kInterfacePrefs, 4, "SUBNET MASK", MakeMenuItem<NetworkSubnetMaskMenuItem>,
       &M_InterfaceItems},
      {kInterfacePrefs, 5, "GATEWAY", MakeMenuItem<NetworkGatewayMenuItem>, &M_InterfaceItems},
      {kInterfacePrefs, 6, "PRIMARY DNS", MakeMenuItem<NetworkPrimaryDNSMenuItem>,
       &M_InterfaceItems},
      {kInterfacePrefs, 7, "SECONDARY DNS", MakeMenuItem<NetworkSecondaryDNSMenuItem>,
       &M_InterfaceItems},
      {kInterfacePrefs, 8, "SMTP HOST", MakeMenuItem<NetworkMailServerMenuItem>},
      {kInterfacePrefs, 9, "FTP SERVER", MakeMenuItem<NetworkFtpEnabledMenuItem>},
      {kInterfacePrefs, 10, "FTP LOGIN NAME", MakeMenuItem<NetworkLocalUserNameMenuItem>,
       &M_FtpItems},
      {kInterfacePrefs, 11, "FTP PASSWORD", MakeMenuItem<NetworkLocalUserPasswordMenuItem>,
       &M_FtpItems},
      {kServerPrefs, 1, "NETWORK PROTOCOL", MakeMenuItem<NetworkTransferProtocolMenuItem>},
      {kServerPrefs, 2, "SERVER IP ADDR", MakeMenuItem<NetworkServerIPMenuItem>},
      {kServerPrefs, 3, "SERVER NAME", MakeMenuItem<NetworkServerNameMenuItem>},
      {kServerPrefs, 4, "SERVER SHARE", MakeMenuItem<NetworkServerShareMenuItem>, &M_CifsItems},
      {kServerPrefs, 5, "CLIENT WORKGROUP", MakeMenuItem<NetworkClientWorkgroupMenuItem>,
       &M_CifsItems},
      {kMailPrefs, 1, "COMPANY NAME", MakeMenuItem<NetworkMailFromMenuItem>},
      {kMailPrefs, 2, "LOCATION", MakeMenuItem<NetworkMailFromLocMenuItem>},
      {kMailPrefs, 3, "REPLY EMAIL", MakeMenuItem<NetworkMailReplyToMenuItem>},
      {kDiag, 10, "PING IP ADDRESS", MakeMenuItem<PingMenuItem>},
      {kDiag, 14, "RESTART DESKTOP", MakeMenuItem<RestartDesktopMenuItem>},
      {kDiag, 16, "INSTALL PREV VER", MakeMenuItem<InstallPreviousMenuItem>},
      {kExpert, 14, "SET ADAT TYPE", MakeMenuItem<AdatLinkTypeMenuItem>},
      {kExpert, 15, "SUPPORT EMAIL", MakeMenuItem<NetworkMailSupportAddrMenuItem>},
      {kExpert, 16, "SALES EMAIL", MakeMenuItem<NetworkMailSalesAddrMenuItem>},
      {kExpert, 17, "CUSTOM KEY MAP", MakeMenuItem<CustomKeymapMenuItem>},
      {kStationMain, 17, "UPDATE SOFTWARE", MakeMenuItem<UpdateSoftwareMenuItem>},
      {kStationMain, 18, "INSTALL PREV VER", MakeMenuItem<InstallPreviousMenuItem>},
      {kMain, 11, "HELP MENU", MakeMenuItem<HelpMenuItem>},
      {kMain, 12, "SHUTDOWN MORVU", MakeMenuItem<ShutdownMenuItem>},
      {kSys, 1, "SYSTEM INFO", MakeMenuItem<SystemVersionMenuItem>},
      {kStationMain, 16, "SYSTEM INFO", MakeMenuItem<SystemVersionMenuItem>},
      {kStationMain, 19, "SHUTDOWN", MakeMenuItem<ShutdownMenuItem>},
  };
  MAINDIAL_AddMenuEntries(entries);
}
