// Fixture of the alone-compile check's test: a header that leans on what
// its includer brought in (std::string without <string>).
#pragma once

inline std::string Greeting() { return "hello"; }
