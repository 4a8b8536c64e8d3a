#include "imaging/DicomFile.h"

void CDicomFile::Reset()
{
    frameImages.clear();
    numberOfFrames = 0;
    CDicomHeader::Reset();
}
