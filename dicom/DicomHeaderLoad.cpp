// The four loads, the file layout recognition and the file kind.
#include <algorithm>
#include <cstring>
#include <new>

#include "dicom/DataSetParser.h"
#include "dicom/DicomHeader.h"

using platform::FailureKind;

namespace {

// A parse that yields fewer elements than this is reported as not DICOM; ParseFile checks it only
// after the parse itself succeeds.
constexpr size_t MinimumElementCount = 6;

// Folds only the lower-case ASCII letters of text, so expected must already be upper case, and the
// lengths must match: "dicomdir" equals "DICOMDIR", but "DICOMDIR " does not.
bool EqualsIgnoringCase(const std::u16string& text, std::u16string_view expected)
{
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    return text.size() == expected.size() &&
        std::equal(text.begin(), text.end(), expected.begin(), [&](char16_t a, char16_t b) { return upper(a) == b; });
}

} // namespace

// Deep copy: the origin and every tag are copied. The pixel attributes are then derived again from
// the copied tags, without requiring a consistent palette.
CDicomHeader::CDicomHeader(const CDicomHeader& other)
    : CTagArray()
{
    if (other.origin_)
        origin_ = std::make_unique<FileOrigin>(*other.origin_);
    fileSize = other.fileSize;
    hasPart10Header = other.hasPart10Header;
    explicitVR = other.explicitVR;
    littleEndian = other.littleEndian;
    hasGroupLengths = other.hasGroupLengths;
    stopAtPixelData = other.stopAtPixelData;
    firstFrameOnly = other.firstFrameOnly;
    rowPixelSpacing = other.rowPixelSpacing;
    columnPixelSpacing = other.columnPixelSpacing;
    sliceThickness = other.sliceThickness;
    expectedPixelDataSize = other.expectedPixelDataSize;

    const TagList& tags = other.Tags();
    tags_.reserve(tags.size());
    for (const auto& tag : tags)
        tags_.push_back(std::make_unique<CDicomTag>(*tag));
    // Derives the attributes from the copied elements. The window and rescale values assigned
    // after this call override whatever it sets from those elements.
    DerivePixelAttributes(false);

    // The display window and rescale in force stay those of the original.
    windowPresent = other.windowPresent;
    windowCentre = other.windowCentre;
    defaultWindowCentre = other.defaultWindowCentre;
    windowCentreLowerLimit = other.windowCentreLowerLimit;
    windowCentreUpperLimit = other.windowCentreUpperLimit;
    windowWidth = other.windowWidth;
    defaultWindowWidth = other.defaultWindowWidth;
    windowWidthLowerLimit = other.windowWidthLowerLimit;
    windowWidthUpperLimit = other.windowWidthUpperLimit;
    rescalePresent = other.rescalePresent;
    rescaleIntercept = other.rescaleIntercept;
    rescaleSlope = other.rescaleSlope;
    rescaleTypeCode = other.rescaleTypeCode;
}

// Returns the load state to its defaults: explicit VR little endian with group lengths, no origin,
// an undetermined kind, and zero size, spacing and thickness. BeginLoad and every failed
// FinishLoad go through here.
void CDicomHeader::Reset()
{
    DeleteAllTags();
    hasPart10Header = false;
    explicitVR = true;
    littleEndian = true;
    hasGroupLengths = true;
    origin_.reset();
    fileKind = FileKind::Undetermined;
    fileSize = 0;
    stopAtPixelData = false;
    firstFrameOnly = false;
    rowPixelSpacing = columnPixelSpacing = sliceThickness = 0;
    expectedPixelDataSize = 0;
    ultrasoundRegions.clear();
}

// One shared empty string, so accessors can return a reference when there is no text.
const std::u16string& CDicomHeader::NoText()
{
    static const std::u16string empty;
    return empty;
}

// Without an origin, a shared default origin is returned, so callers always get a reference and
// nothing is allocated.
const CDicomHeader::FileOrigin& CDicomHeader::Origin() const
{
    static const FileOrigin none;
    return origin_ ? *origin_ : none;
}

// Creates the origin on first write, so headers that are never given a path never allocate one.
CDicomHeader::FileOrigin& CDicomHeader::MutableOrigin()
{
    if (!origin_)
        origin_ = std::make_unique<FileOrigin>();
    return *origin_;
}

// Reset runs first, so a header reused for another load starts empty. source_ then points at a
// ByteSource local to the calling Load method.
void CDicomHeader::BeginLoad(ByteSource& source)
{
    Reset();
    failure_.Clear();
    source_ = &source;
}

// Every failed load leaves the header reset; no buffer outlives a load.
bool CDicomHeader::FinishLoad(bool ok)
{
    // Cleared on both outcomes, because the source it points to lives only as long as the calling
    // Load method runs.
    source_ = nullptr;
    if (!ok)
        Reset();
    return ok;
}

