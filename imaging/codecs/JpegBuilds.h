#pragma once

#include <cstdint>
#include <span>
#include <string>

// One decoder per libjpeg build, each in a translation unit of its own (the three builds
// share type names). Same contract as DecodeJpegFragment.
bool DecodeJpegFragment8(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);
bool DecodeJpegFragment12(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);
bool DecodeJpegFragment16(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);
