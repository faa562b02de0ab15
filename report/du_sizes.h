// The numbers and names of the du-like listing as du writes and reads them:
// a size in 1024-byte blocks, in bytes or in du's human-readable form, the
// threshold with its sign and its suffixes, and the exclusion patterns
// matched on the whole path and on every tail of it after a "/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volmar {

// How a size is written: du's default (1024-byte blocks, rounded up), plain
// bytes (du -b), powers of 1024 with K, M, G... (du -h) or powers of 1000
// with k, M, G... (du --si). The human forms round up as du does: one
// decimal below 10, whole numbers above.
enum class SizeStyle : std::uint8_t { Kibibytes, Bytes, Binary, Decimal };

// `bytes` written as du writes it in `style`.
[[nodiscard]] std::string FormatDuSize(std::uint64_t bytes, SizeStyle style);

// Reads a threshold as du's -t takes it: a whole number with an optional
// sign and an optional suffix K, M, G, T, P, E (k and m too) for powers of
// 1024, the same followed by "B" for powers of 1000 or by "iB" for powers of
// 1024. false for anything else, for a number beyond 64 bits, and for "-0"
// (which would list nothing). Positive: list what is at least that big;
// negative: what is at most its amount.
[[nodiscard]] bool ParseDuThreshold(std::string_view text, std::int64_t& threshold);

// Whether `bytes` passes `threshold` in du's sense.
[[nodiscard]] inline bool PassesThreshold(std::uint64_t bytes, std::int64_t threshold)
{
    return threshold >= 0 ? bytes >= static_cast<std::uint64_t>(threshold)
                          : bytes <= static_cast<std::uint64_t>(-threshold);
}

// The patterns of --exclude and -X: a path is excluded when a pattern
// matches it whole, or matches what follows any "/" in it, by fnmatch
// without flags ("*" matches "/" and a leading dot), as du matches them.
class ExcludePatterns {
public:
    void Add(std::string pattern) { m_patterns.push_back(std::move(pattern)); }
    // Adds every line of `content` as a pattern, without the blanks at its
    // end; blank lines add nothing (as du reads -X FILE).
    void AddLines(std::string_view content);
    [[nodiscard]] bool Empty() const { return m_patterns.empty(); }
    [[nodiscard]] bool Excludes(const std::string& path) const;

private:
    std::vector<std::string> m_patterns;
};

}  // namespace volmar
