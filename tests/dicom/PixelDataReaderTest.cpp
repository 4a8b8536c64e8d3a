// The Pixel Data element: native frames and encapsulated fragments.
#include <gtest/gtest.h>

#include "dicom/DicomHeader.h"
#include "support/LoadBytes.h"
#include "support/TagBuilders.h"

namespace {

// Builds an explicit-VR Part 10 stream whose transfer syntax UID is the standard explicit little-
// or big-endian one, chosen by order, then writes the image-pixel elements in ascending tag order.
// Samples of 0 leaves out Samples per Pixel, and frames of 0 or less leaves out Number of Frames,
// so tests can check the defaults the reader takes when these are absent. Each test appends its
// own Pixel Data.
DicomBytes Image(uint16_t rows, uint16_t columns, uint16_t bits, std::string_view photometric, int frames,
    ByteOrder order = ByteOrder::Little, uint16_t samples = 1)
{
    DicomBytes bytes(VrForm::Explicit, order);
    bytes.Part10(order == ByteOrder::Big ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1");
    SixElements(bytes);
    if (samples != 0)
        bytes.US(0x0028, 0x0002, {samples});
    bytes.Text(0x0028, 0x0004, "CS", photometric);
    if (frames > 0)
        bytes.Text(0x0028, 0x0008, "IS", std::to_string(frames));
    bytes.US(0x0028, 0x0010, {rows}).US(0x0028, 0x0011, {columns}).US(0x0028, 0x0100, {bits});
    return bytes;
}

// Returns null when there is no (7FE0,0010) element or when it is not a CDicomTag7FE0.
CDicomTag7FE0* PixelsOf(CDicomHeader& header)
{
    return dynamic_cast<CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
}

// Byte i is i × 7 truncated to char, for example 0, 7, 14 for the first three. Neighbouring frames
// therefore hold different bytes, and a frame cut at a wrong offset fails the comparison.
std::string Ramp(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

TEST(PixelDataReader, NativeFramesAreCutFrameByFrame)
{
    // 8 rows × 6 columns × 2 bytes for 16 bits allocated gives 96 bytes per frame.
    const size_t frameSize = 8 * 6 * 2;
    const std::string pixels = Ramp(3 * frameSize);
    DicomBytes bytes = Image(8, 6, 16, "MONOCHROME2", 3);
    bytes.Element(0x7FE0, 0x0010, "OW", pixels);

    CDicomHeader full;
    ASSERT_TRUE(LoadBytes(full, bytes, Load::Full));
    ASSERT_EQ(PixelsOf(full)->frames.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(PixelsOf(full)->FrameSize(k), frameSize);
        EXPECT_EQ(std::string(PixelsOf(full)->frames[k].begin(), PixelsOf(full)->frames[k].end()),
            pixels.substr(k * frameSize, frameSize));
    }
    // Once a full load has cut the value into frames, the element keeps no whole value of its own.
    EXPECT_FALSE(PixelsOf(full)->data.HasValue());

    CDicomHeader first;
    // A first-frame load stops after one frame, and that frame must match the first frame of the
    // full load byte for byte.
    ASSERT_TRUE(LoadBytes(first, bytes, Load::FirstFrame));
    ASSERT_EQ(PixelsOf(first)->frames.size(), 1u);
    EXPECT_EQ(PixelsOf(first)->frames[0], PixelsOf(full)->frames[0]);
}

TEST(PixelDataReader, FrameSizeFollowsSamplesAndSubsampling)
{
    struct Case {
        const char* photometric;
        uint16_t samples;
        size_t expected;
    };
    // Expected sizes for 48 rows × 64 columns at 8 bits: RGB has 3 bytes per pixel, giving 9216.
    // YBR_FULL_422 shares chroma between pixel pairs, so it has 2 bytes per pixel, giving 6144.
    // With Samples per Pixel left out, one sample is assumed, giving 3072.
    for (const Case& c :
        {Case{"RGB", 3, 64 * 48 * 3}, Case{"YBR_FULL_422", 3, 64 * 48 * 2}, Case{"MONOCHROME2", 0, 64 * 48}}) {
        // Frames of 0 leaves Number of Frames out, and the reader then takes the image as one
        // frame.
        DicomBytes bytes = Image(48, 64, 8, c.photometric, 0, ByteOrder::Little, c.samples);
        bytes.Element(0x7FE0, 0x0010, "OB", Ramp(c.expected));
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, Load::Full)) << c.photometric;
        ASSERT_EQ(PixelsOf(header)->frames.size(), 1u) << c.photometric;
        EXPECT_EQ(PixelsOf(header)->FrameSize(0), c.expected) << c.photometric;
    }
}

TEST(PixelDataReader, ShortElementIsZeroFilledAndFollowingElementsStillRead)
{
    DicomBytes bytes = Image(4, 4, 8, "MONOCHROME2", 0);
    // The frame is 4 × 4 × 1 = 16 bytes, so 8 bytes are missing and must read as zeros.
    bytes.Element(0x7FE0, 0x0010, "OB", "ABCDEFGH"); // half a frame
    // The element after Pixel Data is filled with 0x55, so any of its bytes pulled into the frame
    // would show in the comparison.
    bytes.Element(0xFFFC, 0xFFFC, "OB", std::string(16, '\x55'));
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Full));
    const auto& frame = PixelsOf(header)->frames.at(0);
    EXPECT_EQ(std::string(frame.begin(), frame.end()), std::string("ABCDEFGH") + std::string(8, '\0'));
    EXPECT_NE(header.FindTag(0xFFFC, 0xFFFC), nullptr);

    CDicomHeader stream;
    ASSERT_TRUE(LoadBytes(stream, bytes, Load::FirstFrame));
    EXPECT_NE(stream.FindTag(0xFFFC, 0xFFFC), nullptr);
    // A first-frame load must also stop at the element's end instead of taking the missing 8 bytes
    // from what follows.
    EXPECT_EQ(PixelsOf(stream)->frames.at(0), frame); // not the bytes of the element after it
}

