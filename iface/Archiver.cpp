#include "iface/Archiver.h"

Archiver* theArchiver = nullptr;

Archiver::Archiver() {
  if (theArchiver == nullptr) theArchiver = this;
}

Archiver::~Archiver() {
  if (theArchiver == this) theArchiver = nullptr;
}

void Archiver::GetMessage(char* line1, char* line2) {
  if (line1 != nullptr) line1[0] = 0;
  if (line2 != nullptr) line2[0] = 0;
}
