// Decodes arbitrary bytes as the viewer's preview does: the first-frame load, frame 0
// and a few later frames on demand, and the picture; the preview of the file (reduced
// decoding); then renders frame 0 at a size and
// in a window taken from the input's first bytes; then reads the file as the image
// window's cache does (whole), renders a reduced JPEG 2000 or DCT JPEG rendition, the full frame and
// the value of a pixel. No codec, conversion or table may
// crash, hang, or read or write out of bounds. Nothing is skipped for its size: run it
// under -malloc_limit_mb and -rss_limit_mb (fuzz/run.sh does), so that any allocation
// beyond the decode budget is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/DicomFile.h"
#include "imaging/FrameRender.h"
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
        // Sizes from 1 to 512 each way, grown or shrunk; a window of any centre and width.
        RenderRequest request;
        request.width = size > 0 ? 1 + data[0] * 2u : 0;
        request.height = size > 1 ? 1 + data[1] * 2u : 0;
        if (size > 5)
            request.window = DisplayWindow{double(int16_t(data[2] | data[3] << 8)), double(data[4] | data[5] << 8)};
        request.invert = size > 6 && (data[6] & 1) != 0;
        (void)RenderFrame(image, request);
    }
    // The preview as the viewer makes it: large JPEG 2000 and DCT JPEG frames decoded reduced.
    (void)PreviewImageFile(file);
    CDicomFile whole;
    if (whole.LoadHeader(file) && whole.LoadFull(file)) {
        RenderRequest request;
        request.frame = size > 7 ? data[7] % 4 : 0;
        (void)RenderReducedFrame(whole, request, 8);
        (void)RenderFrame(whole, request);
        (void)PixelValueAt(whole, request.frame, size > 8 ? data[8] : 0, size > 9 ? data[9] : 0);
    }
    return 0;
}
