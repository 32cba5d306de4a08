// A test may drive screens of several families: not refused.
#include "dialog/disk/DiskDialogs.h"
