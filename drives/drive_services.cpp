#include "drives/drive_services.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "drives/volume_query.h"

namespace volmar {

namespace {

constexpr char FirstDriveLetter = 'C';
constexpr char LastDriveLetter = 'Z';
// 'Z' - 'C' + 1 gives 24 letters.
constexpr std::size_t MaxDrives = LastDriveLetter - FirstDriveLetter + 1;

// Control characters in a label would break the lines of the tables, and a
// bidirectional formatting character would show the row's other texts
// reordered; each becomes one "?".
std::string PrintableLabel(const std::string& label)
{
    std::string shown;
    shown.reserve(label.size());
    for (std::size_t i = 0; i < label.size();) {
        // The loop moves on by the bytes of each character, so a multi-byte character is copied or
        // replaced whole. Bytes that are not well-formed UTF-8 are copied unchanged.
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
    // A volume that answered may still lack a reached mount id; then the table decides, as it does
    // for a volume without an answer.
    if (facts && facts->ReachedMountId)
        return *facts->ReachedMountId == mount.MountId;
    // The id and the mount point must both match. A mount not found in the table counts as
    // reachable.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].MountId == mount.MountId && table[i].MountPoint == mount.MountPoint)
            return !detail::HiddenInTable(table, i);
    return true;
}

}  // namespace

// The answers of a survey that goes on after the first look: the thread that
// asks the helper puts each answer here as it comes, and the services take
// them from here. Shared, so that the thread may outlive the services (a
// program that ends does not wait for a mount that does not answer).
struct LateAnswers {
    std::mutex Lock;
    std::condition_variable Arrived;
    VolumeAnswers Answers;
    std::size_t Count = 0; // of answers in Answers
    bool Done = false;     // the helper's time is up or every volume answered
};

struct DriveServices::Impl {
    struct Drive {
        char Letter = 0;
        MountEntry Mount;
        bool Answered = false;
        VolumeFacts Facts;
        std::uint16_t Kind = DriveKindUnknown;
        bool Optical = false;
        std::size_t Candidate = 0; // its place in the survey's questions
    };
    std::vector<Drive> Drives;
    CdRomInfo CdRom;
    std::shared_ptr<LateAnswers> Late; // while answers may still come

    // The kind of a drive follows from its mount and its answers.
    static void Classify(Drive& drive)
    {
        drive.Optical = detail::IsOpticalFileSystem(drive.Mount.FsType) || drive.Facts.Optical;
        if (detail::IsRemoteMount(drive.Mount))
            drive.Kind = DriveKindRemote;
        else if (drive.Optical || drive.Facts.Removable)
            drive.Kind = DriveKindRemovable;
        else
            drive.Kind = DriveKindFixed;
    }

    void FindCdRom()
    {
        CdRom = {};
        for (const Drive& drive : Drives) {
            if (!drive.Optical || drive.Kind == DriveKindRemote)
                continue;
            if (!CdRom.Present) {
                CdRom.Present = true;
                CdRom.SignatureOk = true;
                CdRom.FirstLetter = drive.Letter;
            }
            ++CdRom.LetterCount;
        }
    }

