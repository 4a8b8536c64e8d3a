#pragma once

#include <string_view>

// How the pixel data of a data set is compressed, as stated by its transfer syntax.
enum class CompressionKind {
    None,
    Unknown,
    JPEG,
    JPEGLossless,
    JPEGLSLossless,
    JPEGLSLossy,
    JPEG2000Lossless,
    JPEG2000Lossy,
    RLE,
};

// "NONE", "UNKNOWN", "JPEG", "JPEG Lossless", "JPEG-LS Lossless", "JPEG-LS Lossy",
// "JPEG2000 Lossless", "JPEG2000 Lossy", "RLE".
const char* CompressionKindName(CompressionKind kind);

struct TransferSyntaxInfo {
    std::string_view uid;
    bool explicitVR;
    bool littleEndian;
    CompressionKind kind;
};

// The transfer syntax with this UID (compared without regard to case), or null.
const TransferSyntaxInfo* FindTransferSyntax(std::string_view uid);

// The compression kind that a Transfer Syntax UID text (already trimmed) states:
// Unknown for an empty text or a UID not listed.
CompressionKind CompressionKindOf(std::string_view uid);

inline constexpr std::string_view ImplicitVRLittleEndianUid = "1.2.840.10008.1.2";
inline constexpr std::string_view ExplicitVRLittleEndianUid = "1.2.840.10008.1.2.1";
inline constexpr std::string_view ExplicitVRBigEndianUid = "1.2.840.10008.1.2.2";
