#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Why a load or a decode failed. Operations keep their boolean results; the failure
// beside them says what went wrong and where, for the shells to show. Nothing below the
// shells prints.
enum class FailureKind {
    None,
    CannotOpen, // the file could not be opened or read
    NotDicom, // the bytes do not start a DICOM data set
    Truncated, // the file ends inside an element, item or value
    Malformed, // a length, tag or structure no reader can follow
    TooDeep, // sequences nested deeper than the reader follows
    TooLarge, // a size beyond what the program holds or decodes
    Unsupported, // valid, but not something this program reads
    Inflate, // a deflated data set that does not inflate
    OutOfMemory,
    Decode, // a codec refused a frame
    NotDicomDir, // a DICOM file, but not a directory
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string text; // short English reason, with the place when there is one
    uint64_t offset = NoOffset; // byte offset in the file where it happened

    static constexpr uint64_t NoOffset = UINT64_MAX;

    explicit operator bool() const { return kind != FailureKind::None; }
    void Clear() { *this = Failure(); }
};

// "text at offset N" (the offset only when there is one and the text does not name it).
Failure FailureAt(FailureKind kind, std::string text, uint64_t offset);
Failure FailureOf(FailureKind kind, std::string text);

} // namespace platform
