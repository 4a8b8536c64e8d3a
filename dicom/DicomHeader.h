#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/ByteSource.h"
#include "dicom/TagArray.h"
#include "dicom/UltrasoundRegion.h"
#include "platform/Failure.h"
#include "platform/ReadOnlyFile.h"

enum class FileKind : uint32_t { Undetermined = 0, Image = 1, Waveform = 2, DicomDir = 3 };

// A parsed data set together with what is known about the file it came from, and the
// four ways of loading a file.
class CDicomHeader : public CTagArray {
public:
    bool hasPart10Header = false; // 128-byte preamble followed by "DICM"
    bool explicitVR = true; // elements after group 0002 carry an explicit VR
    bool littleEndian = true;
    bool hasGroupLengths = true; // the data set holds group length elements
    bool stopAtPixelData = false; // the parse ends at the top-level (7FE0,0010)
    bool firstFrameOnly = false; // only frame 0 of native pixel data is read
    FileKind fileKind = FileKind::Undetermined;
    uint64_t fileSize = 0;

    // Derived after loading.
    double rowPixelSpacing = 0;
    double columnPixelSpacing = 0;
    double sliceThickness = 0;
    int64_t expectedPixelDataSize = 0;
    std::vector<UltrasoundRegion> ultrasoundRegions;

    CDicomHeader() = default;
    CDicomHeader(const CDicomHeader& other);
    ~CDicomHeader() override = default;

    void Reset();

    // Header only: the elements before the pixel data.
    bool LoadHeader(const std::u16string& path);
    // A DICOMDIR: every element up to the pixel data.
    bool LoadDicomDir(const std::u16string& path);
    // Everything, all frames of native pixel data.
    bool LoadFull(const std::u16string& path);
    // Everything but the native frames after the first, straight from the open file.
    bool LoadFirstFrame(const platform::ReadOnlyFile& file);

    void SetPath(const std::u16string& path);
    void DetermineFileKind();

    // Why the last load failed, and where; empty after a load that succeeded.
    const platform::Failure& LastFailure() const { return failure_; }

    // What is known of the file the data set came from. A data set made in memory (a
    // directory record, say) has none, which keeps the many of them small.
    const std::u16string& FileName() const { return origin_ ? origin_->fileName : NoText(); }
    const std::u16string& Folder() const { return origin_ ? origin_->folder : NoText(); } // ends in '/'
    const std::u16string& FilePath() const { return origin_ ? origin_->filePath : NoText(); }
    const std::array<uint8_t, 128>& Preamble() const { return Origin().preamble; }
    const std::array<uint8_t, 4>& Magic() const { return Origin().magic; }

    // Replaces or inserts a copy (Pixel Data keeps its frames), applies it to the pixel
    // attributes and keeps the group length and character set consistent.
    bool InsertTag(const CDicomTag& tag);
    // As InsertTag, but always stores a plain copy and leaves the pixel attributes alone.
    bool InsertTagCopy(const CDicomTag& tag);
    bool RemoveTag(size_t index);
    // Fills the data set with copies of the elements of a directory record item, as
    // InsertTagCopy of each in turn would (see DicomHeaderRecord.cpp).
    void LoadRecordItem(const CDicomTag& item);
    // As LoadRecordItem, but the data set lists the item's own elements wherever a copy
    // would hold the same (those without children), instead of copies: a DICOMDIR's
    // records then cost little beyond the DICOMDIR itself. The item must outlive the
    // data set, and nothing may change the elements through it.
    void BorrowRecordItem(const CDicomTag& item);

    // Keeps (group,0000) equal to the encoded size of the rest of its group, here and in
    // the items of every top-level sequence.
    void UpdateGroupLength(uint16_t group);
    // The number of bytes the element occupies when encoded in this data set's VR form.
    uint32_t EncodedSize(CDicomTag& tag) const;

    // Pixel data stored frame after frame, uncompressed.
    bool IsNativePixelData() const;

    // Transfer syntax predicates.
    bool IsRLE() const;
    bool IsJPEG() const;
    bool IsJPEGLossless() const;
    bool IsJPEGLSLossless() const;
    bool IsJPEGLSLossy() const;
    bool IsJPEG2000Lossless() const;
    bool IsJPEG2000Lossy() const;
    // Photometric interpretation predicates.
    bool IsRGB() const;
    bool IsCMYK() const;
    bool IsARGB() const;
    bool IsRGBA() const;
    bool IsYBRFull() const;
    bool IsYBRFull422() const;
    bool IsYBRPartial422() const;
    bool IsYBRICT() const;
    bool IsPaletteColor() const;
    bool IsMonochrome1() const;
    bool IsMonochrome2() const;
    // The trimmed Photometric Interpretation text; empty when absent.
    std::u16string PhotometricInterpretation() const;
    bool HasPhotometricInterpretation() const { return FindTag(0x0028, 0x0004) != nullptr; }

