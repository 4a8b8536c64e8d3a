#pragma once

#include <QImage>

struct PreviewResult;

// The picture the preview button shows for a preview: the placeholder when the file gave
// nothing, else the 128 x 128 pixels (all black when the frame could not be shown).
QImage PictureOf(const PreviewResult& result);
