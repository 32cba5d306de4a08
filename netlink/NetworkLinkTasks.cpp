#include "netlink/NetworkLinkTasks.h"

#include "iface/NetworkLink.h"

namespace {

void EndBody(RTXTask* task) {
  if (task->ID() < 0 || task->ID() == RTXTask::ActiveID()) return;
  task->StopFlag(1);
  status_t exitValue = 0;
  wait_for_thread(task->ID(), &exitValue);
}

}  // namespace

NetworkLinkReceiver::NetworkLinkReceiver()
    : RTXTask("NLR:NetworkLinkReceiver", NetworkLink::kPriority, 0, 4096) {}

NetworkLinkReceiver::~NetworkLinkReceiver() { EndBody(this); }

NetworkLinkTransmitter::NetworkLinkTransmitter()
    : RTXTask("NLX:NetworkLinkTransmitter", NetworkLink::kPriority, 0, 4096) {}

NetworkLinkTransmitter::~NetworkLinkTransmitter() { EndBody(this); }
