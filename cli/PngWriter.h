#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes pixels of 4 bytes each (blue, green, red, unused), rows top first, as an 8-bit
// RGB PNG file, never over one of `inputs` (see platform::OutputFile). False, with the
// reason, when the file cannot be written.
bool WritePngRgb(const std::string& path, const std::vector<uint8_t>& bgrx, int width, int height,
    const std::vector<std::string>& inputs, std::string& reason);
