/*
 * Keeps a pointer to the one installed network link, with an idle link for callers when there is
 * none, and ends the link's two task threads. A link installs itself when constructed and
 * withdraws only if it is still the installed one.
 */
#include "netlink/NetworkLink.h"

namespace {

NetworkLink idle;

void EndBody(RTXTask* task) {
  // A task without a thread has nothing to wait for, and a thread waiting for itself would not
  // end.
  if (task->ID() < 0 || task->ID() == RTXTask::ActiveID()) return;
  task->StopFlag(1);
  status_t exitValue = 0;
  wait_for_thread(task->ID(), &exitValue);
}
NetworkLink* installed = nullptr;

}  // namespace

NetworkLink& NetworkLink::Get() { return installed != nullptr ? *installed : idle; }
void NetworkLink::Install(NetworkLink* link) { installed = link; }

NetworkLink::NetworkLink(unsigned short receive, unsigned short send)
    : receivePort(receive), sendPort(send) {
  Install(this);
}

NetworkLink::~NetworkLink() {
  if (installed == this) installed = nullptr;
}

NetworkLinkReceiver::NetworkLinkReceiver()
    : RTXTask("NLR:NetworkLinkReceiver", NetworkLink::kPriority, 0, 4096) {}

NetworkLinkReceiver::~NetworkLinkReceiver() { EndBody(this); }

NetworkLinkTransmitter::NetworkLinkTransmitter()
    : RTXTask("NLX:NetworkLinkTransmitter", NetworkLink::kPriority, 0, 4096) {}

NetworkLinkTransmitter::~NetworkLinkTransmitter() { EndBody(this); }
