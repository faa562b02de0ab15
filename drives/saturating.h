// Saturating and wide integer arithmetic, in one place for every folder:
// byte counts, sizes and products that stop at a limit instead of wrapping
// round, and ByteSum, the exact sum of many byte counts that the tree
// figures keep. Sizes reach 2^63 - 1 bytes (a sparse file on tmpfs), so a
// 64-bit sum of two of them already overflows; a ByteSum holds every sum up
// to 2^128 - 1 exactly and stops there.
//
// Overflow is found with the compiler's checked operations
// (__builtin_*_overflow) throughout; 128 bits serve only where a wider
// intermediate or sum is the point.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace volmar {

inline constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();

// a + b, or the nearer 64-bit limit when the sum lies beyond.
[[nodiscard]] constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? Int64Max : Int64Min;
}

// a - b, or the nearer 64-bit limit when the difference lies beyond.
[[nodiscard]] constexpr std::int64_t SaturatingSubtract(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? Int64Max : Int64Min;
}

// a x b, or the nearer 64-bit limit when the product lies beyond.
[[nodiscard]] constexpr std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? Int64Min : Int64Max;
}

// count x unit of two unsigned counts (blocks times block size), as a byte
// count held at the largest 64-bit value.
[[nodiscard]] constexpr std::int64_t SaturatingByteProduct(std::uint64_t count, std::uint64_t unit) noexcept
{
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(count, unit, &product))
        return product;
    return Int64Max;
}

// a x b / divisor, truncated toward zero and exact (the product is formed
// in 128 bits, where two 64-bit values always fit), held at the 64-bit
// limits. A divisor of 0 counts as 1.
[[nodiscard]] constexpr std::int64_t SaturatingMultiplyDivide(std::int64_t a, std::int64_t b,
                                                              std::int64_t divisor) noexcept
{
    const __int128 quotient = static_cast<__int128>(a) * b / (divisor == 0 ? 1 : divisor);
    if (quotient > Int64Max)
        return Int64Max;
    return quotient < Int64Min ? Int64Min : static_cast<std::int64_t>(quotient);
}

// value + ((multiple - value mod multiple) mod multiple) with the truncating
// remainder: for a value of 0 or more the smallest multiple of `multiple`
// that is at least the value, for a negative value the next multiple toward
// zero. Held at the largest 64-bit value; a `multiple` of 0 or less rounds
// nothing.
[[nodiscard]] constexpr std::int64_t SaturatingRoundUp(std::int64_t multiple, std::int64_t value) noexcept
{
    if (multiple <= 0)
        return value;
    const std::int64_t remainder = value % multiple;  // within (-multiple, multiple)
    if (remainder == 0)
        return value;
    return SaturatingAdd(value, remainder > 0 ? multiple - remainder : -remainder);
}

// An exact sum of byte counts, never negative: every sum up to 2^128 - 1 is
// kept to the last byte, and a sum beyond stays at that limit.
class ByteSum {
public:
    constexpr ByteSum() noexcept = default;
    // A count of bytes; a negative one (which no file has) counts as 0.
    constexpr explicit ByteSum(std::int64_t bytes) noexcept
        : m_value(bytes > 0 ? static_cast<Wide>(bytes) : 0)
    {
    }

    // The largest sum, 2^128 - 1.
    [[nodiscard]] static constexpr ByteSum Max() noexcept
    {
        ByteSum max;
        max.m_value = ~Wide{0};
        return max;
    }

    // count x unit, exact: the product of two 64-bit counts always fits.
    [[nodiscard]] static constexpr ByteSum Product(std::uint64_t count, std::uint64_t unit) noexcept
    {
        ByteSum product;
        product.m_value = static_cast<Wide>(count) * unit;
        return product;
    }

    // The smallest multiple of `multiple` that is at least `value` (a file
    // of `value` bytes on a drive of clusters of `multiple` bytes), exact
    // for every 64-bit value: a size just below 2^63 may round to 2^63 or
    // beyond. A negative value counts as 0; a `multiple` of 0 or less
    // rounds nothing.
    [[nodiscard]] static constexpr ByteSum RoundedUp(std::int64_t multiple, std::int64_t value) noexcept
    {
        ByteSum rounded(value);
        if (multiple <= 0)
            return rounded;
        const Wide unit = static_cast<Wide>(multiple);
        const Wide remainder = rounded.m_value % unit;
        if (remainder != 0)
            rounded.m_value += unit - remainder;
        return rounded;
    }

    // |a - b|, exact.
    [[nodiscard]] friend constexpr ByteSum Distance(ByteSum a, ByteSum b) noexcept
    {
        ByteSum distance;
        distance.m_value = a.m_value >= b.m_value ? a.m_value - b.m_value : b.m_value - a.m_value;
        return distance;
    }

    // Adds, held at Max().
    constexpr ByteSum& operator+=(ByteSum other) noexcept
    {
        if (__builtin_add_overflow(m_value, other.m_value, &m_value))
            m_value = ~Wide{0};
        return *this;
    }
    constexpr ByteSum& operator+=(std::int64_t bytes) noexcept { return *this += ByteSum(bytes); }
    [[nodiscard]] friend constexpr ByteSum operator+(ByteSum a, ByteSum b) noexcept { return a += b; }
    // Takes `other` out of the sum, never below 0. A sum held at Max() stays
    // there: what it held beyond is not known.
    constexpr ByteSum& operator-=(ByteSum other) noexcept
    {
        if (m_value != ~Wide{0})
            m_value = other.m_value < m_value ? m_value - other.m_value : 0;
        return *this;
    }

    [[nodiscard]] friend constexpr bool operator==(ByteSum a, ByteSum b) noexcept { return a.m_value == b.m_value; }
    [[nodiscard]] friend constexpr bool operator!=(ByteSum a, ByteSum b) noexcept { return a.m_value != b.m_value; }
    [[nodiscard]] friend constexpr bool operator<(ByteSum a, ByteSum b) noexcept { return a.m_value < b.m_value; }
    [[nodiscard]] friend constexpr bool operator>(ByteSum a, ByteSum b) noexcept { return a.m_value > b.m_value; }
    [[nodiscard]] friend constexpr bool operator<=(ByteSum a, ByteSum b) noexcept { return a.m_value <= b.m_value; }
    [[nodiscard]] friend constexpr bool operator>=(ByteSum a, ByteSum b) noexcept { return a.m_value >= b.m_value; }

    // The nearest floating-point value, for a share of the sum (a per-cent
    // value), never for the sum itself.
    [[nodiscard]] constexpr double ToDouble() const noexcept { return static_cast<double>(m_value); }

    // The whole number in decimal digits, without separators: "0" for 0.
    [[nodiscard]] std::string Digits() const
    {
        char digits[40];  // 2^128 - 1 has 39 digits
        char* end = digits + sizeof digits;
        char* p = end;
        Wide rest = m_value;
        do {
            *--p = static_cast<char>('0' + static_cast<int>(rest % 10));
            rest /= 10;
        } while (rest != 0);
        return std::string(p, end);
    }

private:
    using Wide = unsigned __int128;
    Wide m_value = 0;
};

}  // namespace volmar
