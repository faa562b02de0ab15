/*
 * Writes a finished TreemapData as an HTML page or as an SVG picture, coloured by kind of file or,
 * when both an old state and a comparison are given, by change. For the page, WriteNodes picks the
 * directories and files worth a node within a budget and merges the others into rest nodes, and
 * the legend, sums and nodes become one JSON object handed to WritePage. The SVG takes its
 * rectangles from LayOutTreemap instead and draws its own legend. Both read branch sums, so Finish
 * must have run on the data.
 */
#include "treemap/treemap_page.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/utf8.h"
#include "drives/format.h"
#include "tree/display_text.h"
#include "treemap/file_kinds.h"
#include "treemap/treemap_layout.h"
#include "treemap/treemap_page_script.h"

namespace volmar {

namespace {

// `text` (valid UTF-8) as a JSON string that is safe inside a script
// element: "<" never appears, so no "</script>" can end it early.
void JsonString(std::ostream& out, const std::string& text)
{
    out << '"';
    // Unsigned, so that the bytes of multi-byte UTF-8 characters lie above 0x20 and pass through
    // unchanged; as negative numbers they would be taken for control characters.
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '<': out << "\\u003c"; break;
        case '>': out << "\\u003e"; break;
        case '&': out << "\\u0026"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out << buffer;
            } else {
                out << static_cast<char>(c);
            }
        }
    }
    out << '"';
}

// `text` (valid UTF-8) for XML text and attributes.
[[nodiscard]] std::string XmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Only ASCII bytes are replaced. Every byte of a longer UTF-8 character is 0x80 or above,
        // so none is split.
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// One character fewer is kept when cutting, to leave a place for the ellipsis within the limit.
[[nodiscard]] std::string ShortName(std::string_view bytes)
{
    std::string name = DisplayName(bytes);
    if (Utf8Length(name) > MaxPageNameChars)
        name = Utf8Left(name, MaxPageNameChars - 1) + "…";
    return name;
}

[[nodiscard]] std::string Hex(std::uint32_t colour)
{
    // Holds "#", six digits and the closing zero; the mask keeps a set top byte from adding more
    // digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", colour & 0xFFFFFF);
    return buffer;
}

// The smallest bytes a tile may have to be on a page of at most `budget`
// tiles: the budget-th largest of all directories and kept files.
[[nodiscard]] std::int64_t PageCut(const TreemapData& data, std::size_t budget)
{
    std::vector<std::int64_t> sizes;
    sizes.reserve(data.DirectoryCount());
    for (std::uint32_t d = 0; d < data.DirectoryCount(); ++d) {
        if (data.BranchUsage(d) > 0)
            sizes.push_back(data.BranchUsage(d));
        for (std::uint32_t n = 0; n < data.KeptCount(d); ++n)
            if (data.Kept(d, n).Usage > 0)
                sizes.push_back(data.Kept(d, n).Usage);
    }
    // Everything fits, so the cut only keeps out what has no bytes.
    if (sizes.size() <= budget)
        return 1;
    // Puts the budget-th largest in its sorted place without sorting the rest. Sizes 90, 70, 70,
    // 40 with a budget of 2 give 70, which three of them reach; because of such ties WriteNodes
    // counts against the budget as well. The budget must be at least 1.
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(budget - 1), sizes.end(),
                     std::greater<>());
    return std::max<std::int64_t>(1, sizes[budget - 1]);
}

// One node of the page: [parent, type (0 directory, 1 file, 2 the rest),
// bytes on disk, files, name, change (-1 none), kind of file (-1 none)].
void Node(std::ostream& out, bool& first, std::int64_t parent, int type, std::int64_t usage, std::int64_t files,
          const std::string& name, int change, int kind)
{
    // `first` is shared by all calls for one page, so the comma is right across both walks of
    // WriteNodes.
    out << (first ? "" : ",") << '[' << parent << ',' << type << ',' << usage << ',' << files << ',';
    JsonString(out, name);
    out << ',' << change << ',' << kind << ']';
    first = false;
}

// What one run of WriteNodes yields. Count covers the rest nodes too, and LargestGrowth stays -1
// without a comparison or when nothing has grown in it.
struct PageNodes {
    std::string Json;
    std::size_t Count = 0;
    bool Merged = false;           // something was merged for the bound
    std::int64_t LargestGrowth = -1; // page node of the largest growth
};

