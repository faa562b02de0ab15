/*
 * Turns the branch sums of a finished TreemapData into a flat list of nested rectangles.
 * LayOutTreemap takes directories from a queue, shrinks each one's rectangle to the space inside
 * its frame, has PartsOf list what it holds and Squarify share out the space, then appends the
 * tiles and queues the subdirectories among them. Tiles refer to each other by index, and a parent
 * always stands before its children; TileAt depends on that order.
 */
#include "treemap/treemap_layout.h"

#include <algorithm>
#include <deque>

namespace volmar {

namespace {

struct Part {
    double Size;
    TileKind Kind;
    std::uint32_t Index; // directory, or kept file
};

// What directory `d` holds, largest first: its subdirectories, the kept
// files large enough for a tile of their own in `area` pixels, and the rest
// of its own bytes as one part.
void PartsOf(const TreemapData& data, std::uint32_t d, double area, const LayoutOptions& options,
             std::vector<Part>& parts, std::uint32_t& restFiles)
{
    parts.clear();
    const double branch = static_cast<double>(data.BranchUsage(d));
    // Pixels for each byte: a branch of 1,000,000 bytes in 10,000 pixels gives 0.01, so with a
    // MinFileArea of 24 a file needs about 2,400 bytes for a tile of its own.
    const double perByte = branch > 0 ? area / branch : 0;
    for (const std::uint32_t child : data.Children(d))
        if (data.BranchUsage(child) > 0)
            parts.push_back({static_cast<double>(data.BranchUsage(child)), TileKind::Directory, child});
    // Starts with all own bytes and loses each file that gets a tile. What remains also holds the
    // entries of the subdirectories, so it can be above 0 with no files left.
    std::int64_t rest = data.OwnUsage(d);
    restFiles = static_cast<std::uint32_t>(std::min<std::int64_t>(data.OwnFiles(d), 0xFFFFFFFF));
    for (std::uint32_t n = 0; n < data.KeptCount(d); ++n) {
        const KeptFile& file = data.Kept(d, n);
        if (file.Usage <= 0 || static_cast<double>(file.Usage) * perByte < options.MinFileArea)
            break; // largest first: the others are smaller still
        parts.push_back({static_cast<double>(file.Usage), TileKind::File, n});
        rest -= file.Usage;
        --restFiles;
    }
    if (rest > 0)
        parts.push_back({static_cast<double>(rest), TileKind::Rest, restFiles});
    // The squarified method wants falling sizes. Being stable, the sort leaves equal ones in the
    // order directories, files, rest, so the same data gives the same picture.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.Size > b.Size; });
}

// With the default options a tile of 200 by 100 keeps a name strip and leaves 196 by 83, starting
// 2 right and 15 down. Where nothing is left the size is 0, which the caller's MinOpen test turns
// away.
[[nodiscard]] TileRect Inner(const TileRect& r, const LayoutOptions& options)
{
    const double header = r.W >= options.NamedWidth && r.H >= options.NamedHeight ? options.NameStrip
                                                                                   : options.Header;
    const double w = r.W - 2 * options.Frame;
    const double h = r.H - 2 * options.Frame - header;
    if (w <= 0 || h <= 0)
        return {r.X, r.Y, 0, 0};
    return {r.X + options.Frame, r.Y + options.Frame + header, w, h};
}

}  // namespace

std::vector<Tile> LayOutTreemap(const TreemapData& data, std::uint32_t top, TileRect bounds,
                                const LayoutOptions& options)
{
    std::vector<Tile> tiles;
    if (top >= data.DirectoryCount() || data.BranchUsage(top) <= 0 || bounds.W <= 0 || bounds.H <= 0)
        return tiles;
    Tile root;
    root.Rect = bounds;
    root.Directory = top;
    root.Usage = data.BranchUsage(top);
    tiles.push_back(root);

    // Level by level, so that no depth of tree can exhaust the stack.
    std::deque<std::int32_t> open{0};
    std::vector<Part> parts;
    std::vector<double> sizes;
    std::vector<TileRect> rects;
    while (!open.empty()) {
        // An index and not a reference, since adding tiles below can move the whole vector.
        const std::int32_t at = open.front();
        open.pop_front();
        const TileRect inner = Inner(tiles[at].Rect, options);
        if (inner.W < options.MinOpen || inner.H < options.MinOpen)
            continue;
        tiles[at].Opened = true;
        const std::uint32_t d = tiles[at].Directory;
        std::uint32_t restFiles = 0;
        PartsOf(data, d, inner.W * inner.H, options, parts, restFiles);
        sizes.resize(parts.size());
        rects.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            sizes[i] = parts[i].Size;
        Squarify(sizes.data(), sizes.size(), inner, rects.data());
        const std::uint32_t depth = tiles[at].Depth + 1;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The space of a tile left out stays blank, and its bytes are still in the usage of
            // its directory.
            if (rects[i].W * rects[i].H < options.MinTileArea)
                continue;
            Tile tile;
            tile.Rect = rects[i];
            tile.Kind = parts[i].Kind;
            tile.Parent = at;
            tile.Depth = depth;
            tile.Usage = static_cast<std::int64_t>(parts[i].Size);
            if (parts[i].Kind == TileKind::Directory) {
                tile.Directory = parts[i].Index;
                // Read again from the data, because a double holds whole numbers exactly only up
                // to 2^53.
                tile.Usage = data.BranchUsage(parts[i].Index);
            } else {
                tile.Directory = d;
                tile.File = parts[i].Index;
                if (parts[i].Kind == TileKind::File)
                    tile.Usage = data.Kept(d, parts[i].Index).Usage;
            }
            tiles.push_back(tile);
            if (tile.Kind == TileKind::Directory)
                open.push_back(static_cast<std::int32_t>(tiles.size() - 1));
        }
    }
    return tiles;
}

// One pass is enough: once tile 3 is hit, its siblings no longer match as children of the hit, and
// its own children are still to come. Right and lower edges do not belong to a tile, so a shared
// edge hits one tile only. A point on a frame gives the directory itself.
int TileAt(const std::vector<Tile>& tiles, double x, double y)
{
    // Children come after their parents, so the last hit is the innermost.
    int hit = -1;
    if (tiles.empty())
        return hit;
    const TileRect& top = tiles[0].Rect;
    if (x < top.X || y < top.Y || x >= top.X + top.W || y >= top.Y + top.H)
        return hit;
    hit = 0;
    // Descend: only the tiles inside the hit one can hold the point.
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        if (t.Parent != hit)
            continue;
        if (x >= t.Rect.X && y >= t.Rect.Y && x < t.Rect.X + t.Rect.W && y < t.Rect.Y + t.Rect.H)
            hit = static_cast<int>(i);
    }
    return hit;
}

}  // namespace volmar
