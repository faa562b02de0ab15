// The squarified layout of one level of a treemap (Bruls, Huizing and van
// Wijk, "Squarified Treemaps", 2000): rectangles whose areas are in the
// proportion of their sizes, filled in rows along the shorter side of what
// is left, each row grown while that makes its worst aspect ratio better.
#pragma once

#include <cstddef>

namespace volmar {

struct TileRect {
    double X = 0;
    double Y = 0;
    double W = 0;
    double H = 0;
};

// Lays `count` sizes out in `bounds`. `sizes` must be sorted from the
// largest down and not negative; `out` receives one rectangle for each, in
// the same order. The areas add up to the area of `bounds`, each in the
// proportion of its size; sizes of 0 get empty rectangles. When every size
// is 0, every rectangle is empty.
void Squarify(const double* sizes, std::size_t count, TileRect bounds, TileRect* out);

// The worst aspect ratio (long side over short side, at least 1) among
// `count` rectangles; empty ones do not count.
[[nodiscard]] double WorstAspect(const TileRect* rects, std::size_t count);

}  // namespace volmar