// Walks the directories twice: first to number and write those on the page, then to add their
// files and rests. A node's number is its position in the written list, so each call of Node must
// go with one step of Count.
PageNodes WriteNodes(const TreemapSource& source, std::size_t budget)
{
    const TreemapData& data = *source.Data;
    const DirectoryTable& table = *source.Table;
    const std::int64_t cut = PageCut(data, budget);
    const bool compared = source.Old && source.Comparison;
    // Node number of each directory, -1 while it is not on the page.
    std::vector<std::int64_t> pageIndex(data.DirectoryCount(), -1);
    std::ostringstream out;
    PageNodes nodes;
    bool first = true;
    for (std::uint32_t d = 0; d < data.DirectoryCount(); ++d) {
        const bool top = d == 0;
        // The parent was decided earlier in the walk, as it has the lower number. A directory
        // whose parent is off the page stays off too, so no node points to a missing one; the root
        // is written whatever its size.
        if (!top && (data.BranchUsage(d) < cut || pageIndex[data.Parent(d)] < 0 || nodes.Count >= budget)) {
            nodes.Merged = nodes.Merged || data.BranchUsage(d) > 0;
            continue;
        }
        pageIndex[d] = static_cast<std::int64_t>(nodes.Count++);
        const int change = compared ? static_cast<int>(source.Comparison->Branch[d]) : -1;
        Node(out, first, top ? -1 : pageIndex[data.Parent(d)], 0, data.BranchUsage(d), data.BranchFiles(d),
             top ? DisplayCut(DisplayName(source.RootName)) : ShortName(table.Name(d)), change, -1);
    }
    // Then each directory's files and the rest of its bytes: what it holds
    // itself and what lies in its subdirectories left off the page.
    for (std::uint32_t d = 0; d < data.DirectoryCount(); ++d) {
        if (pageIndex[d] < 0)
            continue;
        std::int64_t rest = data.OwnUsage(d);
        std::int64_t restFiles = data.OwnFiles(d);
        for (std::uint32_t n = 0; n < data.KeptCount(d); ++n) {
            const KeptFile& file = data.Kept(d, n);
            // Kept files are sorted by usage, so none after this one can reach the cut either. The
            // cut is at least 1, which ends the loop at files without bytes.
            if (file.Usage < cut || nodes.Count >= budget) {
                nodes.Merged = nodes.Merged || file.Usage > 0;
                break;
            }
            ++nodes.Count;
            const int change = compared ? static_cast<int>(FileChange(*source.Comparison, data, *source.Old, d, n))
                                        : -1;
            Node(out, first, pageIndex[d], 1, file.Usage, 1, ShortName(data.KeptName(file)), change,
                 static_cast<int>(file.Kind));
            rest -= file.Usage;
            --restFiles;
        }
        // Adding the whole branch of a child left off counts nothing twice, because everything
        // below that child is off the page as well.
        for (const std::uint32_t child : data.Children(d))
            if (pageIndex[child] < 0) {
                rest += data.BranchUsage(child);
                restFiles += data.BranchFiles(child);
            }
        // Written even when the budget is used up, so that the bytes merged into it still appear.
        // Count can therefore pass the budget by up to one node for each directory written.
        if (rest > 0) {
            ++nodes.Count;
            const int change = compared ? static_cast<int>(source.Comparison->Own[d]) : -1;
            Node(out, first, pageIndex[d], 2, rest, restFiles, "", change, -1);
        }
    }
    if (compared && source.Comparison->LargestGrowth != NoMatch) {
        // The directory that grew most may have been merged away; then its nearest ancestor on the
        // page stands for it. The root has a node, so the climb ends.
        std::uint32_t d = source.Comparison->LargestGrowth;
        while (pageIndex[d] < 0 && d != 0)
            d = data.Parent(d);
        nodes.LargestGrowth = pageIndex[d];
    }
    nodes.Json = out.str();
    return nodes;
}

// Each entry stands at the position of its enum value, so the kind and change numbers in the nodes
// are indexes into these lists. No comma is written in front, so this part has to come first in
// the object.
void WriteLegendData(std::ostream& out)
{
    out << "\"kinds\":[";
    for (int k = 0; k < FileKindCount; ++k) {
        out << (k ? "," : "") << '[';
        JsonString(out, FileKindLabel(static_cast<FileKind>(k)));
        out << ",\"" << Hex(FileKindColour(static_cast<FileKind>(k))) << "\"]";
    }
    out << "],\"restColour\":\"" << Hex(RestColour) << "\",\"dirColour\":\"" << Hex(DirectoryColour)
        << "\",\"changes\":[";
    // The 4 is the number of Change states, used again for the legend of the SVG; both must follow
    // if a state is added.
    for (int c = 0; c < 4; ++c) {
        out << (c ? "," : "") << '[';
        JsonString(out, ChangeLabel(static_cast<Change>(c)));
        out << ",\"" << Hex(ChangeColour(static_cast<Change>(c))) << "\"]";
    }
    out << ']';
}

