// The host's socket address, host entry and time-of-day types, for the FTP
// library, whose interface is written in them. Types only: its calls go
// through platform/kernel/Sockets.h, Files.h and Process.h.
#pragma once

#include <netdb.h>       // hostent
#include <netinet/in.h>  // sockaddr_in, in_addr
#include <sys/time.h>    // timeval
