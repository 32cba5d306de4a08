// Tests are not held to their library's declarations.
#include "low/Low.h"
