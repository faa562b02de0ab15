/*
 * Works out which figures of a saved directory entry describe the directory itself and which its
 * whole branch. ProducerOf derives the writer's habits, TotalsOf uses them to decide whether the
 * entry holds totals, and that result steers the other functions. A directory with totals gets no
 * blocks from DirectoryBlocks; RecordedItem supplies them after its last entry, once the bytes of
 * its entries are known.
 */
#include "saved/saved_producers.h"

#include <string_view>

namespace volmar {

namespace {

// The bytes gdu counts for a directory of a file that records no size for
// it: a directory's block on the file systems gdu meets most.
constexpr std::uint64_t GduDirectoryBytes = 4096;

// Whether gdu's version `version` ("5.37.0", "v5.37.1", "5.22.0-1+b1") is
// 5.37 or later.
[[nodiscard]] bool GduWritesTotals(std::string_view version)
{
    if (!version.empty() && (version[0] == 'v' || version[0] == 'V'))
        version.remove_prefix(1);
    std::uint64_t part[2] = {0, 0};
    std::size_t at = 0;
    for (int k = 0; k < 2; ++k) {
        if (at >= version.size() || version[at] < '0' || version[at] > '9')
            return false;
        // The cap keeps a long run of digits from overflowing. "v5.37.1" gives 5 and 37; the parts
        // compare as numbers, so 5.100 is later than 5.37.
        while (at < version.size() && version[at] >= '0' && version[at] <= '9' && part[k] < 1'000'000)
            part[k] = part[k] * 10 + static_cast<std::uint64_t>(version[at++] - '0');
        if (k == 0 && (at >= version.size() || version[at++] != '.'))
            return false;
    }
    return part[0] > 5 || (part[0] == 5 && part[1] >= 37);
}

}  // namespace

std::uint64_t BlocksOf(std::uint64_t bytes)
{
    // Rounding up by adding 511 first could wrap near the maximum; this cannot. 513 bytes give 1 +
    // 1 = 2 blocks.
    return bytes / 512 + (bytes % 512 != 0 ? 1 : 0);
}

SavedProducer ProducerOf(const SavedScanMetadata& meta)
{
    SavedProducer producer;
    producer.Gdu = meta.Program == "gdu";
    producer.GduTotals = producer.Gdu && GduWritesTotals(meta.Version);
    return producer;
}

SavedTotals TotalsOf(const SavedProducer& producer, const SavedEntryInfo& info)
{
    SavedTotals totals;
    totals.Active = info.HasItems || (producer.GduTotals && (info.HasAsize || info.HasDsize));
    if (totals.Active) {
        totals.Items = info.Items;
        totals.Asize = info.Asize;
        totals.Dsize = info.Dsize;
    }
    return totals;
}

std::uint64_t DirectoryBlocks(const SavedProducer& producer, const SavedEntryInfo& info, const SavedTotals& totals)
{
    if (totals.Active)
        return 0;
    if (producer.Gdu && !info.HasDsize)
        return BlocksOf(GduDirectoryBytes);
    return BlocksOf(info.Dsize);
}

std::uint64_t EntryBytes(const SavedEntryInfo& info, const SavedTotals& totals, bool directory, std::uint64_t blocks)
{
    if (!directory)
        return info.Dsize;
    return totals.Active ? totals.Dsize : blocks * 512;
}

bool RecordedItem(const SavedTotals& totals, std::uint64_t entries, std::uint64_t entryBytes, DirectoryItem& item)
{
    if (!totals.Active)
        return false;
    // The device is the one field kept from the caller's item; the reset clears the rest.
    const std::uint64_t device = item.Device;
    item = DirectoryItem{};
    item.Device = device;
    if (entries == 0 && totals.Items > 1) {
        item.Kind = ItemKind::Summary;
        item.Count = totals.Items - 1; // gdu counts the directory itself among its items
        item.Size = static_cast<std::int64_t>(totals.Asize);
        item.Blocks = BlocksOf(totals.Dsize);
        return true;
    }
    item.Kind = ItemKind::OwnUsage;
    // A total of 20480 with entries worth 12288 leaves 8192 bytes, or 16 blocks. Entries worth
    // more than the total give 0, where the unsigned difference would wrap.
    item.Blocks = BlocksOf(totals.Dsize > entryBytes ? totals.Dsize - entryBytes : 0);
    return true;
}

}  // namespace volmar
