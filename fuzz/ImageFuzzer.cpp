// Decodes arbitrary bytes as the viewer's preview does: the first-frame load, frame 0
// and a few later frames on demand, and the picture. No codec, conversion or table may
// crash, hang, or read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "dicom/DicomFile.h"
#include "imaging/Preview.h"

namespace {

// Images that claim frames this large are legitimate but only cost time here.
constexpr size_t MaxFuzzFrameBytes = size_t(64) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/velka-fuzz-image-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        const std::u16string file(path, path + sizeof(path) - 1);
        CDicomFile image;
        if (image.LoadHeader(file) && image.ExpectedFrameSize() <= MaxFuzzFrameBytes
            && uint64_t(image.rows) * uint64_t(image.columns) * 4 <= MaxFuzzFrameBytes && image.LoadImage(file)) {
            (void)BuildPreviewPicture(image, image.GetFrame(0));
            for (int index : {1, 2, 5})
                if (const MCImage* frame = image.GetFrame(index))
                    (void)BuildPreviewPicture(image, frame);
        }
    }
    unlink(path);
    return 0;
}
