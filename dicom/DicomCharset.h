#pragma once

#include <string>
#include <string_view>

// Conversion between the bytes of text values and UTF-16 under a Specific Character Set
// (0008,0005). Code page numbers are Windows code page identifiers; 0 is the default
// code page (Windows-1252 here).

// Code page of the first defined term found anywhere in the character set text, or 0.
int DicomCodePageFor(std::u16string_view characterSet);

// Decodes bytes (which end at their first NUL byte) with the one code page of the whole
// character set text. Korean designation escapes are removed first for code page 949.
std::u16string DicomDecodeTextSingle(std::string_view bytes, std::u16string_view characterSet);

// As DicomDecodeTextSingle, but person-name component groups (split at '=') may each use
// the code page of their own term of a multi-valued character set.
std::u16string DicomDecodeText(std::string_view bytes, std::u16string_view characterSet);

// Encodes text into bytes with the code page of the whole character set text (with Korean
// designation escapes inserted for code page 949). The result carries no trailing NUL.
std::string DicomEncodeTextSingle(std::u16string_view text, std::u16string_view characterSet);

// The inverse of DicomDecodeText.
std::string DicomEncodeText(std::u16string_view text, std::u16string_view characterSet);
