#include "drives/drive_services.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "drives/volume_query.h"
#include "text/utf8.h"

namespace volmar {

namespace {

constexpr char FirstDriveLetter = 'C';
constexpr char LastDriveLetter = 'Z';
constexpr std::size_t MaxDrives = LastDriveLetter - FirstDriveLetter + 1;

// Control characters in a label would break the lines of the tables, and a
// bidirectional formatting character would show the row's other texts
// reordered; each becomes one "?".
std::string PrintableLabel(const std::string& label)
{
    std::string shown;
    shown.reserve(label.size());
    for (std::size_t i = 0; i < label.size();) {
        const Utf8Char c = ReadUtf8Char(label, i);
        const unsigned char byte = static_cast<unsigned char>(label[i]);
        if (byte < 0x20 || byte == 0x7F || (c.WellFormed && IsBidiFormatting(c.Code)))
            shown += '?';
        else
            shown.append(label, i, c.Bytes);
        i += c.Bytes;
    }
    return shown;
}

// Whether `mount` can be reached by its path: the machine's own answer where
// it has one, else the rule of the mount table.
bool Reachable(const MountEntry& mount, const std::optional<VolumeFacts>& facts,
               const std::vector<MountEntry>& table)
{
    if (facts && facts->reachedMountId)
        return *facts->reachedMountId == mount.mountId;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].mountId == mount.mountId && table[i].mountPoint == mount.mountPoint)
            return !detail::HiddenInTable(table, i);
    return true;
}

}  // namespace

struct DriveServices::Impl {
    struct Drive {
        char letter = 0;
        MountEntry mount;
        bool answered = false;
        VolumeFacts facts;
        std::uint16_t kind = DriveKindUnknown;
        bool optical = false;
    };
    std::vector<Drive> drives;
    CdRomInfo cdRom;

    const Drive* Find(char letter) const
    {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const Drive& drive : drives)
            if (drive.letter == upper)
                return &drive;
        return nullptr;
    }

    const Drive* FindNumber(int driveNumber) const
    {
        if (driveNumber < 1 || driveNumber > 26)
            return nullptr;
        return Find(static_cast<char>('A' + driveNumber - 1));
    }
};

DriveServices::DriveServices(std::unique_ptr<MachineSource> source, std::chrono::milliseconds queryTimeout)
    : m_impl(std::make_unique<Impl>())
{
    const std::vector<MountEntry> table = ParseMountTable(source->MountTableText());
    const std::vector<MountEntry> candidates = detail::DriveCandidates(table);
    const auto answers = QueryVolumes(*source, candidates, queryTimeout);

    // First the mounts that are no drives are dropped, then the letters are
    // given: a table of hundreds of mounts of single files loses no drive.
    std::vector<MountEntry> mounts;
    std::vector<const std::optional<VolumeFacts>*> facts;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (answers[i] && !answers[i]->folder)
            continue; // a mount of a single file
        if (!Reachable(candidates[i], answers[i], table))
            continue; // hidden by a mount over it or over a folder above it
        mounts.push_back(candidates[i]);
        facts.push_back(&answers[i]);
    }
    for (const std::size_t i : detail::OneDrivePerTree(mounts)) {
        if (m_impl->drives.size() == MaxDrives)
            break;
        Impl::Drive drive;
        drive.letter = static_cast<char>(FirstDriveLetter + static_cast<int>(m_impl->drives.size()));
        drive.mount = mounts[i];
        if (*facts[i]) {
            drive.answered = true;
            drive.facts = **facts[i];
        }
        drive.optical = detail::IsOpticalFileSystem(drive.mount.fsType) || drive.facts.optical;
        if (detail::IsRemoteMount(drive.mount))
            drive.kind = DriveKindRemote;
        else if (drive.optical || drive.facts.removable)
            drive.kind = DriveKindRemovable;
        else
            drive.kind = DriveKindFixed;
        m_impl->drives.push_back(std::move(drive));
    }

    for (const Impl::Drive& drive : m_impl->drives) {
        if (!drive.optical || drive.kind == DriveKindRemote)
            continue;
        if (!m_impl->cdRom.present) {
            m_impl->cdRom.present = true;
            m_impl->cdRom.signatureOk = true;
            m_impl->cdRom.firstLetter = drive.letter;
        }
        ++m_impl->cdRom.letterCount;
    }
}

DriveServices::~DriveServices() = default;

DriveList DriveServices::ListExistingDrives() const
{
    DriveList list;
    for (const Impl::Drive& drive : m_impl->drives)
        list.letters.push_back(drive.letter);
    return list;
}

bool DriveServices::QueryCdRomDrives(CdRomInfo& info) const
{
    info = m_impl->cdRom;
    return info.present;
}

std::uint16_t DriveServices::GetDriveKind(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->kind : static_cast<std::uint16_t>(DriveKindNoSuchDrive);
}

std::string DriveServices::GetVolumeLabel(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->answered)
        return "???";
    const VolumeLabelAnswer& answer = drive->facts.label;
    switch (answer.state) {
    case VolumeLabelAnswer::State::Label:
        return answer.label.empty() ? "(ohne)" : PrintableLabel(answer.label);
    case VolumeLabelAnswer::State::NoLabel:
        return "(ohne)";
    case VolumeLabelAnswer::State::Unreadable:
        break;
    }
    return "???";
}

std::int64_t DriveServices::GetTotalBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->answered ? drive->facts.space.totalBytes : -1;
}

std::int64_t DriveServices::GetFreeBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->answered ? drive->facts.space.freeBytes : -1;
}

std::int64_t DriveServices::GetClusterSize(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->answered)
        return 0;
    return std::max<std::int64_t>(drive->facts.space.clusterSize, 0);
}

std::string DriveServices::MountPointOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->mount.mountPoint : std::string();
}

const MountEntry* DriveServices::MountOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? &drive->mount : nullptr;
}

DriveServices& SystemDriveServices()
{
    static DriveServices services(MakeProgramMachineSource());
    return services;
}

}  // namespace volmar
