/*
 * Plays a machine from a text file, so that the drive services can be asked about drives that do
 * not exist. The constructor sorts the lines once: mount lines are collected unparsed into the
 * mount table text, and volume lines become records keyed by unescaped mount point. Each later
 * query looks up its mount's record by that key and answers from it, so the key must match the
 * mount point as the table's reader unescapes it. The environment variable decides whether this
 * machine or the real one is made.
 */
#include "drives/machine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/read_all.h"

namespace volmar {

namespace {

// A machine file lists a few hundred mounts at the most; a thousand times
// that is still a machine, anything larger is no machine file.
constexpr std::int64_t MaxMachineFileBytes = 64 << 20;

// The answers of one volume line. The initial values are what a line without optional words or a
// label means, hence NoLabel in place of the Unreadable that VolumeLabelAnswer starts with.
struct FileVolume {
    VolumeSpace Space;
    VolumeLabelAnswer Label{VolumeLabelAnswer::LabelState::NoLabel, {}};
    bool Removable = false;
    bool Optical = false;
    bool File = false;
    bool Hangs = false;
    bool Fails = false;
    std::int64_t SlowMs = 0; // each size query takes this long before it answers
    std::optional<std::uint64_t> Reached;
};

// Undoes the octal escapes of mountinfo ("\040" a blank).
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a blank; a backslash without three fitting digits is copied as it stands.
        if (text[i] == '\\' && text.size() - i >= 4
            && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7'
            && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Accepts a word only if all of it is a decimal number within range: "-1" passes, "12x" and "" do
// not. `value` is left alone on failure.
bool ParseNumber(const std::string& word, std::int64_t& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

// Reads "volume MOUNTPOINT TOTAL FREE CLUSTER ..." (without the first word).
bool ParseVolume(const std::string& rest, std::string& mountPoint, FileVolume& volume)
{
    std::string words = rest;
    std::string label;
    bool hasLabel = false;
    // The label is cut off before the line is split, because it may hold blanks and words that
    // look like options. "/ 100 40 4096 label=MY hang" gives the label "MY hang" and a volume that
    // does not hang.
    if (const auto at = words.find(" label="); at != std::string::npos) {
        label = words.substr(at + 7);
        words.resize(at);
        hasLabel = true;
    }
    std::istringstream in(words);
    std::string point, total, free, cluster;
    if (!(in >> point >> total >> free >> cluster))
        return false;
    if (!ParseNumber(total, volume.Space.TotalBytes) || !ParseNumber(free, volume.Space.FreeBytes)
        || !ParseNumber(cluster, volume.Space.ClusterSize))
        return false;
    mountPoint = Unescape(point);
    // One unknown word, or a negative slow= or reached= value, refuses the whole line, so a
    // misspelt option does not pass as a volume without it.
    for (std::string word; in >> word;) {
        std::int64_t id = 0;
        if (word == "removable")
            volume.Removable = true;
        else if (word == "optical")
            volume.Optical = true;
        else if (word == "file")
            volume.File = true;
        else if (word == "hang")
            volume.Hangs = true;
        else if (word == "fail")
            volume.Fails = true;
        else if (word == "unreadable")
            volume.Label.State = VolumeLabelAnswer::LabelState::Unreadable;
        else if (word.rfind("slow=", 0) == 0 && ParseNumber(word.substr(5), id) && id >= 0)
            volume.SlowMs = id;
        else if (word.rfind("reached=", 0) == 0 && ParseNumber(word.substr(8), id) && id >= 0)
            volume.Reached = static_cast<std::uint64_t>(id);
        else
            return false;
    }
    // The word "unreadable" wins over a label text, and an empty "label=" means the same as no
    // label.
    if (hasLabel && volume.Label.State != VolumeLabelAnswer::LabelState::Unreadable) {
        volume.Label.State = label.empty() ? VolumeLabelAnswer::LabelState::NoLabel
                                           : VolumeLabelAnswer::LabelState::Label;
        volume.Label.Label = label;
    }
    return true;
}

class FileMachineSource final : public MachineSource {
public:
    FileMachineSource(const std::string& text, std::string path) : m_path(std::move(path))
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("mount ", 0) == 0) {
                // getline has removed the line end, which the table text needs again between its
                // entries.
                m_table += line.substr(6) + "\n";
            } else if (line.rfind("volume ", 0) == 0) {
                std::string point;
                FileVolume volume;
                if (ParseVolume(line.substr(7), point, volume))
                    m_volumes[point] = volume;
            }
        }
    }

    std::string MountTableText() override { return m_table; }

    // The helper gets the path, not the parsed content, so it reads the file again for itself.
    std::optional<std::string> MachineFileForHelper() const override
    {
        if (m_path.empty())
            return std::nullopt; // an empty text would name the real machine
        return m_path;
    }

    // Only this query hangs, fails or waits; the others answer at once. Hanging comes before
    // failing and failing before waiting, so "fail slow=500" throws without a delay.
    VolumeSpace QuerySpace(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        if (volume && volume->Hangs)
            for (;;)
                ::pause(); // blocks as a dead mount does, until the process is ended
        if (volume && volume->Fails)
            throw std::runtime_error("I/O error");
        if (volume && volume->SlowMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(volume->SlowMs));
        return volume ? volume->Space : VolumeSpace{};
    }

    VolumeLabelAnswer QueryLabel(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        return volume ? volume->Label : VolumeLabelAnswer{};
    }

    bool IsRemovableDevice(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        return volume && volume->Removable;
    }

    bool IsOpticalDevice(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        return volume && volume->Optical;
    }

    bool IsFolderMount(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        // A mount without a volume line counts as a folder, so it is not ruled out as a drive
        // here.
        return !volume || !volume->File;
    }

    std::optional<std::uint64_t> MountIdAt(const MountEntry& mount) override
    {
        const FileVolume* volume = Find(mount);
        return volume ? volume->Reached : std::nullopt;
    }

private:
    // Gives nullptr when no volume line named the mount point. The pointer stays valid as long as
    // this object, since the map is filled only in the constructor.
    const FileVolume* Find(const MountEntry& mount) const
    {
        const auto it = m_volumes.find(mount.MountPoint);
        return it == m_volumes.end() ? nullptr : &it->second;
    }

    std::string m_path;
    std::string m_table;
    std::map<std::string, FileVolume> m_volumes;
};

// The text of a machine file. Only a regular file of at most
// MaxMachineFileBytes is read; anything else (a device such as /dev/zero, a
// pipe, a file too large for a machine) describes a machine without mounts,
// as a file that cannot be read does.
std::string ReadMachineFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read. The limit is passed on as well because the file can grow after fstat.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxMachineFileBytes)
        (void)ReadAll(fd, text, static_cast<std::size_t>(MaxMachineFileBytes)); // empty if it grew while read
    ::close(fd);
    return text;
}

}  // namespace

std::unique_ptr<MachineSource> MakeMachineSourceFromFile(const std::string& path)
{
    return std::make_unique<FileMachineSource>(ReadMachineFile(path), path);
}

std::unique_ptr<MachineSource> MakeProgramMachineSource()
{
    const char* path = std::getenv(MachineFileVariable);
    // A variable that is set but empty counts as unset. A path that cannot be read does not fall
    // back to the real machine; it gives one without mounts.
    if (path && *path)
        return MakeMachineSourceFromFile(path);
    return MakeSystemMachineSource();
}

}  // namespace volmar
