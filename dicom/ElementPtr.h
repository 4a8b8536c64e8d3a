#pragma once

#include <memory>

class CDicomTag;

// Deletes an element its list owns. A list may also hold elements it borrows from a data
// set that outlives it (a directory record lists the elements of its item in the
// DICOMDIR: see CDicomHeader::LoadRecordItem); those are left to their owner.
class ElementDeleter {
public:
    ElementDeleter() = default;
    ElementDeleter(std::default_delete<CDicomTag>) {}
    static ElementDeleter Borrowed()
    {
        ElementDeleter deleter;
        deleter.owned_ = false;
        return deleter;
    }
    bool Owns() const { return owned_; }
    void operator()(CDicomTag* tag) const;

private:
    bool owned_ = true;
};
using ElementPtr = std::unique_ptr<CDicomTag, ElementDeleter>;
