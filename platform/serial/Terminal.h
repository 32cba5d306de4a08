// The terminal settings of a tty the system drives itself (the console's
// raw key mode): termios and its calls.
#pragma once

#include <termios.h>
