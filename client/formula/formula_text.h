// Lexical helpers of the formula language, shared by the compiler and the
// editor.
#pragma once
#include <cstdint>

// Bytes 1..32, 127 and 255.
inline bool IsFormulaBlank(unsigned char c) { return (c >= 1 && c <= 32) || c == 127 || c == 255; }
inline bool IsFormulaLead(unsigned char c) { return c >= 0x81; }
inline bool IsFormulaTrail(unsigned char c) { return c >= 0x40 && c != 0x7F && c != 0xFF; }

// Position after blanks and comments from pos (never beyond length).
int32_t SkipFormulaBlanks(const char* text, int32_t length, int32_t pos);
// Whether the next character after blanks and comments is c.
bool ExpectFormulaChar(const char* text, int32_t length, int32_t pos, char c);
// Digits with at most one point, shorter than 32 characters (empty: true).
bool IsNumberText(const char* text, int32_t length);
double ParseNumberText(const char* text, int32_t length);
// The identifier that ends at pos (inclusive) copied into buffer (at least
// 64 bytes); when the character at pos is no identifier character, that one
// character. Returns the length copied.
int32_t ScanIdentifierBack(const char* text, int32_t pos, char* buffer);
// The drawing-function names.
bool IsDrawFunctionName(const char* text, int32_t length);
// Upper-cases ASCII letters from the first non-blank character on, stepping
// over double-byte characters.
void UpperCaseFormula(char* text);
