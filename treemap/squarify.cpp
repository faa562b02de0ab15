#include "treemap/squarify.h"

#include <algorithm>
#include <vector>

namespace volmar {

namespace {

// The worst aspect ratio of a row of areas from `sum`, `smallest` and
// `largest` laid along a side of length `side` (the paper's worst()).
[[nodiscard]] double RowWorst(double sum, double smallest, double largest, double side)
{
    const double s2 = sum * sum;
    const double w2 = side * side;
    return std::max(w2 * largest / s2, s2 / (w2 * smallest));
}

// Places the row `areas[first, last)` along the shorter side of `free` and
// takes its strip off `free`.
void LayRow(const double* areas, std::size_t first, std::size_t last, double rowSum, TileRect& free, TileRect* out)
{
    if (free.W >= free.H) {
        // A column at the left edge, as tall as what is left.
        const double width = free.H > 0 ? rowSum / free.H : 0;
        double y = free.Y;
        for (std::size_t i = first; i < last; ++i) {
            const double h = width > 0 ? areas[i] / width : 0;
            out[i] = {free.X, y, width, h};
            y += h;
        }
        if (last > first) // the last one reaches the edge, whatever the rounding
            out[last - 1].H = free.Y + free.H - out[last - 1].Y;
        free.X += width;
        free.W = std::max(0.0, free.W - width);
    } else {
        const double height = free.W > 0 ? rowSum / free.W : 0;
        double x = free.X;
        for (std::size_t i = first; i < last; ++i) {
            const double w = height > 0 ? areas[i] / height : 0;
            out[i] = {x, free.Y, w, height};
            x += w;
        }
        if (last > first)
            out[last - 1].W = free.X + free.W - out[last - 1].X;
        free.Y += height;
        free.H = std::max(0.0, free.H - height);
    }
}

}  // namespace

void Squarify(const double* sizes, std::size_t count, TileRect bounds, TileRect* out)
{
    double total = 0;
    std::size_t positive = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = {bounds.X, bounds.Y, 0, 0};
        if (sizes[i] > 0) {
            total += sizes[i];
            positive = i + 1;
        }
    }
    const double area = bounds.W * bounds.H;
    if (total <= 0 || area <= 0)
        return;
    // The sizes as areas; the zero sizes at the end keep their empty ones.
    std::vector<double> areas(positive);
    for (std::size_t i = 0; i < positive; ++i)
        areas[i] = std::max(0.0, sizes[i]) * area / total;

    TileRect free = bounds;
    std::size_t first = 0;
    while (first < positive) {
        const double side = std::min(free.W, free.H);
        // The row grows while the next area does not make it worse. Sorted
        // areas make the row's first the largest and its last the smallest.
        double rowSum = areas[first];
        double worst = RowWorst(rowSum, areas[first], areas[first], side);
        std::size_t last = first + 1;
        while (last < positive && areas[last] > 0) {
            const double sum = rowSum + areas[last];
            const double next = RowWorst(sum, areas[last], areas[first], side);
            if (next > worst)
                break;
            rowSum = sum;
            worst = next;
            ++last;
        }
        if (last == positive)
            rowSum = free.W * free.H; // the last row takes what is left
        LayRow(areas.data(), first, last, rowSum, free, out);
        first = last;
    }
}

double WorstAspect(const TileRect* rects, std::size_t count)
{
    double worst = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const TileRect& r = rects[i];
        if (r.W <= 0 || r.H <= 0)
            continue;
        worst = std::max(worst, std::max(r.W / r.H, r.H / r.W));
    }
    return worst;
}

}  // namespace volmar
