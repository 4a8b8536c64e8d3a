#pragma once

#include <cstdint>
#include <span>
#include <string>

// One decoder per libjpeg build, each in a translation unit of its own (the builds share
// type names). Same contract as DecodeJpegFragment.
bool DecodeJpegFragment8(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);
bool DecodeJpegFragment12(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);
bool DecodeJpegFragment16(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why);

// libjpeg-turbo, for 8-bit DCT streams: at full size (scaleShift 0), or DCT-scaled to
// 1/2^scaleShift of each side (rounded up; at most 3, 1/8), which only a stream stating
// `columns` x `rows` at 8 bits is.
struct TurboRequest {
    int scaleShift = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
};
bool DecodeJpegFragmentTurbo(
    std::span<const uint8_t> fragment, const TurboRequest& request, std::span<uint8_t> frame, std::string* why);
