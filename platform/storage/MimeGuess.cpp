// Storage facade: the type a file's name gives.
#include "platform/storage/MimeGuess.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

// Hashed: looked up for every file served that carries no type of its own.
const std::unordered_map<std::string, std::string>& Table() {
  // Guesses a type from the part of a name after its last dot. The first lookup reads the host's
  // extension table into a hash map, once even when several threads arrive together; after that
  // the map is only read, so lookups take no lock.
  static std::unordered_map<std::string, std::string> table;
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type, ext;
      words >> type;
      while (words >> ext) {
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        // emplace keeps the entry already there, so the first type listed for an extension wins.
        table.emplace(ext, type);
      }
    }
  });
  return table;
}

}  // namespace

status_t guess_mime_type(const char* leaf, char* type) {
  if (leaf == nullptr || type == nullptr) return B_BAD_VALUE;
  const char* const dot = std::strrchr(leaf, '.');
  // "a.tar.GZ" is looked up as "gz", while a name without a dot or ending in one has no extension.
  if (dot == nullptr || dot[1] == '\0') return B_ENTRY_NOT_FOUND;
  std::string ext = dot + 1;
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto const& table = Table();
  auto const it = table.find(ext);
  // A type of exactly B_MIME_TYPE_LENGTH characters is refused too, since the strcpy below also
  // writes the terminator.
  if (it == table.end() || it->second.size() >= B_MIME_TYPE_LENGTH) return B_ENTRY_NOT_FOUND;
  std::strcpy(type, it->second.c_str());
  return B_OK;
}
