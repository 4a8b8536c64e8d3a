#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A value representation code of at most two characters, packed into 16 bits
// (first character in the low byte); 0 is the empty code.
class VrCode {
public:
    constexpr VrCode() = default;
    static constexpr VrCode Of(const char (&text)[3]) { return VrCode(uint8_t(text[0]), uint8_t(text[1])); }
    // Upper-cases ASCII letters; keeps the first two characters of a longer text.
    static VrCode FromText(std::u16string_view text);
    static VrCode FromBytes(uint8_t first, uint8_t second);

    constexpr bool Empty() const { return packed_ == 0; }
    constexpr uint16_t Packed() const { return packed_; }
    std::u16string Text() const;
    constexpr bool operator==(const VrCode&) const = default;

private:
    constexpr VrCode(uint8_t first, uint8_t second)
        : packed_(first == 0 ? 0 : uint16_t(first | (second << 8)))
    {
    }
    uint16_t packed_ = 0;
};

namespace vr {
inline constexpr VrCode AE = VrCode::Of("AE"), AS = VrCode::Of("AS"), AT = VrCode::Of("AT"), CS = VrCode::Of("CS"),
                        DA = VrCode::Of("DA"), DS = VrCode::Of("DS"), DT = VrCode::Of("DT"), FD = VrCode::Of("FD"),
                        FL = VrCode::Of("FL"), IS = VrCode::Of("IS"), LO = VrCode::Of("LO"), LT = VrCode::Of("LT"),
                        OB = VrCode::Of("OB"), OF = VrCode::Of("OF"), OW = VrCode::Of("OW"), PN = VrCode::Of("PN"),
                        SH = VrCode::Of("SH"), SL = VrCode::Of("SL"), SQ = VrCode::Of("SQ"), SS = VrCode::Of("SS"),
                        ST = VrCode::Of("ST"), TM = VrCode::Of("TM"), UI = VrCode::Of("UI"), UL = VrCode::Of("UL"),
                        UN = VrCode::Of("UN"), US = VrCode::Of("US"), UT = VrCode::Of("UT"), OD = VrCode::Of("OD"),
                        OL = VrCode::Of("OL"), OV = VrCode::Of("OV"), SV = VrCode::Of("SV"), UC = VrCode::Of("UC"),
                        UR = VrCode::Of("UR"), UV = VrCode::Of("UV");
} // namespace vr

// What the standard says of one VR (the table is dicom/VrFacts.inc).
enum class VrLengthField : uint8_t { Short, Long };
enum class VrKind : uint8_t { Text, Binary, Sequence };
struct VrFacts {
    VrCode code;
    VrLengthField length; // Long: explicit VR gives a reserved field and a 32-bit length
    uint8_t padding; // the byte that pads a value to even length
    uint8_t swapWidth; // the words a big-endian value swaps; 0 for none
    VrKind kind;
};

// The facts of a DICOM VR; null for any other code, the empty one included.
const VrFacts* FactsOf(VrCode code);
// Explicit VR gives this VR a reserved 16-bit field and a 32-bit length (a header of 12
// bytes); every other known VR a 16-bit length (8 bytes).
bool HasLongLengthField(VrCode code);
// The width of the words a big-endian value of this VR swaps; 0 for none.
size_t SwapWidth(VrCode code);

// The value representation of one element: the code the file or the dictionary states,
// and a code guessed from the value when there is none.
class CDicomVR {
public:
    VrCode code;
    VrCode guessedCode;

    // The effective VR: code, else guessedCode.
    VrCode Effective() const { return code.Empty() ? guessedCode : code; }
    std::u16string GetCode() const { return Effective().Text(); }
    bool Is(std::u16string_view text) const { return code == VrCode::FromText(text); }

    // Guesses a VR from the value bytes into guessedCode. `length` is the element's length,
    // which may exceed the bytes held; positions past the bytes read as 0.
    void GuessFromValue(std::span<const uint8_t> bytes, uint32_t length, bool usesLongField);
};