    const Drive* Find(char letter) const
    {
        // The cast to unsigned char is needed because std::toupper is undefined for negative char
        // values. Only upper case letters are stored.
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
        // 1 becomes 'A' and 3 becomes 'C', so 1 and 2 are valid numbers that find no drive.
        return Find(static_cast<char>('A' + driveNumber - 1));
    }
};

namespace {

[[nodiscard]] std::size_t CountAnswers(const VolumeAnswers& answers)
{
    return static_cast<std::size_t>(std::count_if(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }));
}

// Asks the volumes for at most `queryTimeout`, but waits only `firstLook`
// for their answers: what has come by then is returned, and the rest goes on
// in a thread of its own, whose later answers `late` collects.
VolumeAnswers AskVolumes(std::shared_ptr<MachineSource> source, const std::vector<MountEntry>& candidates,
                         std::chrono::milliseconds queryTimeout, std::chrono::milliseconds firstLook,
                         std::shared_ptr<LateAnswers>& late)
{
    if (firstLook >= queryTimeout || candidates.empty())
        return QueryVolumes(*source, candidates, queryTimeout);
    auto state = std::make_shared<LateAnswers>();
    state->Answers.resize(candidates.size());
    try {
        std::thread([state, source, candidates, queryTimeout] {
            const auto keep = [&](const VolumeAnswers& answers) {
                const std::lock_guard lock(state->Lock);
                state->Answers = answers;
                state->Count = CountAnswers(answers);
                state->Arrived.notify_all();
            };
            VolumeAnswers answers = QueryVolumes(*source, candidates, queryTimeout, keep);
            const std::lock_guard lock(state->Lock);
            state->Answers = std::move(answers);
            state->Count = CountAnswers(state->Answers);
            state->Done = true;
            state->Arrived.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return QueryVolumes(*source, candidates, queryTimeout);
    }
    std::unique_lock lock(state->Lock);
    state->Arrived.wait_for(lock, firstLook, [&] { return state->Done || state->Count == candidates.size(); });
    VolumeAnswers answers = state->Answers;
    if (!state->Done)
        late = state;
    return answers;
}

}  // namespace

DriveServices::DriveServices(std::unique_ptr<MachineSource> source, std::chrono::milliseconds queryTimeout,
                             std::chrono::milliseconds firstLook)
    : m_impl(std::make_unique<Impl>())
{
    const std::shared_ptr<MachineSource> machine(std::move(source));
    const std::vector<MountEntry> table = ParseMountTable(machine->MountTableText());
    const std::vector<MountEntry> candidates = detail::DriveCandidates(table);
    const VolumeAnswers answers = AskVolumes(machine, candidates, queryTimeout, firstLook, m_impl->Late);

    // First the mounts that are no drives are dropped, then the letters are
    // given: a table of hundreds of mounts of single files loses no drive.
    // A volume that has not answered yet keeps its place as a drive.
    std::vector<MountEntry> mounts;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (answers[i] && !answers[i]->Folder)
            continue; // a mount of a single file
        if (!Reachable(candidates[i], answers[i], table))
            continue; // hidden by a mount over it or over a folder above it
        mounts.push_back(candidates[i]);
        asked.push_back(i);
    }
    for (const std::size_t i : detail::OneDrivePerTree(mounts)) {
        if (m_impl->Drives.size() == MaxDrives)
            break;
        Impl::Drive drive;
        drive.Letter = static_cast<char>(FirstDriveLetter + static_cast<int>(m_impl->Drives.size()));
        drive.Mount = mounts[i];
        drive.Candidate = asked[i];
        if (answers[asked[i]]) {
            drive.Answered = true;
            drive.Facts = *answers[asked[i]];
        }
        Impl::Classify(drive);
        m_impl->Drives.push_back(std::move(drive));
    }
    m_impl->FindCdRom();
}

bool DriveServices::AnswersPending() const
{
    return m_impl->Late != nullptr;
}

bool DriveServices::TakeLateAnswers()
{
    if (!m_impl->Late)
        return false;
    VolumeAnswers answers;
    {
        const std::lock_guard lock(m_impl->Late->Lock);
        answers = m_impl->Late->Answers;
        if (m_impl->Late->Done)
            m_impl->Late.reset();
    }
    bool changed = false;
    for (Impl::Drive& drive : m_impl->Drives) {
        if (drive.Answered || drive.Candidate >= answers.size() || !answers[drive.Candidate])
            continue;
        // A drive keeps its letter; a late answer fills in its figures.
        if (!answers[drive.Candidate]->Folder)
            continue;
        drive.Answered = true;
        drive.Facts = *answers[drive.Candidate];
        Impl::Classify(drive);
        changed = true;
    }
    if (changed)
        m_impl->FindCdRom();
    return changed;
}

// Defined here because destroying m_impl needs the complete Impl, which the header only declares.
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
    // An answered volume with an empty label text reads the same as one without a label; an
    // unreadable label reads like a volume that never answered.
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
    // A negative size is reported as 0, the value for unknown.
    return std::max<std::int64_t>(drive->Facts.Space.ClusterSize, 0);
}

std::string DriveServices::MountPointOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->Mount.MountPoint : std::string();
}

// The pointer leads into this object's own storage and is valid only as long as the object lives.
const MountEntry* DriveServices::MountOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? &drive->Mount : nullptr;
}

namespace {

std::chrono::milliseconds& SystemFirstLook()
{
    static std::chrono::milliseconds look = DefaultVolumeQueryTimeout;
    return look;
}

}  // namespace

void SetSystemDriveFirstLook(std::chrono::milliseconds firstLook)
{
    SystemFirstLook() = firstLook;
}

DriveServices& SystemDriveServices()
{
    static DriveServices services(MakeProgramMachineSource(), DefaultVolumeQueryTimeout, SystemFirstLook());
    return services;
}

}  // namespace volmar
