// The program's one logger and its assertion reports.
// (Declarations other code relies on; the logger itself lives in RTXDebug.cpp.)
#pragma once

void Printf(char const* format, ...) __attribute__((format(printf, 1, 2)));
void Printf(int flag, char const* format, ...) __attribute__((format(printf, 2, 3)));
void Step(char const* format, ...) __attribute__((format(printf, 1, 2)));
void PutString(char const* text);
void PutString(int flag, char const* text);
void PrintStatus(int a, int b, char const* text);

// Logs "%s(%d) ASSERT! [%.42s]", counts it, continues (or parks the thread when fatal).
void AssertFailedLine(char const* expression, char const* file, int line, int fatal);
// The containers' report: "Assertion Failed: file %s, line %d"; the caller continues.
void AfxAssertFailedLine(char const* file, int line);
