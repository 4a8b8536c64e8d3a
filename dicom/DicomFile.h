#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "dicom/DicomHeader.h"
#include "imaging/MCImage.h"

// A header that also owns the decoded frames of its pixel data.
class CDicomFile : public CDicomHeader {
public:
    // Held while the display window range of this file changes.
    std::mutex mutex;
    // One slot per frame, empty until that frame is decoded.
    std::vector<std::unique_ptr<MCImage>> frameImages;

    CDicomFile() = default;
    CDicomFile(const CDicomFile&) = delete;
    CDicomFile& operator=(const CDicomFile&) = delete;
    ~CDicomFile() override = default;

    // Drops the decoded frames, then resets the header.
    void Reset();
};
