/*
 * Holds the failure of the lowest frame index behind failureMutex_, so frames decoding in parallel
 * can record a failure while others read it. Reset drops the frames and the failure before the
 * header resets.
 */
#include "imaging/DicomFile.h"

void CDicomFile::Reset()
{
    frameImages.clear();
    ClearFrameFailure();
    numberOfFrames = 0;
    CDicomHeader::Reset();
}

void CDicomFile::RecordFrameFailure(int32_t index, const std::string& reason) const
{
    const std::lock_guard lock(failureMutex_);
    // The lowest index wins: failures of frames 3 then 1 keep frame 1, and failures of 1 then 3
    // also keep 1.
    if (failedFrame_ >= 0 && failedFrame_ <= index)
        return;
    failedFrame_ = index;
    failureReason_ = reason;
}

void CDicomFile::ClearFrameFailure()
{
    const std::lock_guard lock(failureMutex_);
    failedFrame_ = -1;
    failureReason_.clear();
}

int32_t CDicomFile::FailedFrame() const
{
    const std::lock_guard lock(failureMutex_);
    return failedFrame_;
}

std::string CDicomFile::FailedFrameReason() const
{
    const std::lock_guard lock(failureMutex_);
    return failureReason_;
}

platform::Failure CDicomFile::DecodeFailure() const
{
    const std::lock_guard lock(failureMutex_);
    if (failedFrame_ < 0)
        return {};
    return platform::FailureOf(
        platform::FailureKind::Decode, failureReason_ + " (frame " + std::to_string(failedFrame_) + ")");
}
