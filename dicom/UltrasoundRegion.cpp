/*
 * Turns one item of an ultrasound region sequence into an UltrasoundRegion by reading each group
 * 0018 attribute from the item's direct children, and rescales a region for an aspect-ratio
 * stretch. Absent attributes become 0, reals in an unaccepted form become 0, and refused tables
 * stay empty, so FromItem always returns a region. Stretch changes the region in place.
 */
#include "dicom/UltrasoundRegion.h"

#include <cmath>
#include <cstring>

#include "dicom/DicomNumbers.h"
#include "dicom/DicomTag.h"
#include "dicom/PixelModule.h"
#include "platform/CheckedNumbers.h"

namespace {

const CDicomTag* Child(const CDicomTag& item, uint16_t element)
{
    // Only direct children are searched, and the first match wins; later duplicates in the item
    // are ignored.
    for (const auto& child : item.children) {
        if (child->IsTag(0x0018, element))
            return child.get();
    }
    return nullptr;
}

int32_t IntegerOf(const CDicomTag& item, uint16_t element)
{
    const CDicomTag* tag = Child(item, element);
    return tag ? PixelAttributeInt(*tag) : 0;
}

// Floating-point attributes count only in binary form: 4 bytes as float, 8 as double.
double RealOf(const CDicomTag& item, uint16_t element)
{
    const CDicomTag* tag = Child(item, element);
    if (!tag)
        return 0;
    const VrCode vr = tag->EffectiveVR();
    const auto bytes = tag->data.Bytes();
    if ((vr == vr::FL || vr == vr::FD) && bytes.size() == 4) {
        float value;
        const uint32_t bits = checked::LoadLE32(bytes.data());
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if ((vr == vr::FL || vr == vr::FD) && bytes.size() == 8) {
        double value;
        // The eight bytes are read as two little-endian 32-bit halves, low half first, and their
        // bits are then reinterpreted as a double; any other size or VR gives 0.
        const uint64_t bits = checked::LoadLE32(bytes.data()) | (uint64_t(checked::LoadLE32(bytes.data() + 4)) << 32);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return 0;
}

// A table is taken only when its byte length is exactly count entries.
template <typename Entry> std::vector<Entry> TableOf(const CDicomTag& item, uint16_t element, int32_t count)
{
    const CDicomTag* tag = Child(item, element);
    if (!tag || count <= 0)
        return {};
    const auto bytes = tag->data.Bytes();
    // Both the held bytes and the stated length must equal count times the entry size, so a value
    // shorter than its stated length is refused; a count of 3 int32_t entries needs exactly 12
    // bytes. The product is formed in 64 bits, so a large count cannot wrap.
    if (uint64_t(bytes.size()) != uint64_t(count) * sizeof(Entry) || tag->GetLength() != bytes.size())
        return {};
    std::vector<Entry> table(static_cast<size_t>(count));
    std::memcpy(table.data(), bytes.data(), bytes.size());
    return table;
}

int32_t RoundHalfUp(double value)
{
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
    return TruncateToInt32(std::floor(value + 0.5));
}

} // namespace

UltrasoundRegion UltrasoundRegion::FromItem(const CDicomTag& item)
{
    UltrasoundRegion r;
    r.spatialFormat = int16_t(IntegerOf(item, 0x6012));
    r.dataType = int16_t(IntegerOf(item, 0x6014));
    r.flags = int16_t(IntegerOf(item, 0x6016));
    r.minX0 = IntegerOf(item, 0x6018);
    r.minY0 = IntegerOf(item, 0x601A);
    r.maxX1 = IntegerOf(item, 0x601C);
    r.maxY1 = IntegerOf(item, 0x601E);
    r.referencePixelX0 = IntegerOf(item, 0x6020);
    r.referencePixelY0 = IntegerOf(item, 0x6022);
    r.physicalUnitsX = int16_t(IntegerOf(item, 0x6024));
    r.physicalUnitsY = int16_t(IntegerOf(item, 0x6026));
    r.referencePixelPhysicalValueX = RealOf(item, 0x6028);
    r.referencePixelPhysicalValueY = RealOf(item, 0x602A);
    r.physicalDeltaX = RealOf(item, 0x602C);
    r.physicalDeltaY = RealOf(item, 0x602E);
    r.transducerFrequency = IntegerOf(item, 0x6030);
    r.pulseRepetitionFrequency = IntegerOf(item, 0x6032);
    r.dopplerCorrectionAngle = RealOf(item, 0x6034);
    r.steeringAngle = RealOf(item, 0x6036);
    r.dopplerSampleVolumeXPosition = IntegerOf(item, 0x6039);
    r.dopplerSampleVolumeYPosition = IntegerOf(item, 0x603B);
    r.tmLinePositionX0 = IntegerOf(item, 0x603D);
    r.tmLinePositionY0 = IntegerOf(item, 0x603F);
    r.tmLinePositionX1 = IntegerOf(item, 0x6041);
    r.tmLinePositionY1 = IntegerOf(item, 0x6043);
    r.pixelComponentOrganization = int16_t(IntegerOf(item, 0x6044));
    r.pixelComponentMask = IntegerOf(item, 0x6046);
    r.pixelComponentRangeStart = IntegerOf(item, 0x6048);
    r.pixelComponentRangeStop = IntegerOf(item, 0x604A);
    r.pixelComponentPhysicalUnits = int16_t(IntegerOf(item, 0x604C));
    r.pixelComponentDataType = int16_t(IntegerOf(item, 0x604E));
    // Each table is read after its count, which sets how many entries are required.
    r.numberOfTableBreakPoints = IntegerOf(item, 0x6050);
    r.tableOfXBreakPoints = TableOf<int32_t>(item, 0x6052, r.numberOfTableBreakPoints);
    r.tableOfYBreakPoints = TableOf<double>(item, 0x6054, r.numberOfTableBreakPoints);
    r.numberOfTableEntries = IntegerOf(item, 0x6056);
    r.tableOfPixelValues = TableOf<int32_t>(item, 0x6058, r.numberOfTableEntries);
    r.tableOfParameterValues = TableOf<float>(item, 0x605A, r.numberOfTableEntries);
    return r;
}

void UltrasoundRegion::Stretch(double ratio)
{
    if (ratio == 0 || ratio == 1)
        return;
    // For a positive ratio, one axis grows by the larger of ratio and 1/ratio. Ratio 2 turns minY0
    // 10 into 20 and physicalDeltaY 0.5 into 0.25; ratio 0.5 turns minX0 10 into 20 and
    // physicalDeltaX 0.5 into 0.25.
    if (ratio > 1) {
        physicalDeltaY /= ratio;
        for (int32_t* y : {&minY0, &maxY1, &tmLinePositionY0, &tmLinePositionY1})
            *y = RoundHalfUp(*y * ratio);
    } else {
        physicalDeltaX *= ratio;
        for (int32_t* x : {&minX0, &maxX1, &tmLinePositionX0, &tmLinePositionX1})
            *x = RoundHalfUp(*x / ratio);
    }
}
