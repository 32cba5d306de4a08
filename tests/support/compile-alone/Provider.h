// Fixture of the alone-compile check's test: a header that stands alone.
#pragma once

#include <string>

struct Name {
  std::string text;
};
