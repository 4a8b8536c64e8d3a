// Decodes arbitrary bytes as the viewer's preview does: the first-frame load, frame 0
// and a few later frames on demand, and the picture. No codec, conversion or table may
// crash, hang, or read or write out of bounds. Nothing is skipped for its size: run it
// under -malloc_limit_mb and -rss_limit_mb (fuzz/run.sh does), so that any allocation
// beyond the decode budget is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "fuzz/FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    if (!input.Written())
        return 0;
    const std::u16string file = input.Path();
    CDicomFile image;
    if (image.LoadHeader(file) && image.LoadImage(file)) {
        (void)BuildPreviewPicture(image, image.GetFrame(0));
        for (int index : {1, 2, 5})
            if (const MCImage* frame = image.GetFrame(index))
                (void)BuildPreviewPicture(image, frame);
    }
    return 0;
}
