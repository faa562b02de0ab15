/*
 * Turns the volumes question, its answers and the root answer into byte strings and back, using
 * the Put and Take templates of the header. Every encoder appends its fields in a fixed order, and
 * its decoder takes them in that order while moving one shared position forward. The bytes carry
 * no field names, so a field added, dropped or moved on one side must change on the other. The
 * volumes question and the root answer must fill their text exactly, while a run of volume answers
 * may break off at any byte.
 */
#include "drives/helper_protocol.h"

#include "drives/root_probe.h"
#include "drives/volume_query.h"

namespace volmar::helper {

namespace {

// No text of a mount table or a path comes near this; a larger length is a
// broken message, not a reason to allocate.
constexpr std::uint32_t MaxText = 1U << 20;
constexpr std::uint32_t MaxMounts = 1U << 20;

// Sends one byte of 0 or 1, so the message does not depend on how a bool is stored.
void PutFlag(std::string& out, bool flag)
{
    Put(out, static_cast<std::uint8_t>(flag ? 1 : 0));
}

// Reads through a byte because copying a value other than 0 or 1 straight into a bool would be
// undefined. Any non-zero byte counts as true, and `flag` keeps its value when the input has
// ended.
bool TakeFlag(const std::string& in, std::size_t& pos, bool& flag)
{
    std::uint8_t byte = 0;
    if (!Take(in, pos, byte))
        return false;
    flag = byte != 0;
    return true;
}

void PutMount(std::string& out, const MountEntry& mount)
{
    PutText(out, mount.MountPoint);
    PutText(out, mount.FsType);
    PutText(out, mount.Source);
    PutText(out, mount.Root);
    Put(out, mount.Device);
    Put(out, mount.MountId);
    Put(out, mount.ParentId);
    PutFlag(out, mount.Pseudo);
    PutFlag(out, mount.Network);
}

// The chain stops at the first field that cannot be taken and leaves `mount` partly filled, so the
// caller must drop it.
bool TakeMount(const std::string& in, std::size_t& pos, MountEntry& mount)
{
    return TakeText(in, pos, mount.MountPoint) && TakeText(in, pos, mount.FsType)
        && TakeText(in, pos, mount.Source) && TakeText(in, pos, mount.Root) && Take(in, pos, mount.Device)
        && Take(in, pos, mount.MountId) && Take(in, pos, mount.ParentId) && TakeFlag(in, pos, mount.Pseudo)
        && TakeFlag(in, pos, mount.Network);
}

std::optional<VolumeFacts> TakeFacts(const std::string& in, std::size_t& pos)
{
    VolumeFacts facts;
    bool hasId = false;
    std::uint64_t id = 0;
    std::uint8_t state = 0;
    // The id is taken even when `hasId` is false, since its bytes are sent regardless. States 0 to
    // 2 are the three values of LabelState; a further state needs a higher limit here.
    if (!TakeFlag(in, pos, facts.Folder) || !TakeFlag(in, pos, hasId) || !Take(in, pos, id)
        || !Take(in, pos, facts.Space.TotalBytes) || !Take(in, pos, facts.Space.FreeBytes)
        || !Take(in, pos, facts.Space.ClusterSize) || !Take(in, pos, state) || state > 2
        || !TakeFlag(in, pos, facts.Removable) || !TakeFlag(in, pos, facts.Optical)
        || !TakeText(in, pos, facts.Label.Label))
        return std::nullopt;
    if (hasId)
        facts.ReachedMountId = id;
    facts.Label.State = static_cast<VolumeLabelAnswer::LabelState>(state);
    return facts;
}

}  // namespace

void PutText(std::string& out, const std::string& text)
{
    Put(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

bool TakeText(const std::string& in, std::size_t& pos, std::string& text)
{
    std::uint32_t size = 0;
    // A successful Take leaves `pos` at or before the end, so the subtraction cannot wrap. With a
    // length of 5 and 3 bytes left the text is refused.
    if (!Take(in, pos, size) || size > MaxText || in.size() - pos < size)
        return false;
    text.assign(in, pos, size);
    pos += size;
    return true;
}

std::string EncodeVolumesQuestion(const std::string& machineFile, const std::vector<MountEntry>& mounts)
{
    std::string out;
    PutText(out, machineFile);
    Put(out, static_cast<std::uint32_t>(mounts.size()));
    // The order matters: an answer names its mount only by its index in this list.
    for (const MountEntry& mount : mounts)
        PutMount(out, mount);
    return out;
}

bool DecodeVolumesQuestion(const std::string& in, std::string& machineFile, std::vector<MountEntry>& mounts)
{
    std::size_t pos = 0;
    std::uint32_t count = 0;
    if (!TakeText(in, pos, machineFile) || !Take(in, pos, count) || count > MaxMounts)
        return false;
    // The mounts are taken one by one, so that the memory follows the bytes
    // that are there, not a count that a damaged question may claim.
    mounts.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        MountEntry mount;
        if (!TakeMount(in, pos, mount))
            return false;
        mounts.push_back(std::move(mount));
    }
    // Bytes left over mean a damaged question, which is refused although both outputs are already
    // filled.
    return pos == in.size();
}

std::string EncodeVolumeAnswer(std::uint32_t index, const VolumeFacts& facts)
{
    std::string out;
    Put(out, index);
    PutFlag(out, facts.Folder);
    PutFlag(out, facts.ReachedMountId.has_value());
    // An absent id travels as 0; the flag before it tells that apart from a real 0.
    Put(out, facts.ReachedMountId.value_or(0));
    Put(out, facts.Space.TotalBytes);
    Put(out, facts.Space.FreeBytes);
    Put(out, facts.Space.ClusterSize);
    Put(out, static_cast<std::uint8_t>(facts.Label.State));
    PutFlag(out, facts.Removable);
    PutFlag(out, facts.Optical);
    PutText(out, facts.Label.Label);
    return out;
}

// Reads from the start on each call, so it also suits output that is still growing. With a count
// of 3 and answers for 2 and then 0, entry 1 stays empty.
std::vector<std::optional<VolumeFacts>> DecodeVolumeAnswers(const std::string& in, std::size_t count)
{
    std::vector<std::optional<VolumeFacts>> answers(count);
    std::size_t pos = 0;
    std::uint32_t index = 0;
    while (Take(in, pos, index)) {
        auto facts = TakeFacts(in, pos);
        if (!facts)
            break; // cut short where the helper was ended
        // An index outside the question is dropped, but its bytes are already consumed, so the
        // answers after it are still read.
        if (index < count)
            answers[index] = std::move(facts);
    }
    return answers;
}

std::string EncodeRootAnswer(const RootProbe& probe)
{
    std::string out;
    Put(out, static_cast<std::int32_t>(probe.Error));
    PutFlag(out, probe.IsDirectory);
    Put(out, probe.ClusterSize);
    return out;
}

std::optional<RootProbe> DecodeRootAnswer(const std::string& in)
{
    RootProbe probe;
    std::size_t pos = 0;
    std::int32_t error = 0;
    if (!Take(in, pos, error) || !TakeFlag(in, pos, probe.IsDirectory) || !Take(in, pos, probe.ClusterSize)
        || pos != in.size())
        return std::nullopt;
    // Answered is not part of the message; it is set only once the whole answer has been read.
    probe.Answered = true;
    probe.Error = error;
    return probe;
}

}  // namespace volmar::helper
