#include "iface/Archiver.h"

Archiver* theArchiver = nullptr;

Archiver::Archiver() {
  if (theArchiver == nullptr) theArchiver = this;
}

Archiver::~Archiver() {
  if (theArchiver == this) theArchiver = nullptr;
}