// Opens with a comma and goes on from the legend data. It needs the result of WriteNodes for the
// merged flag and the node of the largest growth.
void WriteSums(std::ostream& out, const TreemapSource& source, const PageNodes& nodes)
{
    const TreemapData& data = *source.Data;
    out << ",\"title\":";
    JsonString(out, DisplayCut(DisplayName(source.RootName)));
    // The root is one of the counted directories but not a subdirectory, hence one less.
    out << ",\"bytes\":" << data.BranchUsage(0) << ",\"files\":" << data.BranchFiles(0)
        << ",\"directories\":" << (data.DirectoryCount() - 1) << ",\"unread\":" << data.UnreadDirectories
        << ",\"merged\":" << (nodes.Merged ? "true" : "false");
    // A comparison counts only when the old data is there too, the same test that WriteNodes makes
    // for its change numbers.
    if (!source.Old || !source.Comparison) {
        out << ",\"compare\":null";
        return;
    }
    const TreemapComparison& c = *source.Comparison;
    out << ",\"compare\":{\"old\":";
    JsonString(out, DisplayCut(DisplayName(source.OldName)));
    out << ",\"grown\":" << c.GrownBytes << ",\"shrunk\":" << c.ShrunkBytes << ",\"new\":" << c.NewBytes
        << ",\"removed\":" << c.RemovedBytes << ",\"newDirs\":" << c.NewDirectories
        << ",\"removedDirs\":" << c.RemovedDirectories << ",\"largest\":" << nodes.LargestGrowth
        << ",\"largestBytes\":" << c.LargestGrowthBytes << ",\"sizeNow\":" << data.BranchSize(0)
        << ",\"sizeThen\":" << source.Old->BranchSize(0) << '}';
}

}  // namespace

// Climbs from `i` to the root and then joins the names in reverse. For the root itself the path is
// just the root's name, and the cut applies to the whole path at the end.
std::string TreemapPath(const DirectoryTable& table, const std::string& rootName, std::uint32_t i, char separator)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t d = i; d != 0 && d != NoParent; d = table.Parent(d))
        chain.push_back(d);
    std::string path = DisplayName(rootName);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A root name that already ends in the separator gets no second one: "/" with usr and
        // share gives "/usr/share".
        if (path.empty() || path.back() != separator)
            path += separator;
        path += DisplayName(table.Name(*it));
    }
    return DisplayCut(path);
}

// A comparison takes precedence over the kind of file. Tile.File is an index only for a File tile;
// for a Rest tile it is a number of files, so the state there comes from the directory's own
// files.
std::uint32_t TileColour(const TreemapSource& source, const Tile& tile)
{
    const bool compared = source.Old && source.Comparison;
    switch (tile.Kind) {
    case TileKind::File:
        return compared ? ChangeColour(FileChange(*source.Comparison, *source.Data, *source.Old, tile.Directory,
                                                  tile.File))
                        : FileKindColour(source.Data->Kept(tile.Directory, tile.File).Kind);
    case TileKind::Rest:
        return compared ? ChangeColour(source.Comparison->Own[tile.Directory]) : RestColour;
    case TileKind::Directory: break;
    }
    if (compared)
        return ChangeColour(source.Comparison->Branch[tile.Directory]);
    return DirectoryColour;
}

std::size_t WriteTreemapHtml(std::ostream& out, const TreemapSource& source)
{
    // Names of many bytes could make the largest set of tiles too long for
    // the bound; then fewer, larger tiles are written.
    std::size_t budget = MaxPageNodes;
    PageNodes nodes = WriteNodes(source, budget);
    // 100,000 bytes are held back for the legend, the sums and the title. Each round halves the
    // budget and builds all nodes anew, since a higher cut changes what is merged; at a budget of
    // 100 or less it stops, whatever the length.
    while (nodes.Json.size() + PageScriptBytes() > MaxPageBytes - 100'000 && budget > 100) {
        budget /= 2;
        nodes = WriteNodes(source, budget);
    }
    std::ostringstream data;
    data << '{';
    // The order is fixed by the commas: the legend writes none in front, the sums and the nodes
    // do.
    WriteLegendData(data);
    WriteSums(data, source, nodes);
    data << ",\"nodes\":[" << nodes.Json << "]}";
    WritePage(out, DisplayCut(DisplayName(source.RootName)), data.str());
    return nodes.Count;
}

