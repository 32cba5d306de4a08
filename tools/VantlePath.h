// The file a tool's command line names, as the platform's file classes take
// it: "/boot/..." and relative paths as they stand (the machine's own name
// space, and the working folder); any other absolute host path through a
// relative path to it, so a tool run from the host's shell reads the file
// the shell names.
#pragma once

#include <string>

std::string Tools_PathArgument(const char* argument);
