// A private folder for one fuzz run: under $TMPDIR (else /tmp), named
// morvu-fuzz-TAG-XXXXXX, and removed when the run ends, so long campaigns
// leave nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzsupport {

inline std::vector<std::string>& TempFolders() {
  static std::vector<std::string>* folders = new std::vector<std::string>;
  return *folders;
}

inline std::string MakeTempFolder(char const* tag) {
  char const* base = std::getenv("TMPDIR");
  std::string pattern = base != nullptr && *base != 0 ? base : "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += std::string("/morvu-fuzz-") + tag + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (::mkdtemp(name.data()) == nullptr) std::abort();
  if (TempFolders().empty())
    std::atexit([] {
      std::error_code ec;
      for (std::string const& folder : TempFolders()) std::filesystem::remove_all(folder, ec);
    });
  TempFolders().emplace_back(name.data());
  return name.data();
}

}  // namespace fuzzsupport
