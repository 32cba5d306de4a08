// The interface of the web server's request modules: the parameter block a
// module's "handle_request" receives and the entry points it exports (all
// extern "C"):
//   status_t init_module(void);                       optional, 0 to load
//   void shutdown_module(void);                       optional
//   bool can_handle_resource(const char* mimeType, http_method method,
//                            int32* priority);        required: the bid
//   int32 handle_request(RequestPB* pb);              required
// A module is loaded into the server and calls the server's own classes
// (HTTPRequest, HTTPRealmList, BPath ...), which the server exports.
#pragma once

#include <vector>

#include "platform/http/HttpRealm.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpText.h"
#include "platform/storage/Path.h"

struct stat;
class VHost;
class HModule;
struct RequestPB;

typedef int32 (*handle_request_func)(RequestPB* pb);
typedef bool (*can_handle_resource_func)(const char* mimeType, http_method method, int32* priority);
typedef status_t (*init_module_func)();
typedef void (*shutdown_module_func)();
typedef int32 (*log_printf_func)(const char* format, ...);

struct RequestPB {
  HTTPRequest* request;
  BPath* webroot;                     // the host's web root (a system path)
  VHost* vhost;                       // the host, with its resource list
  HTTPRealmList* realms;              // the host's realms
  brokenURI* uri;                     // path decoded; "index.html" appended to a folder
  char** environ;                     // the process environment
  bool resourceFlag;                  // the matched resource's second flag; true when none matched
  int32 connection;                   // serial number of the connection's handler
  uint32 reserved;                    // 0
  handle_request_func handleRequest;  // resolves a changed block again
  log_printf_func logPrintf;
  BPath* resourcePath;  // "/" + the path, or its nearest existing ancestor
  std::vector<HModule*>* modules;
  char* mimeType;     // the node's own type, or the virtual resource's
  FieldList* extras;  // the matched resource's extra fields, or null
  bool moduleResult;  // set by the module; the handler reports its negation
};

// For a module handling pb: the status (links followed) the server found
// for the entry at pb->resourcePath while resolving this request, so the
// module need not look at the file again; false when the resource is no
// existing entry, or the block is not the one in hand.
bool PW_ResourceStatus(const RequestPB* pb, struct stat* st);
