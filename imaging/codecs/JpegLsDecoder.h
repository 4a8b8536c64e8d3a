#pragma once

#include <cstdint>
#include <span>
#include <string>

// Decodes one JPEG-LS fragment into `frame` in the layout the stream declares; never
// writes past `frame`. False when the stream cannot be decoded.
// `why`, when given, receives the reason of a failure ("JPEG-LS: ...").
bool DecodeJpegLsFragment(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why = nullptr);
