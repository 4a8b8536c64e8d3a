#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Frame-sized byte buffers, asked for 2 MiB pages where the system grants them on request
// (transparent huge pages in "madvise" mode): filling such a buffer then costs one page
// fault per 2 MiB instead of one per 4 KiB, which had been most of the time a preview of a
// large uncompressed frame took. Smaller buffers are plain vectors. The advice is only a
// hint: the bytes are the same either way.

// `size` bytes, all zero.
std::vector<uint8_t> LargeBuffer(size_t size);
// Resizes `buffer` to `size` bytes, keeping its bytes and zero-filling the rest.
void ResizeLarge(std::vector<uint8_t>& buffer, size_t size);

} // namespace platform
