// The 40 operations of the usfs file-system interface, named by their
// signature strings: the server's table and the client's mapping share
// them (function id = 256 + position).
#pragma once

#include "remfold/usfs/Iapc.h"

constexpr int32 kUsfsFunctionCount = 40;
extern const iapc_function_entry name_to_id_usfs_server[kUsfsFunctionCount];

enum : int32 {
  kUsfsStopServer = 256,
  kUsfsMount,
  kUsfsUnmount,
  kUsfsWalk,
  kUsfsReadLink,
  kUsfsReadVNode,
  kUsfsWriteVNode,
  kUsfsRemoveVNode,
  kUsfsRStat,
  kUsfsWStat,
  kUsfsAccess,
  kUsfsCreate,
  kUsfsOpen,
  kUsfsRead,
  kUsfsWrite,
  kUsfsFreeCookie,
  kUsfsClose,
  kUsfsMkDir,
  kUsfsSymlink,
  kUsfsLink,
  kUsfsRename,
  kUsfsUnlink,
  kUsfsRmDir,
  kUsfsOpenDir,
  kUsfsReadDir,
  kUsfsRewindDir,
  kUsfsCloseDir,
  kUsfsFreeDirCookie,
  kUsfsRFSStat,
  kUsfsWFSStat,
  kUsfsOpenAttrDir,
  kUsfsCloseAttrDir,
  kUsfsFreeAttrCookie,
  kUsfsRewindAttrDir,
  kUsfsReadAttrDir,
  kUsfsStatAttr,
  kUsfsReadAttr,
  kUsfsWriteAttr,
  kUsfsRemoveAttr,
  kUsfsRequestNotification,
};
