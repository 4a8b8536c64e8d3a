#include "imaging/codecs/Jpeg2000Header.h"
#include "platform/CheckedNumbers.h"

#include <algorithm>

namespace {

constexpr uint16_t StartOfCodestream = 0xFF4F;
constexpr uint16_t ImageAndTileSize = 0xFF51;
constexpr uint16_t StartOfTile = 0xFF90;
constexpr uint64_t SmallestTilePart = 12 + 2; // SOT segment and SOD marker

// Where the codestream starts: at the first byte, or inside the JP2 'jp2c' box; the
// fragment's size when there is none.
size_t CodestreamStart(std::span<const uint8_t> fragment)
{
    if (fragment.size() >= 2 && checked::LoadBEAt(fragment, 0, 2) == StartOfCodestream)
        return 0;
    constexpr uint32_t CodestreamBox = 0x6A703263; // 'jp2c'
    for (size_t at = 0; fragment.size() - at >= 8;) {
        uint64_t length = checked::LoadBEAt(fragment, at, 4);
        size_t header = 8;
        if (length == 1 && fragment.size() - at >= 16) {
            length = checked::LoadBEAt(fragment, at + 8, 8);
            header = 16;
        }
        if (checked::LoadBEAt(fragment, at + 4, 4) == CodestreamBox)
            return at + header;
        if (length < header || length > fragment.size() - at)
            break;
        at += size_t(length);
    }
    return fragment.size();
}

uint64_t CeilDivide(uint64_t a, uint64_t b)
{
    return b == 0 ? 0 : (a + b - 1) / b;
}

bool IsPart2Transform(uint64_t marker)
{
    return marker == 0xFF74 || marker == 0xFF75 || marker == 0xFF77 || marker == 0xFF78;
}

// The marker segments after SIZ, up to the first tile: each a marker and a length.
bool HasPart2Transforms(std::span<const uint8_t> codestream, uint64_t at)
{
    while (at <= codestream.size() && codestream.size() - at >= 4) {
        const uint64_t marker = checked::LoadBEAt(codestream, at, 2);
        if (marker == StartOfTile || (marker >> 8) != 0xFF)
            return false;
        if (IsPart2Transform(marker))
            return true;
        at += 2 + std::max<uint64_t>(2, checked::LoadBEAt(codestream, at + 2, 2));
    }
    return false;
}

} // namespace

Jpeg2000MainHeader ReadJpeg2000MainHeader(std::span<const uint8_t> fragment)
{
    const auto codestream = fragment.subspan(CodestreamStart(fragment));
    // SOC, SIZ, Lsiz and Rsiz, eight 32-bit sizes, then Csiz.
    constexpr size_t SizesAt = 8;
    constexpr size_t CsizAt = SizesAt + 8 * 4;
    if (codestream.size() < CsizAt + 2 || checked::LoadBEAt(codestream, 0, 2) != StartOfCodestream ||
        checked::LoadBEAt(codestream, 2, 2) != ImageAndTileSize)
        return {};
    auto size = [&](size_t index) { return checked::LoadBEAt(codestream, SizesAt + 4 * index, 4); };
    // Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz
    const uint64_t across = CeilDivide(size(0) - std::min(size(0), size(6)), size(4));
    const uint64_t down = CeilDivide(size(1) - std::min(size(1), size(7)), size(5));
    Jpeg2000MainHeader header;
    header.components = uint32_t(checked::LoadBEAt(codestream, CsizAt, 2));
    header.tiles = across * down;
    header.part2Transforms = HasPart2Transforms(codestream, 4 + checked::LoadBEAt(codestream, 4, 2));
    return header;
}

bool HeaderWithinBudget(std::span<const uint8_t> fragment)
{
    const Jpeg2000MainHeader header = ReadJpeg2000MainHeader(fragment);
    if (header.components > MaxJpeg2000Components || header.part2Transforms ||
        header.tiles > std::max<uint64_t>(1, fragment.size() / SmallestTilePart))
        return false;
    return header.tiles * (header.components + 1) <= MaxJpeg2000TileComponents; // no overflow: tiles <= bytes / 14
}
