// The BSD socket calls the system makes (the FTP library, the network link,
// the mail client, the runtime's socket class): sockets, addresses, name
// look-up, socket options, poll-based time-outs and the host's interfaces.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>
