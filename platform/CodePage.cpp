#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

size_t Iso2022EscapeLength(std::string_view bytes)
{
    if (bytes.empty() || bytes[0] != '\x1B')
        return 0;
    size_t i = 1;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F)
        ++i;
    if (i == 1)
        return 0; // ESC [ and the like are terminal controls, not code designations
    return i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x7E ? i + 1 : 0;
}

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// ---- iconv plumbing ------------------------------------------------------------------

// An iconv descriptor carries conversion state and must not be shared between threads,
// so every thread keeps its own, opened on first use and closed when the thread ends.
class IconvCache {
public:
    IconvCache() = default;
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;
    ~IconvCache()
    {
        for (const Entry& entry : entries_) {
            if (entry.cd != kUnavailable)
                iconv_close(entry.cd);
        }
    }

    // The descriptor for the conversion, or nullopt when iconv does not offer it.
    std::optional<iconv_t> Get(const char* to, const char* from)
    {
        for (const Entry& entry : entries_) {
            if (entry.to == to && entry.from == from)
                return Usable(entry.cd);
        }
        entries_.push_back({to, from, iconv_open(to, from)});
        return Usable(entries_.back().cd);
    }

private:
    static inline const iconv_t kUnavailable = reinterpret_cast<iconv_t>(-1);
    struct Entry {
        std::string to;
        std::string from;
        iconv_t cd;
    };
    static std::optional<iconv_t> Usable(iconv_t cd)
    {
        if (cd == kUnavailable)
            return std::nullopt;
        return cd;
    }
    std::vector<Entry> entries_;
};

std::optional<iconv_t> OpenIconv(const char* to, const char* from)
{
    thread_local IconvCache cache;
    return cache.Get(to, from);
}

// Runs all of input through cd, appending to output. Wherever iconv rejects the input
// (invalid, incomplete or unmappable), replace(rest, output) appends a substitute and
// returns how many bytes of rest to skip; at least one byte is always skipped.
template <typename Replace> void RunIconv(iconv_t cd, std::string_view input, std::string& output, Replace replace)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // start from the initial shift state
    char* in = const_cast<char*>(input.data()); // iconv's signature, never written
    size_t inLeft = input.size();
    std::array<char, 256> chunk; // far more than any single character needs
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        const size_t inBefore = inLeft;
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        output.append(chunk.data(), out);
        const bool progressed = inLeft < inBefore || out != chunk.data();
        const bool failed = result == static_cast<size_t>(-1) && error != E2BIG;
        if (progressed && !failed)
            continue;
        if (inLeft == 0)
            break;
        const size_t skip = std::clamp<size_t>(replace(std::string_view(in, inLeft), output), 1, inLeft);
        in += skip;
        inLeft -= skip;
    }
    char* out = chunk.data();
    size_t outLeft = chunk.size();
    iconv(cd, nullptr, nullptr, &out, &outLeft); // return to the initial shift state
    output.append(chunk.data(), out);
}

std::u16string FromUtf16Bytes(const std::string& bytes)
{
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

std::optional<std::u16string> DecodeWithIconv(const char* charset, std::string_view bytes)
{
    const std::optional<iconv_t> cd = OpenIconv(kUtf16, charset);
    if (!cd)
        return std::nullopt;
    std::string utf16;
    RunIconv(*cd, bytes, utf16, [](std::string_view, std::string& out) {
        out.append(reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement);
        return size_t{1};
    });
    return FromUtf16Bytes(utf16);
}

std::optional<std::string> EncodeWithIconv(const char* charset, std::u16string_view text)
{
    const std::optional<iconv_t> cd = OpenIconv(charset, kUtf16);
    if (!cd)
        return std::nullopt;
    std::string encoded;
    const std::string_view input(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    RunIconv(*cd, input, encoded, [cd](std::string_view rest, std::string& out) {
        // The '?' goes through the converter too, so a stateful encoding shifts back first.
        static constexpr char16_t kQuestionMark = u'?';
        char* in = const_cast<char*>(reinterpret_cast<const char*>(&kQuestionMark));
        size_t inLeft = sizeof kQuestionMark;
        std::array<char, 16> chunk;
        char* o = chunk.data();
        size_t outLeft = chunk.size();
        iconv(*cd, &in, &inLeft, &o, &outLeft);
        out.append(chunk.data(), o);
        // A whole surrogate pair is one character and gets one '?'.
        std::array<char16_t, 2> units{};
        std::memcpy(units.data(), rest.data(), std::min(rest.size(), sizeof units));
        const bool pair = rest.size() >= sizeof units && IsHighSurrogate(units[0]) && IsLowSurrogate(units[1]);
        return pair ? sizeof units : sizeof(char16_t);
    });
    return encoded;
}

// ---- code page 0: Windows-1252 -------------------------------------------------------

// Bytes 80..9F; the rest of the code page equals Latin-1. The five bytes Windows leaves
// unassigned map to the C1 controls of the same value so that every byte round-trips.
constexpr std::array<char16_t, 32> kWindows1252From80 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string DecodeWindows1252(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252From80[b - 0x80] : char16_t{b});
    }
    return text;
}

std::string EncodeWindows1252(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        const auto* found = std::find(kWindows1252From80.begin(), kWindows1252From80.end(), c);
        if (found != kWindows1252From80.end()) {
            bytes.push_back(static_cast<char>(0x80 + (found - kWindows1252From80.begin())));
            continue;
        }
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        bytes.push_back('?');
    }
    return bytes;
}

// ---- code page 50222: ISO 2022 Japanese ----------------------------------------------

