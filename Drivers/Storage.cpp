#include "Drivers/Storage.h"

int Storage::atapiDriver = -1;
bool Storage::useATAPI_MMC2 = false;
