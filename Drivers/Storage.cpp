#include "Drivers/Storage.h"

int Storage::atapiDriver = -1;
