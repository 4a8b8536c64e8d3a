#pragma once

#include <string>
#include <vector>

// Large inputs for the benchmarks, made once under the build folder and reused.

// A DICOMDIR of `images` image records, made by tools/generate_dicomdir.py.
std::string GeneratedDicomDir(int images);
// A native multi-frame file: 16-bit 512 x 512 frames, explicit VR little endian, with a
// padding element after the pixel data.
std::string GeneratedMultiFrame(int frames);
// The files of a series of `images` 512 x 512 grey slices whose section changes from
// slice to slice, in slice order, coded as `coding` ("native", "jpeg-lossless" or
// "jpeg-ls"), made by tools/make_bench_images.sh --series (needs dcmtk).
std::vector<std::string> GeneratedSeries(int images, const std::string& coding);

// A folder of `images` CT slices of 512 x 512 without a DICOMDIR, in DICOM/Pnnnn/Snnnn/
// (pixel data a sparse hole), made by tools/make_scan_medium.py into
// bench-data/scan-IMAGES/medium, where bench/scan_vs_dcmmkdir.sh makes and finds it too.
// The folder, ending in '/'.
std::string GeneratedScanMedium(int images);

inline std::u16string Utf16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}
