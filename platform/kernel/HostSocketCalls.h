// The BSD socket calls in one include, for the platform layer's own code;
// everything above it uses platform/kernel/Sockets.h
// (cmake/CheckHostIncludes.cmake refuses this bundle elsewhere).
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
