// A family's file that reaches into another family: the check refuses it.
#include "dialog/edit/EditDialogs.h"
#include "dialog/frame/Dialog.h"
#include "dialog/disk/DiskDialogs.h"
