// The nested picture of one branch: every directory a rectangle whose area
// is its bytes on disk, its subdirectories, its largest files and one tile
// for the rest of its files laid out inside it (squarified), with a frame
// per level so that the nesting shows. Only what is large enough to see is
// laid out, so the number of tiles follows the pixels, not the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "treemap/squarify.h"
#include "treemap/treemap_data.h"

namespace volmar {

enum class TileKind : std::uint8_t { Directory, File, Rest };

struct Tile {
    TileRect Rect;
    TileKind Kind = TileKind::Directory;
    std::uint32_t Directory = 0;  // the directory, or the one that holds the file(s)
    std::uint32_t File = 0;       // File: which kept file; Rest: how many files it stands for
    std::int32_t Parent = -1;     // the tile of the directory it lies in; -1 for the top
    std::uint32_t Depth = 0;      // levels below the top
    std::int64_t Usage = 0;       // bytes on disk it stands for
    bool Opened = false;          // Directory: what it holds is laid out inside it
};

struct LayoutOptions {
    double Frame = 2;          // space between a directory's edge and its contents
    double Header = 2;         // more of it at the top
    // A directory at least this large each way keeps a strip at its top
    // for its name, this high.
    double NamedWidth = 100;
    double NamedHeight = 50;
    double NameStrip = 13;
    double MinOpen = 8;        // a directory smaller than this each way shows no contents
    double MinFileArea = 24;   // a kept file with less area goes with the rest
    double MinTileArea = 0.5;  // tiles with less area are not laid out
};

// The picture of the branch of `top` in `bounds`: tile 0 is `top` itself,
// every tile after the tile of its directory. Empty when the branch has no
// bytes or `bounds` no area.
[[nodiscard]] std::vector<Tile> LayOutTreemap(const TreemapData& data, std::uint32_t top, TileRect bounds,
                                              const LayoutOptions& options = {});

// The tile at the point, the innermost one; -1 when none.
[[nodiscard]] int TileAt(const std::vector<Tile>& tiles, double x, double y);

}  // namespace volmar
