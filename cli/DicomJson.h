#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dicom/DicomHeader.h"

class CTagArray;

// A binary value (OB, OW, OF, OD, OL, OV, UN) longer than this is given by its VR alone,
// without "InlineBinary". It is the most the reader holds of any value but pixel data.
inline constexpr uint32_t InlineBinaryLimit = CDicomHeader::MaxHeldValueBytes;

// Deeper nesting is written without indentation: each level indents every line inside it
// by six more blanks, which would let a small file of deeply nested items make an output
// hundreds of times its size.
inline constexpr int MaxIndentedNesting = 8;

// The data set in the DICOM JSON model, as one document ending in a newline: an object
// keyed by "GGGGEEEE" in tag order, each element an object with its "vr" and, when it has
// one, its "Value" (or "InlineBinary"). Texts are decoded with the data set's Specific
// Character Set, or an item's own. File meta elements (group 0002) are left out unless
// `withFileMeta`.
std::string DataSetJsonText(const CTagArray& dataSet, bool withFileMeta = false);

// The same document, handed to `write` a piece at a time: an element that is not a sequence
// is the most held as JSON at once; the items of a sequence, at any depth, are written an
// element at a time.
// `implicitVR` says whether the elements were read in implicit VR, where the reader guessed
// the VR of a tag the dictionary does not know (written as UN); when not given, a loaded
// file's own encoding. A record made from a DICOMDIR's item needs it: it does not know how
// the DICOMDIR was encoded.
using JsonSink = std::function<void(std::string_view)>;
void WriteDataSetJson(
    const CTagArray& dataSet, bool withFileMeta, const JsonSink& write, std::optional<bool> implicitVR = std::nullopt);
