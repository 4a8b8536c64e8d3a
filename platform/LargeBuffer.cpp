#include "platform/LargeBuffer.h"

#include <sys/mman.h>

namespace platform {

namespace {

constexpr uintptr_t HugePageSize = uintptr_t(2) << 20;
// Below two huge pages a buffer may well hold none aligned whole.
constexpr size_t LargeSize = size_t(2) * HugePageSize;

// The huge pages lying whole within [data, data + size), asked for before they are touched.
void AdviseHugePages(uint8_t* data, size_t size)
{
    const uintptr_t first = (uintptr_t(data) + HugePageSize - 1) & ~(HugePageSize - 1);
    const uintptr_t end = (uintptr_t(data) + size) & ~(HugePageSize - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace

std::vector<uint8_t> LargeBuffer(size_t size)
{
    std::vector<uint8_t> buffer;
    ResizeLarge(buffer, size);
    return buffer;
}

void ResizeLarge(std::vector<uint8_t>& buffer, size_t size)
{
    if (size >= LargeSize && size > buffer.capacity()) {
        std::vector<uint8_t> grown;
        grown.reserve(size);
        AdviseHugePages(grown.data(), size);
        grown.assign(buffer.begin(), buffer.end());
        buffer.swap(grown);
    }
    buffer.resize(size);
}

} // namespace platform
