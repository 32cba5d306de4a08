#include "engine/QD6.h"

QD6* theQD6 = nullptr;
