// Helpers shared by the library's own files.
#pragma once

#include <cstdarg>

#include "file/ftp/FtpLibrary.h"

namespace ftp {

// -139 for a missing record, -138 for one without the magic text, else 0.
int CheckRecord(FtpConnectionRecord const* connection);
// Stores the code as the connection's last error and gives it back.
int Fail(FtpConnectionRecord* connection, int code);
// Formats a command line into line (of size bytes); false (with the error
// reported and -139 stored) when it was cut or holds a carriage return or
// line feed, which would let a name start a command of its own.
bool FormatCommand(FtpConnectionRecord* connection, char* line, size_t size, char const* format,
                   va_list args);
// The reply record of a request, or none with "Malloc failed." and -123.
FtpReply* NewReply(FtpConnectionRecord* connection);
// The first line of a reply, "" when it has none.
char const* FirstLine(FtpReply const* reply);
// The line of a reply at index (from 0), or none.
char const* LineAt(FtpReply const* reply, int index);
bool IsAnonymousUser(char const* user);
// -175 with "Transfer buffer not allocated." when the connection has no
// transfer buffer (it is not open), else 0.
int NeedTransferBuffer(FtpConnectionRecord* connection);
// The server's receive buffer, asked for before a connection's first
// download by whichever command the server offers.
void AskServerBufferSize(FtpConnectionRecord* connection);

}  // namespace ftp