// glibc's ISO-2022-JP decoder passes JIS X 0201 katakana and JIS X 0212 escapes through
// as text, so the escapes are interpreted here and only the double-byte characters are
// handed to iconv, as EUC-JP.
class Iso2022JapaneseDecoder {
public:
    std::optional<std::u16string> Decode(std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size();)
            i += Step(bytes.substr(i));
        if (!ok_)
            return std::nullopt;
        return std::move(text_);
    }

private:
    enum class Set { kAscii, kKatakana, kJis0208, kJis0212 };
    struct Escape {
        std::string_view bytes; // after the ESC
        std::optional<Set> set; // nullopt: recognised, but changes nothing we decode
    };
    static constexpr std::array<Escape, 10> kEscapes = {{
        {"$B", Set::kJis0208}, {"$@", Set::kJis0208}, {"$(B", Set::kJis0208}, {"$(@", Set::kJis0208},
        {"$(D", Set::kJis0212}, {"(B", Set::kAscii},
        {"(J", Set::kAscii}, // JIS X 0201 Roman, read as ASCII: 5C stays the delimiter
        {"(I", Set::kKatakana}, {")I", std::nullopt}, // katakana in G1: 8-bit katakana is always accepted anyway
        {"&@", std::nullopt}, // announces a revised JIS X 0208, same characters
    }};
    static constexpr char kEsc = 0x1B, kShiftOut = 0x0E, kShiftIn = 0x0F;

    // Consumes one character or control sequence from the front of rest; returns its size.
    size_t Step(std::string_view rest)
    {
        const auto b = static_cast<unsigned char>(rest[0]);
        if (b == kEsc)
            return EscapeOrLiteral(rest);
        if (b == kShiftOut || b == kShiftIn) {
            shiftedOut_ = b == kShiftOut;
            return 1;
        }
        const Set set = shiftedOut_ ? Set::kKatakana : set_;
        if (b <= 0x20 || b == 0x7F) {
            text_.push_back(b); // controls and space are the same in every set
        } else if (b >= 0x80) {
            text_.push_back(b >= 0xA1 && b <= 0xDF ? HalfWidthKatakana(b - 0x80) : kReplacement);
        } else if (set == Set::kJis0208 || set == Set::kJis0212) {
            return DoubleByte(rest, set);
        } else if (set == Set::kKatakana) {
            text_.push_back(b <= 0x5F ? HalfWidthKatakana(b) : kReplacement);
        } else {
            text_.push_back(b);
        }
        return 1;
    }

    size_t EscapeOrLiteral(std::string_view rest)
    {
        for (const Escape& escape : kEscapes) {
            if (rest.substr(1, escape.bytes.size()) != escape.bytes)
                continue;
            if (escape.set) {
                set_ = *escape.set;
                shiftedOut_ = false;
            }
            return 1 + escape.bytes.size();
        }
        // Any other escape (a designation of Korean or Latin-1, say) changes nothing this
        // decoder reads, and no escape is ever shown as text.
        if (const size_t length = Iso2022EscapeLength(rest))
            return length;
        text_.push_back(u'\x1B'); // a lone ESC is a character
        return 1;
    }

    size_t DoubleByte(std::string_view rest, Set set)
    {
        const auto second = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0;
        if (second < 0x21 || second > 0x7E) {
            text_.push_back(kReplacement); // lone first byte; what follows is read on its own
            return 1;
        }
        std::string eucJp = set == Set::kJis0212 ? "\x8F" : "";
        eucJp += static_cast<char>(rest[0] | 0x80);
        eucJp += static_cast<char>(second | 0x80);
        // One pair at a time: after an unassigned pair, iconv must not pair up the next bytes
        // out of step.
        const std::optional<std::u16string> decoded = DecodeWithIconv("EUC-JP", eucJp);
        if (!decoded)
            ok_ = false;
        else if (decoded->size() == 1 && decoded->front() != kReplacement)
            text_ += *decoded;
        else
            text_.push_back(kReplacement);
        return 2;
    }

    static char16_t HalfWidthKatakana(unsigned char jisX0201)
    {
        return static_cast<char16_t>(u'\uFF61' + (jisX0201 - 0x21));
    }

    std::u16string text_;
    Set set_ = Set::kAscii;
    bool shiftedOut_ = false;
    bool ok_ = true;
};

// ---- code page table -----------------------------------------------------------------

constexpr int kWindows1252 = 0, kIso2022Japanese = 50222;

const char* IconvCharset(int codePage)
{
    switch (codePage) {
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 874: return "CP874";
    case 932: return "CP932";
    case 949: return "CP949";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    case kIso2022Japanese: return "ISO-2022-JP"; // encoding only
    default: return nullptr;
    }
}

} // namespace

std::optional<std::u16string> DecodeCodePage(int codePage, std::string_view bytes)
{
    if (codePage == kWindows1252)
        return DecodeWindows1252(bytes);
    if (codePage == kIso2022Japanese)
        return Iso2022JapaneseDecoder().Decode(bytes);
    const char* charset = IconvCharset(codePage);
    if (charset == nullptr)
        return std::nullopt;
    return DecodeWithIconv(charset, bytes);
}

std::optional<std::string> EncodeCodePage(int codePage, std::u16string_view text)
{
    if (codePage == kWindows1252)
        return EncodeWindows1252(text);
    const char* charset = IconvCharset(codePage);
    if (charset == nullptr)
        return std::nullopt;
    return EncodeWithIconv(charset, text);
}

} // namespace platform
