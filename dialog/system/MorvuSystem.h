// What the recorder asks of the platform about the machine itself: the
// user's "custom" folder, a program file's version, the processor, memory
// and kernel.
#pragma once

// Makes "/boot/home/morvu/custom" when "/boot/home/morvu" holds no entry of
// that name. 1 when the folder exists afterwards, else 0.
int MORVU_CustomInstalled();

// The file's modification time into *modificationTime (0 when it cannot be
// read; a null path: the program's own file). For a null path only, the
// program's own version record (the application kind) into the four
// numbers, MORVU_devNum set to its internal number, and 1; otherwise the
// numbers are left as they are and the result is 0.
int MORVU_Vantle(char const* path, long* modificationTime, unsigned int* major,
                 unsigned int* middle, unsigned int* minor, unsigned int* variety);

// Each text buffer holds at least this many bytes; longer texts are cut.
constexpr int kSystemInfoText = 64;
// Installed memory in megabytes, the processor's name, its clock in MHz and
// the kernel's name and release; any may be null. The platform's
// get_system_info status: 0 on success (nothing is written otherwise).
int MORVU_GetSystemInfo(int* ramMegabytes, char* processor, int* megahertz, char* systemText);
