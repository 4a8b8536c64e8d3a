/*
 * Makes the benchmark inputs once under the build folder and returns their paths, so later runs
 * reuse them. The DICOMDIR, the series and the scan medium come from external scripts run through
 * std::system, and a non-zero exit throws runtime_error. Each generator has its own test for
 * reuse: plain existence, a "complete" file in a folder that is renamed into place, or a marker
 * holding the image count. The multi-frame file is written directly, with a small writer for
 * little-endian explicit-VR elements.
 */
#include "BenchData.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dicom/DicomVR.h"

namespace {

std::filesystem::path DataFolder()
{
    const std::filesystem::path folder = std::filesystem::path(VELKA_BINARY_DIR) / "bench-data";
    std::filesystem::create_directories(folder);
    return folder;
}

// Low byte first: 0x1234 is written as 0x34 then 0x12.
void Put16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
}

// Writes the tag, the two VR characters, then the value length. For a VR that HasLongLengthField
// accepts, two zero bytes come before a 32-bit length; any other VR gets a 16-bit length. The
// value is copied as given, so callers pad it to even length themselves.
void Element(std::string& out, uint16_t group, uint16_t element, const char* vr, const std::string& value)
{
    Put16(out, group);
    Put16(out, element);
    out += vr;
    if (HasLongLengthField(VrCode::FromBytes(uint8_t(vr[0]), uint8_t(vr[1])))) {
        Put16(out, 0);
        Put32(out, uint32_t(value.size()));
    } else {
        Put16(out, uint16_t(value.size()));
    }
    out += value;
}

std::string U16(uint16_t v)
{
    std::string s;
    Put16(s, v);
    return s;
}

} // namespace

std::string GeneratedDicomDir(int images)
{
    const std::filesystem::path path = DataFolder() / ("DICOMDIR-" + std::to_string(images));
    // Existence alone decides here: any file at the path is reused.
    if (!std::filesystem::exists(path)) {
        // The paths are wrapped in single quotes so the shell takes a folder name with spaces as
        // one argument.
        const std::string command = "python3 '" VELKA_SOURCE_DIR "/tools/generate_dicomdir.py' '" + path.string() +
            "' --images " + std::to_string(images);
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate " + path.string());
    }
    return path.string();
}

std::string GeneratedMultiFrame(int frames)
{
    const std::filesystem::path path = DataFolder() / ("multiframe-" + std::to_string(frames) + ".dcm");
    if (std::filesystem::exists(path))
        return path.string();
    // 512 × 512 samples of 2 bytes each make 524,288 bytes per frame.
    constexpr uint32_t FrameBytes = 512 * 512 * 2;
    std::string meta;
    // The meta element is built apart because the group length written before it must equal its
    // size.
    Element(meta, 0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
    std::string file(128, '\0');
    file += "DICM";
    // 28 = 8 bytes of tag, VR and 16-bit length plus the 20-byte value of the meta element above.
    Element(file, 0x0002, 0x0000, "UL", std::string("\x1C\0\0\0", 4));
    file += meta;
    Element(file, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7.3\0");
    Element(file, 0x0008, 0x0018, "UI", "1.2.3.4.5.6\0");
    Element(file, 0x0008, 0x0060, "CS", "OT");
    Element(file, 0x0010, 0x0010, "PN", "BENCH^MARK ");
    Element(file, 0x0028, 0x0002, "US", U16(1));
    Element(file, 0x0028, 0x0004, "CS", "MONOCHROME2 ");
    // IS values are padded to even length: 200 frames gives "200 ", and 10 stays "10".
    Element(file, 0x0028, 0x0008, "IS", std::to_string(frames) + (std::to_string(frames).size() % 2 ? " " : ""));
    Element(file, 0x0028, 0x0010, "US", U16(512));
    Element(file, 0x0028, 0x0011, "US", U16(512));
    Element(file, 0x0028, 0x0100, "US", U16(16));
    Element(file, 0x0028, 0x0101, "US", U16(12));
    Element(file, 0x0028, 0x0102, "US", U16(11));
    Element(file, 0x0028, 0x0103, "US", U16(0));
    // For 200 frames this is 104,857,600 bytes.
    std::string pixels(size_t(FrameBytes) * size_t(frames), '\0');
    for (size_t i = 0; i < pixels.size(); i += 2)
        pixels[i] = char(i / 2);
    Element(file, 0x7FE0, 0x0010, "OW", pixels);
    // The element after the pixel data is the one LoadFirstFrameMultiFrame looks up to confirm the
    // load went past the frames.
    Element(file, 0xFFFC, 0xFFFC, "OB", std::string(64, '\0'));
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    return path.string();
}

std::vector<std::string> GeneratedSeries(int images, const std::string& coding)
{
    const std::string name = "series512-" + std::to_string(images);
    const std::filesystem::path folder = DataFolder() / name;
    // The marker is written last: a series cut short is made again, never read.
    if (!std::filesystem::exists(folder / "complete")) {
        // The script writes into the ".partial" folder, and only a finished folder is renamed to
        // the final name.
        const std::filesystem::path partial = DataFolder() / (name + ".partial");
        // Any half-made final folder or partial folder left by an earlier run is removed first.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(partial);
        const std::string command = "'" VELKA_SOURCE_DIR "/tools/make_bench_images.sh' --series " +
            std::to_string(images) + " '" + partial.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate " + folder.string());
        std::ofstream(partial / "complete") << images << "\n";
        std::filesystem::rename(partial, folder);
    }
    std::vector<std::string> files;
    for (int k = 1; k <= images; ++k) {
        std::string slice = std::to_string(k);
        // Zero-pads to four digits: 7 becomes "0007", while 12345 is left as it is.
        slice.insert(0, slice.size() < 4 ? 4 - slice.size() : 0, '0');
        const std::filesystem::path file = folder / coding / ("slice-" + slice + ".dcm");
        // A coding the script did not produce fails here rather than later in a benchmark.
        if (!std::filesystem::exists(file))
            throw std::runtime_error(file.string() + " is missing");
        files.push_back(file.string());
    }
    return files;
}

std::string GeneratedScanMedium(int images)
{
    const std::filesystem::path data = DataFolder() / ("scan-" + std::to_string(images));
    const std::filesystem::path marker = data / "made";
    std::string made;
    // A missing marker leaves `made` empty, which never equals the count, so the folder is made
    // again.
    std::ifstream(marker) >> made;
    // The marker is written last, as the script writes it: a folder cut short is made again.
    if (made != std::to_string(images)) {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        const std::string command = "python3 '" VELKA_SOURCE_DIR "/tools/make_scan_medium.py' '" +
            (data / "medium").string() + "' --images " + std::to_string(images);
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate " + data.string());
        std::ofstream(marker) << images << "\n";
    }
    return (data / "medium").string() + "/";
}
