// The BSD socket calls of the code that is itself a socket layer: the
// runtime's socket class, the FTP library, the network link and remfold's
// FTP client. cmake/CheckHostIncludes.cmake names the files that may
// include it; the rest of the system uses platform/kernel/Sockets.h.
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
