// A test of the system: below the line, not checked.
#pragma once

#include <unistd.h>
