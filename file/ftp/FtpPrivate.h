// Helpers shared by the library's own files.
#pragma once

#include "file/ftp/FtpLibrary.h"

namespace ftp {

// -139 for a missing record, -138 for one without the magic text, else 0.
int CheckRecord(FtpConnectionRecord const* connection);
// Stores the code as the connection's last error and gives it back.
int Fail(FtpConnectionRecord* connection, int code);
// Clears the transfer buffer, freeing it when the library owns it.
void DeallocateHost(FtpConnectionRecord* connection);
// Closes the data and control connections and frees the transfer buffer.
void ShutdownHost(FtpConnectionRecord* connection);
// 1 when a reply can be read within the seconds, 0 when not, -1 on error.
int WaitResponse(FtpConnectionRecord* connection, int seconds);

}  // namespace ftp