// Zeros stand in for a few missing bytes of a frame, not for megabytes of them; only the
// first Pixel Data element of a data set gives frames.
TEST(PixelDataReader, FramesAreMadeOnlyFromWhatTheElementHolds)
{
    struct Case {
        const char* name;
        uint16_t rows;
        int frames;
        int elements;
        size_t framesMade;
    };
    // Each frame is rows × 4096 bytes at 8 bits, while every Pixel Data element holds only 2
    // bytes, so nearly the whole frame would be zeros. In the 20 MB case the frame is 5120 × 4096
    // = 20,971,520 bytes with 2 present, and no frame is made.
    for (const Case& c : {Case{"4 MB of zeros for a frame of two bytes", 2048, 1, 1, 1},
             Case{"20 MB of them", 5120, 1, 1, 0}, Case{"frames past the element", 16, 100, 1, 1},
             Case{"Pixel Data repeated", 2048, 1, 100, 1}}) {
        DicomBytes bytes = Image(c.rows, 4096, 8, "MONOCHROME2", c.frames);
        // In the last case 100 Pixel Data elements follow each other, and only the first of them
        // gives a frame.
        for (int k = 0; k < c.elements; ++k)
            bytes.Element(0x7FE0, 0x0010, "OB", "ab");
        // Room in the file for every frame stated, so that the frames do not fail the load.
        bytes.Element(0xFFFC, 0xFFFC, "OB", std::string(size_t(c.rows) * 4096 * size_t(c.frames), '\x55'));
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, Load::Full)) << c.name;
        // The load succeeds in every case; only the number of frames made differs.
        EXPECT_EQ(PixelsOf(header)->frames.size(), c.framesMade) << c.name;
        EXPECT_NE(header.FindTag(0xFFFC, 0xFFFC), nullptr) << c.name;
    }
}

TEST(PixelDataReader, FramesBeyondTheFileFailTheLoad)
{
    // 4 × 4 × 1 byte gives 16-byte frames, so a Number of Frames of 2 needs 32 bytes.
    DicomBytes bytes = Image(4, 4, 8, "MONOCHROME2", 2);
    bytes.Element(0x7FE0, 0x0010, "OB", std::string(16, '\x01')); // one frame of two
    CDicomHeader header;
    // A full load needs the second frame, which lies past the end of the data; a first-frame load
    // never reaches it.
    EXPECT_FALSE(LoadBytes(header, bytes, Load::Full));
    EXPECT_TRUE(LoadBytes(header, bytes, Load::FirstFrame));
}

TEST(PixelDataReader, HugeDimensionsDoNotAllocate)
{
    // At 32 bits and 3 samples one frame is 30000 × 30000 × 4 × 3 = 10,800,000,000 bytes, and
    // 999999999 frames are stated. Both load modes must refuse this before allocating anything for
    // it.
    DicomBytes huge = Image(30000, 30000, 32, "RGB", 999999999, ByteOrder::Little, 3);
    huge.Element(0x7FE0, 0x0010, "OB", std::string(16, '\x01'));
    CDicomHeader header;
    EXPECT_FALSE(LoadBytes(header, huge, Load::Full));
    EXPECT_FALSE(LoadBytes(header, huge, Load::FirstFrame));

    // 65535 rows read as a signed 16-bit number are -1: no frame at all.
    DicomBytes negative = Image(65535, 65535, 16, "MONOCHROME2", 0);
    negative.Element(0x7FE0, 0x0010, "OW", std::string(16, '\x01'));
    // The load itself succeeds; only the frame list stays empty.
    ASSERT_TRUE(LoadBytes(header, negative, Load::Full));
    EXPECT_TRUE(PixelsOf(header)->frames.empty());
}

