#include "drives/drive_services.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/utf8.h"
#include "drives/volume_query.h"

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
    if (facts && facts->ReachedMountId)
        return *facts->ReachedMountId == mount.MountId;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].MountId == mount.MountId && table[i].MountPoint == mount.MountPoint)
            return !detail::HiddenInTable(table, i);
    return true;
}

}  // namespace

struct DriveServices::Impl {
    struct Drive {
        char Letter = 0;
        MountEntry Mount;
        bool Answered = false;
        VolumeFacts Facts;
        std::uint16_t Kind = DriveKindUnknown;
        bool Optical = false;
    };
    std::vector<Drive> Drives;
    CdRomInfo CdRom;

    const Drive* Find(char letter) const
    {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const Drive& drive : Drives)
            if (drive.Letter == upper)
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
        if (answers[i] && !answers[i]->Folder)
            continue; // a mount of a single file
        if (!Reachable(candidates[i], answers[i], table))
            continue; // hidden by a mount over it or over a folder above it
        mounts.push_back(candidates[i]);
        facts.push_back(&answers[i]);
    }
    for (const std::size_t i : detail::OneDrivePerTree(mounts)) {
        if (m_impl->Drives.size() == MaxDrives)
            break;
        Impl::Drive drive;
        drive.Letter = static_cast<char>(FirstDriveLetter + static_cast<int>(m_impl->Drives.size()));
        drive.Mount = mounts[i];
        if (*facts[i]) {
            drive.Answered = true;
            drive.Facts = **facts[i];
        }
        drive.Optical = detail::IsOpticalFileSystem(drive.Mount.FsType) || drive.Facts.Optical;
        if (detail::IsRemoteMount(drive.Mount))
            drive.Kind = DriveKindRemote;
        else if (drive.Optical || drive.Facts.Removable)
            drive.Kind = DriveKindRemovable;
        else
            drive.Kind = DriveKindFixed;
        m_impl->Drives.push_back(std::move(drive));
    }

    for (const Impl::Drive& drive : m_impl->Drives) {
        if (!drive.Optical || drive.Kind == DriveKindRemote)
            continue;
        if (!m_impl->CdRom.Present) {
            m_impl->CdRom.Present = true;
            m_impl->CdRom.SignatureOk = true;
            m_impl->CdRom.FirstLetter = drive.Letter;
        }
        ++m_impl->CdRom.LetterCount;
    }
}

DriveServices::~DriveServices() = default;

DriveList DriveServices::ListExistingDrives() const
{
    DriveList list;
    for (const Impl::Drive& drive : m_impl->Drives)
        list.Letters.push_back(drive.Letter);
    return list;
}

bool DriveServices::QueryCdRomDrives(CdRomInfo& info) const
{
    info = m_impl->CdRom;
    return info.Present;
}

std::uint16_t DriveServices::GetDriveKind(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->Kind : static_cast<std::uint16_t>(DriveKindNoSuchDrive);
}

std::string DriveServices::GetVolumeLabel(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->Answered)
        return "???";
    const VolumeLabelAnswer& answer = drive->Facts.Label;
    switch (answer.State) {
    case VolumeLabelAnswer::LabelState::Label:
        return answer.Label.empty() ? "(ohne)" : PrintableLabel(answer.Label);
    case VolumeLabelAnswer::LabelState::NoLabel:
        return "(ohne)";
    case VolumeLabelAnswer::LabelState::Unreadable:
        break;
    }
    return "???";
}

std::int64_t DriveServices::GetTotalBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->Answered ? drive->Facts.Space.TotalBytes : -1;
}

std::int64_t DriveServices::GetFreeBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->Answered ? drive->Facts.Space.FreeBytes : -1;
}

std::int64_t DriveServices::GetClusterSize(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->Answered)
        return 0;
    return std::max<std::int64_t>(drive->Facts.Space.ClusterSize, 0);
}

std::string DriveServices::MountPointOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->Mount.MountPoint : std::string();
}

const MountEntry* DriveServices::MountOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? &drive->Mount : nullptr;
}

DriveServices& SystemDriveServices()
{
    static DriveServices services(MakeProgramMachineSource());
    return services;
}

}  // namespace volmar
