// The platform layer itself: not checked.
#pragma once

#include <termios.h>
