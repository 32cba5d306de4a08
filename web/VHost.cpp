// The web server's virtual hosts: each maps a host name to a web root.
#include "web/VHost.h"

#include "platform/support/FoldedText.h"

// Looks up hosts by name and MIME types by path pattern. Both searches run in the order of adding
// and stop at the first match, so an earlier entry hides a later one.
const char* const kDEFAULT_HOST = "Default-Host";

void VResource::SetMimeType(const char* type) { strxcpy(mimeType_, type, sizeof mimeType_); }

// A resource without patterns matches nothing.
bool VResource::Match(const char* path, bool real) const {
  if (real != real_) return false;
  for (auto const& p : patterns_)
    if (match_pattern(p.c_str(), path)) return true;
  return false;
}

// *found is left untouched when nothing matches, so the caller must set it beforehand.
const char* VResList::MatchVRes(const char* path, bool real, VResource** found) const {
  for (auto const& r : resources_) {
    if (!r->Match(path, real)) continue;
    if (found != nullptr) *found = r.get();
    return r->MimeType();
  }
  return nullptr;
}

VHost::VHost() { realms_.SetDefaultRealmName("Glenmarsh"); }

VHost* VHostsList::FindVHost(const char* name) const {
  // A null name is looked up as "", which finds only a host whose name is empty.
  const char* const wanted = name != nullptr ? name : "";
  for (auto const& h : hosts_)
    if (platform::CompareFolded(h->GetHost(), wanted) == 0) return h.get();
  return nullptr;
}

const char* VHostsList::FindWebroot(const char* name) const {
  VHost* const host = FindVHost(name);
  return host != nullptr ? host->GetWebroot() : nullptr;
}
