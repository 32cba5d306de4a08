/*
 * Defines two static string pools of 32768 and 4096 bytes.
 */
#include "file/ra2424/TL_EDLparse.h"

StringAllocator gTLParseStrAllocObj(32768);
StringAllocator TL_EDLparse::sStackAllocObj(4096);
