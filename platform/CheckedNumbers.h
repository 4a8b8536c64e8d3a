#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <type_traits>

// The one door for numbers that come from a file: byte-order reads, and arithmetic that
// says when it overflows instead of wrapping. Every length, count, offset and dimension
// read from a medium goes through these before it sizes or places anything.
namespace checked {

enum class Order { Little, Big };

inline uint16_t Load16(const uint8_t* p, Order order)
{
    return order == Order::Little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t Load32(const uint8_t* p, Order order)
{
    const uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return order == Order::Little ? b0 | (b1 << 8) | (b2 << 16) | (b3 << 24) : (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

inline uint16_t LoadLE16(const uint8_t* p) { return Load16(p, Order::Little); }
inline uint32_t LoadLE32(const uint8_t* p) { return Load32(p, Order::Little); }
inline uint64_t LoadLE64(const uint8_t* p) { return LoadLE32(p) | uint64_t(LoadLE32(p + 4)) << 32; }
inline uint16_t LoadBE16(const uint8_t* p) { return Load16(p, Order::Big); }
inline uint32_t LoadBE32(const uint8_t* p) { return Load32(p, Order::Big); }

// a + b into `result`; false (result untouched) when it does not fit T.
template <typename T> [[nodiscard]] bool Add(T a, T b, T& result)
{
    T sum;
    if (__builtin_add_overflow(a, b, &sum))
        return false;
    result = sum;
    return true;
}

// a * b into `result`; false (result untouched) when it does not fit T.
template <typename T> [[nodiscard]] bool Multiply(T a, T b, T& result)
{
    T product;
    if (__builtin_mul_overflow(a, b, &product))
        return false;
    result = product;
    return true;
}

// The product held at the largest T on overflow (and at the smallest for a negative one).
template <typename T> T SaturatingMultiply(T a, T b)
{
    T product;
    if (Multiply(a, b, product))
        return product;
    if constexpr (std::is_signed_v<T>)
        return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

template <typename T> T SaturatingAdd(T a, T b)
{
    T sum;
    if (Add(a, b, sum))
        return sum;
    return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// The product of the factors, or UINT64_MAX as soon as one step overflows (a later zero
// factor does not bring it back).
inline uint64_t SaturatingProduct(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    for (uint64_t factor : factors) {
        if (!Multiply(product, factor, product))
            return UINT64_MAX;
    }
    return product;
}

// True when `count` bytes lie within `size` bytes from `offset` on.
inline bool Fits(uint64_t offset, uint64_t count, uint64_t size)
{
    return offset <= size && count <= size - offset;
}

// The number at `at` of `bytes`; 0 when it does not lie wholly inside them.
inline uint16_t LoadLE16At(std::span<const uint8_t> bytes, size_t at)
{
    return Fits(at, 2, bytes.size()) ? LoadLE16(bytes.data() + at) : 0;
}
inline uint32_t LoadLE32At(std::span<const uint8_t> bytes, size_t at)
{
    return Fits(at, 4, bytes.size()) ? LoadLE32(bytes.data() + at) : 0;
}
// `count` bytes (at most 8) at `at` as one big-endian number; 0 when they do not lie
// wholly inside `bytes`.
inline uint64_t LoadBEAt(std::span<const uint8_t> bytes, size_t at, size_t count)
{
    if (count > 8 || !Fits(at, count, bytes.size()))
        return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

} // namespace checked
