/*
 * Maps Transfer Syntax UIDs to their VR form, byte order and compression kind through one static
 * table searched front to back, and names each compression kind. CompressionKindOf builds on
 * FindTransferSyntax, which compares UIDs with ASCII case folding.
 */
#include "dicom/TransferSyntax.h"

#include <algorithm>
#include <iterator>

namespace {

using K = CompressionKind;

// Each row is UID, explicit VR, little endian, compression kind. Only the two implicit-VR rows
// have explicitVR false, and only the big-endian row has littleEndian false.
constexpr TransferSyntaxInfo TransferSyntaxes[] = {
    {"1.2.840.10008.1.2", false, true, K::None},
    {"1.2.840.10008.1.2.1", true, true, K::None},
    {"1.2.840.10008.1.2.1.99", true, true, K::None}, // deflated; read as it stands
    {"1.2.840.10008.1.2.2", true, false, K::None},
    {"1.2.840.10008.1.20", false, true, K::None},
    {"1.2.840.10008.1.2.4.50", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.51", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.52", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.53", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.54", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.55", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.56", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.60", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.61", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.62", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.63", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.64", true, true, K::JPEG},
    {"1.2.840.10008.1.2.4.57", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.58", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.59", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.65", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.66", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.70", true, true, K::JPEGLossless},
    {"1.2.840.10008.1.2.4.80", true, true, K::JPEGLSLossless},
    {"1.2.840.10008.1.2.4.81", true, true, K::JPEGLSLossy},
    {"1.2.840.10008.1.2.4.90", true, true, K::JPEG2000Lossless},
    {"1.2.840.10008.1.2.4.91", true, true, K::JPEG2000Lossy},
    {"1.2.840.10008.1.2.5", true, true, K::RLE},
};

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // Only ASCII A to Z are folded; every other byte must match exactly, and texts of differing
    // sizes never match.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

const char* CompressionKindName(CompressionKind kind)
{
    switch (kind) {
    case K::None: return "NONE";
    case K::Unknown: return "UNKNOWN";
    case K::JPEG: return "JPEG";
    case K::JPEGLossless: return "JPEG Lossless";
    case K::JPEGLSLossless: return "JPEG-LS Lossless";
    case K::JPEGLSLossy: return "JPEG-LS Lossy";
    case K::JPEG2000Lossless: return "JPEG2000 Lossless";
    case K::JPEG2000Lossy: return "JPEG2000 Lossy";
    case K::RLE: return "RLE";
    }
    // Reached only for a value outside the listed enumerators.
    return "UNKNOWN";
}

const TransferSyntaxInfo* FindTransferSyntax(std::string_view uid)
{
    const auto found = std::find_if(std::begin(TransferSyntaxes), std::end(TransferSyntaxes),
        [&](const TransferSyntaxInfo& ts) { return EqualIgnoringCase(ts.uid, uid); });
    // The pointer is into the static table, so it stays valid for the whole program.
    return found == std::end(TransferSyntaxes) ? nullptr : found;
}

CompressionKind CompressionKindOf(std::string_view uid)
{
    // An empty text skips the search. It and an unlisted UID give Unknown, while a listed
    // uncompressed syntax gives None; for example, "1.2.840.10008.1.2.1" gives None.
    const TransferSyntaxInfo* ts = uid.empty() ? nullptr : FindTransferSyntax(uid);
    return ts ? ts->kind : K::Unknown;
}
