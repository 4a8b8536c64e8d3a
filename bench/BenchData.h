#pragma once

#include <string>

// Large inputs for the benchmarks, made once under the build folder and reused.

// A DICOMDIR of `images` image records, made by tools/generate_dicomdir.py.
std::string GeneratedDicomDir(int images);
// A native multi-frame file: 16-bit 512 x 512 frames, explicit VR little endian, with a
// padding element after the pixel data.
std::string GeneratedMultiFrame(int frames);

inline std::u16string Utf16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}
