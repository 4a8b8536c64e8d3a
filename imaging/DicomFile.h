#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"
#include "platform/Failure.h"
#include "imaging/MCImage.h"
#include "imaging/codecs/FrameLayout.h"

enum class StreamCodec;

// A header that also owns the decoded frames of its pixel data.
class CDicomFile : public CDicomHeader {
public:
    // Held while the display window of this file changes.
    std::mutex mutex;
    // One slot per frame, empty until that frame is decoded.
    std::vector<std::unique_ptr<MCImage>> frameImages;
    // The OpenJPEG format (0 codestream, 1 JPT, 2 JP2) that last decoded a frame.
    int32_t j2kFormatUsed = 0;
    // Cleared, for the life of the object, once a decoded frame went missing.
    bool releasePixelData = true;
    bool decodeFailed = false;
    bool decodeFailedAgain = false;
    // The range of the frame converted last (frames converted at once race; the last wins).
    std::atomic<int32_t> lastFrameMinimum = 0;
    std::atomic<int32_t> lastFrameMaximum = 0;

    CDicomFile() = default;
    CDicomFile(const CDicomFile&) = delete;
    CDicomFile& operator=(const CDicomFile&) = delete;
    ~CDicomFile() override = default;

    // Drops the decoded frames, then resets the header.
    void Reset();

    // Reads the file with its first frame and decodes that frame.
    bool LoadImage(const std::u16string& path);
    // Reads the file with its first frame, decoding nothing (DecodeAllFrames or
    // DecodeReducedFrame decode it); the file kind, pixel spacing and slice thickness are
    // known afterwards. LoadImage is this and DecodeAllFrames.
    bool ReadFirstFrame(const std::u16string& path);
    // Decodes the frames due (frame 0 only after LoadImage) into their slots.
    bool DecodeAllFrames();
    // The decoded frame, decoding it on demand; null when it cannot be had. Owned by the file.
    MCImage* GetFrame(int32_t index);
    bool DecodeFrame(int32_t index);
    // The frames the pixel data holds: the number of frames, or fewer when the element
    // has fewer frames or fragments than that.
    int32_t FramesHeld() const { return int32_t(FrameSlotCount()); }
    // A JPEG 2000 frame decoded without its `reduction` highest resolution levels (each
    // side halved per level, rounded up), or an 8-bit DCT JPEG frame DCT-scaled by
    // 1/2^reduction (at most 1/8), through the same steps as a full frame; null for other
    // codecs, a JPEG stream that does not state the data set's size, or when it does not
    // decode whole. The frame's slot is left as it was.
    std::unique_ptr<MCImage> DecodeReducedFrame(int32_t index, int reduction);

    struct Window {
        int32_t centre = 0;
        int32_t width = 0;
    };
    // Derives the window members from the range of a frame; returns the window set.
    Window SetPixelRange(int32_t maximum, int32_t minimum);

    // Codec preparation: decode the fragments of the frames due onto the pixel data
    // element's frames. False when there is nothing to decode.
    bool PrepareRLE();
    bool PrepareJPEG();
    bool PrepareJPEGLS();
    bool PrepareJPEG2000();
    // One frame into a buffer of the caller's; false when it cannot be had.
    bool DecodeRLEFrame(int32_t index, std::vector<uint8_t>& frame);
    bool DecodeJPEGFrame(int32_t index, std::vector<uint8_t>& frame);
    bool DecodeJPEGLSFrame(int32_t index, std::vector<uint8_t>& frame);
    bool DecodeJPEG2000Frame(int32_t index, std::vector<uint8_t>& frame);

    // Bits per pixel of the images built: 8, 16, 24, 32 or bits allocated as it is.
    int DisplayDepth() const;
    // The bytes of one decoded frame; 0 when the attributes give none or too many.
    size_t ExpectedFrameSize() const;
    // 1 after a load of the first frame only, else the number of frames.
    int32_t FramesDue() const;

    // Why the frame of lowest index that failed since the last DecodeAllFrames failed
    // ("JPEG 2000: ... (frame 1)"), with FailedFrame() its index; empty and -1 when none
    // did. A frame that decoded only in part counts as failed.
    platform::Failure DecodeFailure() const;
    int32_t FailedFrame() const;
    // The reason alone, without the frame.
    std::string FailedFrameReason() const;

private:
    enum class FrameBody { Eight, Colour, Sixteen, Grey32 };
    enum class Codec { None, Rle, Jpeg, JpegLs, Jpeg2000 };
    struct Route {
        Codec codec = Codec::None;
        FrameBody body = FrameBody::Eight;
    };
    Route ChooseRoute(int depth) const;
    bool Prepare(Codec codec);
    template <typename Decode> bool PrepareInParallel(Codec codec, Decode decode);
    FrameLayout Layout() const;
    int JpegPrecision() const;
    void BringToPlanarConfiguration(std::vector<uint8_t>& frame, bool decodedAsPlanes) const;
    // The frames due, fewer when their decoded bytes would not fit the preparation budget.
    int32_t FramesToPrepare(size_t frameSize) const;
    bool DecodeSingleFrame(Codec codec, int32_t index, std::vector<uint8_t>& frame);
    bool DecodeRleFrameFrom(int32_t index, std::span<const uint8_t> fragment, std::vector<uint8_t>& frame);
    void RunBody(FrameBody body, int depth, int32_t index, std::span<const uint8_t> frame);
    void Body8(int depth, int32_t index, std::span<const uint8_t> frame);
    void Body16(int depth, int32_t index, std::span<const uint8_t> frame);
    void BodyGrey32(int32_t index, std::span<const uint8_t> frame);
    void Stretch(int32_t index);
    void SetSlot(int32_t index, MCImage image);
    size_t FrameSlotCount() const;
    void EnsureFrameSlots();
    void DeleteFrameImages();
    std::span<const uint8_t> FragmentOfFrame(int32_t index) const;
    std::span<const uint8_t> FragmentToDecode(Codec codec, int32_t index) const;
    StreamCodec StreamCodecOf(Codec codec) const;
    std::span<const uint8_t> PreparedFrame(int32_t index) const;
    std::vector<uint8_t> PaletteEntries() const;
    // Keeps the reason when no frame of a lower index failed before (frames decode in
    // parallel).
    void RecordFrameFailure(int32_t index, const std::string& reason) const;
    void ClearFrameFailure();

    mutable std::mutex failureMutex_;
    mutable int32_t failedFrame_ = -1;
    mutable std::string failureReason_;
};
