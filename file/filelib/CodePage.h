// Conversion from UTF-8 to the platform-numbered one-byte code pages.
#pragma once

enum : unsigned long {
  B_ISO1_CONVERSION = 0,  // ISO 8859-1
  B_MAC_ROMAN_CONVERSION = 10,
};

// Converts as much of the source as fits into the destination. On entry
// *sourceLength and *destinationLength are the sizes, on return the bytes
// consumed and produced. A character without an equivalent, and a byte that
// does not start a valid UTF-8 sequence, become the substitute; an
// incomplete sequence at the end of the source is left unconsumed. 0, or
// B_BAD_VALUE for an unknown conversion or a null argument.
int convert_from_utf8(unsigned long conversion, char const* source, long* sourceLength,
                      char* destination, long* destinationLength, long* state, char substitute);
