// The file types of an FTP volume's files, which carry none of their own: extension to type.
#include "remfold/server/MimeTypeTable.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The generic file look: a blank page with a folded corner, black outline,
// grey fold, white inside, on a transparent ground.
struct DefaultIcons {
  uint8 large[1024];
  uint8 small[256];
  DefaultIcons() {
    Draw(large, 32);
    Draw(small, 16);
  }
  static void Draw(uint8* pixels, int size) {
    constexpr uint8 kTransparent = 255, kBlack = 0, kGrey = 16, kWhite = 63;
    // At size 32 the page spans columns 4 to 27 with a fold of 8; at size 16 it spans 2 to 13 with
    // a fold of 4.
    int const left = size / 8, right = size - size / 8 - 1, top = 0, bottom = size - 1;
    int const fold = size / 4;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8 c = kTransparent;
        bool const inside = x >= left && x <= right && y >= top && y <= bottom;
        // The cut is the triangle beyond the fold's diagonal. At size 32, row 0 loses columns 20
        // to 27 and row 7 only column 27, so the diagonal that foldEdge tests is the last pixel
        // kept in each of those rows.
        bool const cut = x > right - fold && y < top + fold && (x - (right - fold)) > (y - top);
        if (inside && !cut) {
          bool const edge = x == left || x == right || y == top || y == bottom;
          bool const foldEdge = x == right - fold + (y - top) && y < top + fold;
          c = edge || foldEdge ? kBlack : kWhite;
          // The grey lines are set last and win over black: at size 32 the pixel at column 19, row
          // 0 ends up grey.
          if (x == right - fold && y <= top + fold) c = kGrey;
          if (y == top + fold && x >= right - fold) c = kGrey;
        }
        pixels[y * size + x] = c;
      }
  }
};

const DefaultIcons& defaults() {
  static DefaultIcons d;
  return d;
}

// The sorted vectors are built and searched in this one byte order; a search in a different order
// could miss entries.
bool TextBefore(const std::string& a, const char* b) { return strcmp(a.c_str(), b) < 0; }

}  // namespace

// A file that cannot be opened yields an empty list, since the first getline fails. A line
// "text/html html htm" gives one type with two extensions.
std::vector<std::pair<std::string, std::vector<std::string>>> HostMimeDatabase::InstalledTypes()
    const {
  std::vector<std::pair<std::string, std::vector<std::string>>> types;
  std::ifstream in(fPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type) || type.find('/') == std::string::npos) continue;
    std::vector<std::string> extensions;
    while (words >> extension) extensions.push_back(extension);
    // A type without extensions is kept too, so that GetUniqueType can find it.
    types.emplace_back(type, std::move(extensions));
  }
  return types;
}

MimeTypeTable::Icon::Icon(const char* name, uint8 (*largeIcon)[1024], uint8 (*smallIcon)[256])
    : type(name) {
  memcpy(large, *largeIcon, sizeof large);
  memcpy(small, *smallIcon, sizeof small);
}

MimeTypeTable::MimeTypeTable(const MimeDatabase* database) : fDatabase(database) {
  // fOwnDatabase stays null when the caller passes a database, so the destructor deletes only the
  // table's own. A passed one must outlive the table, because FindIcon reads it later.
  if (fDatabase == nullptr) fDatabase = fOwnDatabase = new HostMimeDatabase;
  fExtensions.reserve(200);
  fTypes.reserve(200);
  fIcons.reserve(200);
  for (auto& [type, extensions] : fDatabase->InstalledTypes()) {
    auto at = std::lower_bound(fTypes.begin(), fTypes.end(), type.c_str(), TextBefore);
    if (at == fTypes.end() || *at != type) fTypes.insert(at, type);
    for (const std::string& extension : extensions) {
      // The first type that claims an extension keeps it.
      auto e = std::lower_bound(
          fExtensions.begin(), fExtensions.end(), extension.c_str(),
          [](const ExtensionAndType& x, const char* key) { return TextBefore(x.extension, key); });
      if (e == fExtensions.end() || e->extension != extension)
        fExtensions.insert(e, ExtensionAndType{extension, type});
    }
  }
}

MimeTypeTable::~MimeTypeTable() {
  for (Icon* icon : fIcons) delete icon;
  delete fOwnDatabase;
}

// The result points into fExtensions, which only the constructor changes, so it holds for the
// table's lifetime.
const char* MimeTypeTable::FindType(const char* extension) const {
  if (extension == nullptr) return nullptr;
  auto e = std::lower_bound(
      fExtensions.begin(), fExtensions.end(), extension,
      [](const ExtensionAndType& x, const char* key) { return TextBefore(x.extension, key); });
  return e != fExtensions.end() && e->extension == extension ? e->type.c_str() : nullptr;
}

const char* MimeTypeTable::TypeForExtension(const char* extension) const {
  const char* type = FindType(extension);
  return type != nullptr ? type : fDefaultType.c_str();
}

// There is no default here: null means the type is not installed. The result is the table's single
// stored copy, so equal types give equal pointers.
const char* MimeTypeTable::GetUniqueType(const char* type) const {
  if (type == nullptr) return nullptr;
  auto at = std::lower_bound(fTypes.begin(), fTypes.end(), type, TextBefore);
  return at != fTypes.end() && *at == type ? at->c_str() : nullptr;
}

// A miss adds to fIcons, so concurrent callers need a lock; Global holds its own around the icon
// calls. The icons are separate heap objects, so a returned pointer survives later insertions.
const MimeTypeTable::Icon* MimeTypeTable::FindIcon(const char* type) {
  if (type == nullptr) type = "";
  auto at =
      std::lower_bound(fIcons.begin(), fIcons.end(), type,
                       [](const Icon* x, const char* key) { return TextBefore(x->type, key); });
  if (at != fIcons.end() && (*at)->type == type) return *at;
  ++fFetches;
  uint8 large[1024], small[256];
  std::string const name = type;
  // "text/plain" gives "text". Without a slash, find returns npos and substr the whole name, so
  // the second lookup below is skipped as a repeat.
  std::string const super = name.substr(0, name.find('/'));
  bool found = fDatabase->GetIcon(name, &large, &small) ||
               (super != name && fDatabase->GetIcon(super, &large, &small)) ||
               fDatabase->GetPreferredAppIcon(name, &large, &small);
  if (!found) {
    // The default look is stored like a fetched icon, so a type without icons goes through the
    // database lookups only once.
    memcpy(large, defaults().large, sizeof large);
    memcpy(small, defaults().small, sizeof small);
  }
  auto* icon = new Icon(type, &large, &small);
  // The position found above still holds, as nothing has touched fIcons since.
  fIcons.insert(at, icon);
  return icon;
}

bool MimeTypeTable::GetSmallIcon(const char* type, uint8 (*icon)[256]) {
  const Icon* found = FindIcon(type);
  if (found == nullptr) return false;
  memcpy(*icon, found->small, sizeof found->small);
  return true;
}

bool MimeTypeTable::GetLargeIcon(const char* type, uint8 (*icon)[1024]) {
  const Icon* found = FindIcon(type);
  if (found == nullptr) return false;
  memcpy(*icon, found->large, sizeof found->large);
  return true;
}
