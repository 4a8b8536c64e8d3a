#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows code page conversions, realised over glibc iconv.
// Code page 0 is Windows-1252 with its five unassigned bytes (81 8D 8F 90 9D) mapped to
// U+0081, U+008D, U+008F, U+0090 and U+009D, so that every byte decodes and round-trips.
namespace platform {

// Decodes bytes in the code page into UTF-16. Invalid sequences become U+FFFD, as the
// Windows conversion does; nullopt only when the code page is not supported.
std::optional<std::u16string> DecodeCodePage(int codePage, std::string_view bytes);

// Encodes UTF-16 text into the code page. Characters the code page lacks become '?', as
// the Windows conversion does; nullopt only when the code page is not supported.
std::optional<std::string> EncodeCodePage(int codePage, std::u16string_view text);

// The length of the ISO 2022 escape sequence at the start of `bytes` (ESC, one or more
// intermediate bytes 20-2F, one final byte 30-7E: the designations and announcements of
// code sets); 0 when none starts there.
size_t Iso2022EscapeLength(std::string_view bytes);

} // namespace platform
