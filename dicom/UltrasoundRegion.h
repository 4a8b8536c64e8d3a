/*
 * Holds the attributes of one ultrasound region as plain values, each 0 or empty when its item
 * lacks it. FromItem fills one from a sequence item, and Stretch rescales the axis that a pixel
 * aspect ratio changes.
 */
#pragma once

#include <cstdint>
#include <vector>

// Declared only, since the struct takes an item by reference and never holds one.
class CDicomTag;

// One item of (0018,6011) Sequence of Ultrasound Regions.
struct UltrasoundRegion {
    int16_t spatialFormat = 0;
    int16_t dataType = 0;
    int16_t flags = 0;
    // These bounds, together with the tm line positions, are the coordinates that Stretch
    // rescales.
    int32_t minX0 = 0, minY0 = 0, maxX1 = 0, maxY1 = 0;
    int32_t referencePixelX0 = 0, referencePixelY0 = 0;
    int16_t physicalUnitsX = 0, physicalUnitsY = 0;
    double referencePixelPhysicalValueX = 0, referencePixelPhysicalValueY = 0;
    double physicalDeltaX = 0, physicalDeltaY = 0;
    int32_t transducerFrequency = 0, pulseRepetitionFrequency = 0;
    double dopplerCorrectionAngle = 0, steeringAngle = 0;
    int32_t dopplerSampleVolumeXPosition = 0; // (0018,6039)
    int32_t dopplerSampleVolumeYPosition = 0; // (0018,603B)
    int32_t tmLinePositionX0 = 0; // (0018,603D)
    int32_t tmLinePositionY0 = 0; // (0018,603F)
    int32_t tmLinePositionX1 = 0; // (0018,6041)
    int32_t tmLinePositionY1 = 0; // (0018,6043)
    int16_t pixelComponentOrganization = 0; // (0018,6044)
    int32_t pixelComponentMask = 0; // (0018,6046)
    int32_t pixelComponentRangeStart = 0; // (0018,6048)
    int32_t pixelComponentRangeStop = 0; // (0018,604A)
    int16_t pixelComponentPhysicalUnits = 0; // (0018,604C)
    int16_t pixelComponentDataType = 0; // (0018,604E)
    // A count is kept as read, so it may differ from the size of a table that was refused.
    int32_t numberOfTableBreakPoints = 0; // (0018,6050)
    std::vector<int32_t> tableOfXBreakPoints; // (0018,6052)
    std::vector<double> tableOfYBreakPoints; // (0018,6054)
    int32_t numberOfTableEntries = 0; // (0018,6056)
    std::vector<int32_t> tableOfPixelValues; // (0018,6058)
    std::vector<float> tableOfParameterValues; // (0018,605A)

    // Reads the region attributes of one item.
    static UltrasoundRegion FromItem(const CDicomTag& item);
    // Brings the region to a frame stretched by the pixel aspect ratio.
    void Stretch(double pixelAspectRatio);
};