void WriteTreemapSvg(std::ostream& out, const TreemapSource& source, int width, int height)
{
    // The legend goes below the picture, so the image is this much higher than the `height` asked
    // for.
    const int legendHeight = 44;
    // Empty when the root has no bytes; then only the background, the legend and the total are
    // drawn.
    const std::vector<Tile> tiles = LayOutTreemap(*source.Data, 0, {0, 0, double(width), double(height)});
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height + legendHeight
        << "\" viewBox=\"0 0 " << width << ' ' << height + legendHeight << "\" font-family=\"sans-serif\">\n"
        << "<title>" << XmlText("Flächenbild " + DisplayCut(DisplayName(source.RootName))) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    char box[160];
    // SVG paints later elements over earlier ones, and parents come first in the list, so the
    // contents of a directory end up on top of it.
    for (const Tile& tile : tiles) {
        std::snprintf(box, sizeof box, "x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"", tile.Rect.X,
                      tile.Rect.Y, tile.Rect.W, tile.Rect.H);
        std::string name = TreemapPath(*source.Table, source.RootName, tile.Directory);
        std::int64_t files = source.Data->BranchFiles(tile.Directory);
        if (tile.Kind == TileKind::File) {
            name += "/" + DisplayName(source.Data->KeptName(source.Data->Kept(tile.Directory, tile.File)));
            files = 1;
        } else if (tile.Kind == TileKind::Rest) {
            // Without files the rest is only the space taken by the entries of subdirectories, and
            // it gets a label that says so.
            files = tile.File;
            name += " (" + std::string(files > 0 ? RestLabel : DirectorySpaceLabel) + ")";
        }
        out << "<rect " << box << " fill=\"" << Hex(TileColour(source, tile)) << "\" stroke=\"#33393f\""
            << " stroke-width=\"" << (tile.Kind == TileKind::Directory ? "0.6" : "0.3") << "\"><title>"
            << XmlText(name + "\n" + FormatThousands(tile.Usage) + " Bytes, " + FormatThousands(files)
                       + (files == 1 ? " Datei" : " Dateien"))
            << "</title></rect>\n";
    }
    // The legend: the kinds of file, or the states of a compare.
    const bool compared = source.Old && source.Comparison;
    // One more than the kinds, for the rest: the last round matches no branch below and keeps the
    // colour and label set at its start.
    const int entries = compared ? 4 : FileKindCount + 1;
    const double step = double(width) / entries;
    for (int e = 0; e < entries; ++e) {
        std::uint32_t colour = RestColour;
        std::string label = RestLabel;
        if (compared) {
            colour = ChangeColour(static_cast<Change>(e));
            label = ChangeLabel(static_cast<Change>(e));
        } else if (e < FileKindCount) {
            colour = FileKindColour(static_cast<FileKind>(e));
            label = FileKindLabel(static_cast<FileKind>(e));
        }
        // Entries share the width evenly: at 1,000 wide with 4 states the second box starts at 254
        // and its text at 272, 4 past the end of the 14 wide box.
        std::snprintf(box, sizeof box, "x=\"%.1f\" y=\"%d\" width=\"14\" height=\"14\"", e * step + 4, height + 8);
        out << "<rect " << box << " fill=\"" << Hex(colour) << "\" stroke=\"#33393f\" stroke-width=\"0.5\"/>"
            << "<text x=\"" << e * step + 22 << "\" y=\"" << height + 20 << "\" font-size=\"11\">" << XmlText(label)
            << "</text>\n";
    }
    // The last line of the legend strip, with the totals of the root, so they cover tiles too
    // small to be drawn as well.
    out << "<text x=\"4\" y=\"" << height + 38 << "\" font-size=\"11\">"
        << XmlText(FormatThousands(source.Data->BranchUsage(0)) + " Bytes auf dem Datenträger in "
                   + FormatThousands(source.Data->BranchFiles(0))
                   + (source.Data->BranchFiles(0) == 1 ? " Datei" : " Dateien"))
        << "</text>\n</svg>\n";
}

}  // namespace volmar
