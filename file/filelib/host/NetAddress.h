// Dotted IPv4 address text, as the host network settings and the server
// settings store it.
#pragma once

// Parses a dotted address at `cursor`. Blanks around the parts are skipped; a
// zero byte, line feed or double quote ends the address and stays under the
// cursor. Missing trailing parts are zero ("10.1" is 10.1.0.0, "" is 0.0.0.0).
// A part above 255, a fourth full stop, a blank inside a number or any other
// character fails. On failure neither the cursor nor the parts change.
bool my_inet_aton(char*& cursor, int* first, int* second, int* third, int* fourth);

// Writes "a.b.c.d" (at most 16 bytes with the terminator) when every value is
// 0 to 255; otherwise writes nothing and answers false.
bool my_inet_ntop4(char* text, int first, int second, int third, int fourth);