// Rows and columns stated as UL reach 31 bits each; with 8 bits and 8 samples the
// product is 2^64 + 64, which must not pass for a frame of 8 bytes.
TEST(PixelDataReader, FrameSizeThatPassesSixtyFourBitsIsNotWrapped)
{
    const uint32_t rows = 536838145, columns = 536903681; // rows x columns = 2^58 + 1
    // The elements are written directly because Image writes Rows and Columns only as US, which
    // cannot hold these values.
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes).US(0x0028, 0x0002, {8});
    bytes.UL(0x0028, 0x0010, {rows}).UL(0x0028, 0x0011, {columns}).US(0x0028, 0x0100, {8});
    bytes.Element(0x7FE0, 0x0010, "OB", std::string(8, '\x01'));
    for (Load load : {Load::Full, Load::FirstFrame}) {
        CDicomHeader header;
        EXPECT_FALSE(LoadBytes(header, bytes, load));
        // A failed load keeps none of the elements that were read before the Pixel Data.
        EXPECT_EQ(header.TagCount(), 0u);
    }
}

TEST(PixelDataReader, BigEndianWordsArriveInHostOrder)
{
    // 1 row × 2 columns × 2 bytes: the element holds the two big-endian words 0x0102 and 0x0304.
    DicomBytes bytes = Image(1, 2, 16, "MONOCHROME2", 0, ByteOrder::Big);
    bytes.Element(0x7FE0, 0x0010, "OW", std::string("\x01\x02\x03\x04", 4));
    for (Load load : {Load::Full, Load::FirstFrame}) {
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, load));
        const auto& frame = PixelsOf(header)->frames.at(0);
        // In both load modes the two bytes of each word come out swapped.
        EXPECT_EQ(std::string(frame.begin(), frame.end()), std::string("\x02\x01\x04\x03", 4));
    }
}

TEST(PixelDataReader, EncapsulatedFragmentsKeepTheirBytes)
{
    DicomBytes bytes;
    // This is a JPEG lossless transfer syntax, so Pixel Data is read as encapsulated items rather
    // than as native frames.
    bytes.Part10("1.2.840.10008.1.2.4.70");
    SixElements(bytes).US(0x0028, 0x0010, {2}).US(0x0028, 0x0011, {2});
    bytes.EncapsulatedPixelData({"FRAGMENT", "TWO!"});
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Full));
    CDicomTag7FE0* pixels = PixelsOf(header);
    // The first child is the offset table item, empty here, followed by one child per fragment in
    // file order.
    ASSERT_EQ(pixels->children.size(), 3u);
    EXPECT_EQ(pixels->children[0]->GetLength(), 0u);
    EXPECT_EQ(ValueOf(*pixels->children[1]), "FRAGMENT");
    EXPECT_EQ(pixels->children[2]->data.longLength, 4u);
    // Encapsulated data is not cut into frames; its bytes stay in the children.
    EXPECT_TRUE(pixels->frames.empty());
    EXPECT_EQ(pixels->GetValueText(u""), u"0");
}

TEST(PixelDataReader, EncapsulatedDataMayEndTheFileWithoutDelimiter)
{
    DicomBytes bytes;
    // RLE transfer syntax. The offset table holds 4 zero bytes and no delimiter is written, so the
    // data runs to the end of the file.
    bytes.Part10("1.2.840.10008.1.2.5");
    SixElements(bytes).EncapsulatedPixelData({"ONLYONE!"}, std::string(4, '\0'), false);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::FirstFrame));
    ASSERT_EQ(PixelsOf(header)->children.size(), 2u);
    // The offset table item keeps its 4 bytes even though they are all zero.
    EXPECT_EQ(PixelsOf(header)->children[0]->GetLength(), 4u);
}

TEST(PixelDataReader, BrokenEncapsulationFails)
{
    struct Case {
        const char* name;
        std::string tail;
    };
    // A fixed opening shared by every case; the tail after it breaks the fragment sequence in the
    // way the case's name gives.
    const std::string header("\xE0\x7F\x10\x00OB\0\0\xFF\xFF\xFF\xFF", 12);
    for (const Case& c : {
             Case{"no offset table item", header + std::string("\x08\x00\x10\x00\0\0\0\0", 8)},
             Case{"foreign group among fragments",
                 header + std::string("\xFE\xFF\x00\xE0\0\0\0\0\x08\x00\x00\xE0\0\0\0\0", 16)},
             Case{"fragment past the end",
                 header + std::string("\xFE\xFF\x00\xE0\0\0\0\0\xFE\xFF\x00\xE0\xFF\0\0\0ab", 18)},
             Case{"unknown fragment tag", header + std::string("\xFE\xFF\x00\xE0\0\0\0\0\xFE\xFF\x0D\xE0\0\0\0\0", 16)},
         }) {
        DicomBytes bytes;
        bytes.Part10("1.2.840.10008.1.2.4.70");
        SixElements(bytes).Raw(c.tail);
        CDicomHeader loaded;
        // Every one of these must fail a full load rather than yield partial fragments.
        EXPECT_FALSE(LoadBytes(loaded, bytes, Load::Full)) << c.name;
    }
}

} // namespace