    // The trimmed value text of the first top-level element with this tag.
    std::u16string TrimmedValueText(uint16_t group, uint16_t element) const { return TrimmedText(group, element); }

    // Nesting deeper than this fails the data set rather than the stack.
    static constexpr int MaxNestingDepth = 256;
    // A value longer than this holds only its first bytes (see ReadValue); pixel data and
    // its fragments are read whole.
    static constexpr uint32_t MaxHeldValueBytes = uint32_t(1) << 20;
    // A native frame larger than this is not read: showing a frame holds it three times
    // (the frame, its conversion, the display image), which the decode budget of
    // imaging/codecs/DecodeBudget.h keeps within 384 MiB.
    static constexpr uint64_t MaxNativeFrameBytes = uint64_t(128) << 20;
    // Nor is a frame of which the element lacks more than this: a frame that runs past the
    // end of its element reads zeros there, but two bytes do not make a frame of 100 MB.
    static constexpr uint64_t MaxMissingFrameBytes = uint64_t(16) << 20;

    // Pixel values the data set declares, read by their VR (see DicomHeaderPixelValues.cpp).
    bool GetPixelPaddingValue(int32_t& value) const;
    bool GetSmallestPixelValue(int32_t& value) const;
    bool GetLargestPixelValue(int32_t& value) const;
    // The first item of the VOI LUT Sequence with a usable descriptor and data.
    bool HasVOILUT() const;
    // The LUT entries; returns false without a LUT, else sets the first mapped value.
    bool GetVOILUT(std::vector<int32_t>& entries, int32_t& firstMapped) const;

protected:
    void ComputePixelSpacing();
    void ComputeSliceThickness();

private:
    friend class DataSetParser;

    // Loading.
    bool ParseFile(const platform::ReadOnlyFile& file);
    void BeginLoad(ByteSource& source);
    bool FinishLoad(bool ok);
    bool DerivePixelAttributes(bool paletteMustBeConsistent);
    bool CheckPixelAttributes();
    void ComputeExpectedPixelDataSize();
    void BuildUltrasoundRegions();
    void PreparePixelAttributes();
    uint32_t NativeFrameSize() const;

    // Directory records (DicomHeaderRecord.cpp).
    void FillFromItem(const CDicomTag& item, bool borrow);

    // Group lengths and character sets.
    bool InsertTagImpl(const CDicomTag& tag, bool asTopLevelCopy);
    uint32_t Measure(CDicomTag& tag, bool explicitVR, bool topLevel) const;
    uint32_t MeasureChildren(CDicomTag& tag, bool explicitVR) const;
    void UpdateNestedGroupLengths(CDicomTag& sequence, uint16_t group) const;
    void UpdateAllGroupLengths();
    // A (group,0000) element holding `sum`, in the length field this data set uses.
    std::unique_ptr<CDicomTag> GroupLengthElement(uint16_t group, uint64_t sum, uint64_t valueOffset) const;
    void UpdateNestedGroupLengths(CDicomTag& sequence) const;
    // Sets the item's (group,0000), when it has one, to the size of the rest of the group.
    void UpdateItemGroupLength(CDicomTag& item, uint16_t group) const;
    void ChangeCharacterSet(const std::u16string& from, const std::u16string& to);
    bool ReencodeItems(CDicomTag& sequence, const std::u16string& from, const std::u16string& to);
    // A sequence or item of defined length takes the encoded size of its children.
    void RecomputeDefinedLength(CDicomTag& tag) const;

    bool TransferSyntaxIs(std::initializer_list<std::string_view> uids) const;
    bool PhotometricIs(std::u16string_view text) const;

    struct FileOrigin {
        std::u16string fileName;
        std::u16string folder;
        std::u16string filePath;
        std::array<uint8_t, 128> preamble{};
        std::array<uint8_t, 4> magic{};
    };
    static const std::u16string& NoText();
    const FileOrigin& Origin() const;
    FileOrigin& MutableOrigin();

    std::unique_ptr<FileOrigin> origin_;
    ByteSource* source_ = nullptr; // only while a load runs
    platform::Failure failure_;
};

inline constexpr uint16_t SpecificCharacterSetGroup = 0x0008;
inline constexpr uint16_t SpecificCharacterSetElement = 0x0005;
