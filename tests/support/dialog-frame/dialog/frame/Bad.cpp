// A framework file that reaches up into a family: the check refuses it.
#include "dialog/frame/Dialog.h"
#include "dialog/disk/DiskDialogs.h"
