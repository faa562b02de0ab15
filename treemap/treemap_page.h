// The picture for a browser: `volmar-report --treemap OUT.html` writes one
// self-contained page (no request leaves it: the data, the script and the
// styles are inside, and its security policy forbids the rest) that lays
// the tree out as the window does, with tooltips, zoom by click, "zurück",
// the legend and the sums; OUT.svg is the plain picture of the whole tree.
//
// The page is bounded: it holds at most MaxPageNodes tiles, the largest
// directories and files of the tree; everything smaller is merged into its
// directory's tile of small files. Names are shortened to MaxPageNameChars
// characters, so that the page of any tree stays under MaxPageBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "tree/directory_table.h"
#include "treemap/treemap_compare.h"
#include "treemap/treemap_data.h"

namespace volmar {

inline constexpr std::size_t MaxPageNodes = 40'000;
inline constexpr std::size_t MaxPageNameChars = 100;
inline constexpr std::size_t MaxPageBytes = 5'000'000;

// What a page or picture shows: the tree, and an older state it is compared
// with when `Old` is set (then `Comparison` must be too).
struct TreemapSource {
    const DirectoryTable* Table = nullptr;
    const TreemapData* Data = nullptr;
    const TreemapData* Old = nullptr;
    const TreemapComparison* Comparison = nullptr;
    std::string RootName;  // how the page names the root: the scanned path
    std::string OldName;   // how it names the older state
    char Separator = '/';  // between the names of a path
};

// Writes the page. Returns how many tiles it holds.
std::size_t WriteTreemapHtml(std::ostream& out, const TreemapSource& source);

// Writes the plain picture of the whole tree, `width` x `height` pixels and
// the legend beneath.
void WriteTreemapSvg(std::ostream& out, const TreemapSource& source, int width = 1024, int height = 768);

// The colour (0xRRGGBB) of a tile of `kind` in `source`: by kind of file,
// or by change when compared. The window paints with the same.
struct Tile;
[[nodiscard]] std::uint32_t TileColour(const TreemapSource& source, const Tile& tile);

// The path of directory `i` as the page and the window show it: the root's
// name and the names below it joined by `separator`, on one line.
[[nodiscard]] std::string TreemapPath(const DirectoryTable& table, const std::string& rootName, std::uint32_t i,
                                      char separator = '/');

}  // namespace volmar
