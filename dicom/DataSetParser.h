#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dicom/ByteSource.h"
#include "platform/CheckedNumbers.h"
#include "platform/Failure.h"

class CDicomHeader;
class CDicomTag;
class CDicomTag7FE0;

// Reads one file into a data set: the file layout, the meta group, the transfer syntax
// and then every element, sequence and item. It owns the state of the reading (where it
// stands, in which byte order and VR form, how deep) and records why it stopped when the
// file cannot be read. The header it fills keeps the elements, the pixel attributes and
// the encoding the data set was found in.
//
// Every number read from the file goes through the checked reads of
// platform/CheckedNumbers.h and is tested against the bytes that remain before it places
// or sizes anything.
class DataSetParser {
public:
    DataSetParser(CDicomHeader& header, ByteSource& source) : header_(header), source_(source) {}

    bool Parse();
    const platform::Failure& Failure() const { return failure_; }
    // Records a failure found outside the parse (the first one recorded is kept).
    bool Fail(platform::FailureKind kind, std::string text, uint64_t offset);

    // Inflated data sets hold at most this many times the bytes of the deflated stream,
    // and never more than MaxInflatedBytes.
    static constexpr uint64_t MaxInflationRatio = 100;
    static constexpr uint64_t MinInflatedLimit = uint64_t(16) << 20;
    static constexpr uint64_t MaxInflatedBytes = uint64_t(256) << 20;
    // A deflated data set holds at most this many elements for each deflated byte, and
    // at least MinElementLimit.
    static constexpr uint64_t MaxElementsPerDeflatedByte = 3;
    static constexpr uint64_t MinElementLimit = uint64_t(1) << 20;

private:
    // The byte order and VR form elements are read in. Inside a UN of undefined length
    // this is implicit VR little endian, whatever the data set's own encoding.
    struct Encoding {
        bool explicitVR = true;
        bool littleEndian = true;
    };
    class EncodingScope;

    // The file layout.
    bool ProbeByteOrder();
    bool Probe(bool little);
    bool ReadMetaGroup();
    void ApplyTransferSyntax();
    bool InflateDataSet();
    bool ReadDataSetWithRetry();
    void RecordTransferSyntax(std::string_view uid);
    void UseDataSetEncoding();

    // Elements and sequences (DataSetReader.cpp).
    bool ReadDataSet();
    bool AtZeroTail(uint64_t tagStart, uint64_t& runEnd);
    bool ReadTag(uint16_t& group, uint16_t& element);
    bool PeekDelimiter(uint16_t element);
    bool ConsumeDelimiter();
    bool ReadVRAndLength(CDicomTag& tag);
    bool ReadValue(CDicomTag& tag);
    bool ReadItemLength(CDicomTag& item);
    bool ReadSequence(CDicomTag& sequence, int depth);
    bool ReadSequenceItems(CDicomTag& sequence, int depth);
    bool ReadUndefinedLengthUN(CDicomTag& sequence, int depth);
    bool ReadDefinedLengthSequence(CDicomTag& sequence, int depth);
    bool ReadItem(CDicomTag& item, int depth);
    bool ReadItemElement(
        CDicomTag& item, bool obIsSequence, int depth, uint64_t itemEnd, bool& endsFile, bool& nested);
    bool ReadZeroRun(CDicomTag& item, uint64_t tagStart, uint64_t itemEnd, bool& endsFile, bool& nested);
    uint32_t ItemSize(CDicomTag& item) const;
    std::unique_ptr<CDicomTag> NewElement(uint16_t group, uint16_t element);
    bool IsSequenceLike(const CDicomTag& tag) const;
    bool EnsureValue(const CDicomTag& tag, uint64_t length);
    uint16_t Read16(const uint8_t* p) const;
    uint32_t Read32(const uint8_t* p) const;
    checked::Order Order() const { return encoding_.littleEndian ? checked::Order::Little : checked::Order::Big; }

    // Pixel data (PixelDataReader.cpp).
    bool ReadNativeFrames(CDicomTag7FE0& pixels);
    enum class FragmentBytes { All, Leading };
    bool ReadOffsetTable(CDicomTag& pixels, FragmentBytes kept);
    bool ReadFragments(CDicomTag& pixels, FragmentBytes kept);
    bool ReadFragmentItem(
        CDicomTag& pixels, uint16_t group, uint16_t element, FragmentBytes kept, uint32_t* length = nullptr);
    bool NotAFragment(uint16_t group, uint16_t element, uint64_t at);

    // Failures.
    bool Fail(platform::FailureKind kind, std::string text) { return Fail(kind, std::move(text), source_.position); }
    bool Truncated(const std::string& what, uint64_t needed, uint64_t at);
    bool CopyFailed(uint64_t at);

    CDicomHeader& header_;
    ByteSource& source_;
    Encoding encoding_;
    bool insideUN_ = false; // reading what a UN of undefined length holds
    bool inflated_ = false; // the bytes are a data set inflated in memory
    uint64_t elementLimit_ = UINT64_MAX;
    uint64_t elementsLeft_ = UINT64_MAX;
    platform::Failure failure_;
};

// "(0010,0010)".
std::string TagText(uint16_t group, uint16_t element);