// Reads the open file through the source. Running out of memory fails the load like
// any other fault of the file.
bool CDicomHeader::ParseFile(const platform::ReadOnlyFile& file)
{
    // An unopened file fails as CannotOpen with the file's open error, or with "no file" when that
    // error is empty.
    if (!file.IsOpen()) {
        failure_ = platform::FailureOf(FailureKind::CannotOpen,
            "cannot open: " + (file.OpenError().empty() ? std::string("no file") : file.OpenError()));
        return false;
    }
    // Relies on BeginLoad having set source_.
    source_->AttachFile(&file);
    fileSize = file.Size();
    DataSetParser parser(*this, *source_);
    // EndAppending follows the try block, so the append phase is closed even when an allocation
    // fails mid-parse.
    BeginAppending();
    bool parsed = false;
    try {
        parsed = parser.Parse();
    } catch (const std::bad_alloc&) {
        parser.Fail(FailureKind::OutOfMemory, "out of memory", source_->position);
    }
    EndAppending();
    // Taken even after a successful parse; the element count check below can still replace it.
    failure_ = parser.Failure();
    if (!parsed)
        return false;
    // For example, a parse that yields 5 elements fails with "5 elements, at least 6 needed".
    if (TagCount() < MinimumElementCount) {
        failure_ = platform::FailureOf(
            FailureKind::NotDicom, "not a DICOM file: " + std::to_string(TagCount()) + " elements, at least 6 needed");
        return false;
    }
    return true;
}

// The pixel attributes that no frame can be built from fail the load.
bool CDicomHeader::CheckPixelAttributes()
{
    // Passing true makes an inconsistent palette fail, which is the only case in which
    // DerivePixelAttributes returns false.
    if (DerivePixelAttributes(true))
        return true;
    failure_ = platform::FailureOf(FailureKind::Malformed, "a PALETTE COLOR image whose colour tables do not match their descriptors");
    return false;
}

bool CDicomHeader::LoadHeader(const std::u16string& path)
{
    ByteSource source;
    BeginLoad(source);
    // Set after BeginLoad, because its Reset clears the flag.
    stopAtPixelData = true;
    const platform::ReadOnlyFile file(path);
    if (!ParseFile(file) || !CheckPixelAttributes())
        return FinishLoad(false);
    // Only this load computes spacing and thickness; LoadFull and LoadFirstFrame leave them at the
    // zero that Reset gave them.
    ComputePixelSpacing();
    ComputeSliceThickness();
    ComputeExpectedPixelDataSize();
    // SetPath must come before DetermineFileKind, which tests the file name held in the origin.
    SetPath(path);
    DetermineFileKind();
    return FinishLoad(true);
}

bool CDicomHeader::LoadDicomDir(const std::u16string& path)
{
    ByteSource source;
    BeginLoad(source);
    stopAtPixelData = true;
    const platform::ReadOnlyFile file(path);
    if (!ParseFile(file))
        return FinishLoad(false);
    // No pixel check is made here. Only the presence of (0004,1200) makes the kind DicomDir;
    // otherwise it stays Undetermined from Reset.
    if (FindTag(0x0004, 0x1200))
        fileKind = FileKind::DicomDir;
    SetPath(path);
    return FinishLoad(true);
}

bool CDicomHeader::LoadFull(const std::u16string& path)
{
    ByteSource source;
    BeginLoad(source);
    // stopAtPixelData keeps the false that Reset gave it, unlike in LoadHeader and LoadDicomDir.
    const platform::ReadOnlyFile file(path);
    if (!ParseFile(file) || !CheckPixelAttributes())
        return FinishLoad(false);
    ComputeExpectedPixelDataSize();
    SetPath(path);
    return FinishLoad(true);
}

// Works on a file that the caller has already opened, and takes the path from that file.
bool CDicomHeader::LoadFirstFrame(const platform::ReadOnlyFile& file)
{
    ByteSource source;
    BeginLoad(source);
    firstFrameOnly = true;
    if (!ParseFile(file) || !CheckPixelAttributes())
        return FinishLoad(false);
    ComputeExpectedPixelDataSize();
    SetPath(file.Path());
    return FinishLoad(true);
}

void CDicomHeader::SetPath(const std::u16string& path)
{
    // An empty path clears the name fields of an existing origin without creating one.
    if (path.empty()) {
        if (origin_) {
            origin_->fileName.clear();
            origin_->folder.clear();
            origin_->filePath.clear();
        }
        return;
    }
    FileOrigin& origin = MutableOrigin();
    const size_t slash = path.rfind(u'/');
    // A bare name is placed in the current directory: "a.dcm" gives folder CurrentDirectory(),
    // fileName "a.dcm" and a filePath that joins the two.
    if (slash == std::u16string::npos) {
        origin.folder = platform::CurrentDirectory();
        origin.fileName = path;
        origin.filePath = origin.folder + origin.fileName;
        return;
    }
    // The folder keeps its trailing slash: "/d/a.dcm" gives folder "/d/" and fileName "a.dcm". A
    // path that ends in a slash keeps the whole path as its file name.
    origin.folder = path.substr(0, slash + 1);
    origin.fileName = slash + 1 < path.size() ? path.substr(slash + 1) : path;
    origin.filePath = path;
}

void CDicomHeader::DetermineFileKind()
{
    // An element counts only when it is found and its length is not zero.
    auto present = [&](uint16_t group, uint16_t element) {
        const CDicomTag* tag = FindTag(group, element);
        return tag && tag->GetLength() != 0;
    };
    // The tests run in order and the first match wins. First comes the file name DICOMDIR or
    // DICOMDIR.OLD in any case. Next, a non-empty (0028,0004) makes an image even when the later
    // elements are present. Then come (5400,0100) and (0004,1220); anything else is an image.
    if (EqualsIgnoringCase(FileName(), u"DICOMDIR") || EqualsIgnoringCase(FileName(), u"DICOMDIR.OLD"))
        fileKind = FileKind::DicomDir;
    else if (present(0x0028, 0x0004))
        fileKind = FileKind::Image;
    else if (present(0x5400, 0x0100))
        fileKind = FileKind::Waveform;
    else if (present(0x0004, 0x1220))
        fileKind = FileKind::DicomDir;
    else
        fileKind = FileKind::Image;
}
