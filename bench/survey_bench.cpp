// volmar-survey-bench: how long the drive survey takes on a mount table of
// a container host, thousands of mounts: single-file binds of every
// container's resolv.conf, hosts and hostname, its overlay root, its shm
// tmpfs and its volume binds of host folders, beside a few real drives.
// It times the survey twice: with every volume answered in the program at
// once (the table's own work: parsing by libmount and the rules that drop
// mounts), and through the helper program asking a machine file (the whole
// survey as the programs run it, processes and pipes included).
//
// With --real it times the survey of the machine it runs on instead (make
// the mounts in a mount namespace of your own: unshare -m).
//
//   volmar-survey-bench [CONTAINERS]     (default 1000, 6 mounts each)
//   volmar-survey-bench --real
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "drives/drive_services.h"
#include "drives/machine_file.h"

using namespace volmar;

namespace {

std::string Line(int id, int parent, const std::string& device, const std::string& root,
                 const std::string& point, const std::string& type, const std::string& source)
{
    return std::to_string(id) + " " + std::to_string(parent) + " " + device + " " + root + " " + point
        + " rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

std::string HostTable(int containers)
{
    std::string table = Line(1, 0, "254:0", "/", "/", "ext4", "/dev/vda1")
        + Line(2, 1, "0:21", "/", "/proc", "proc", "proc") + Line(3, 1, "0:22", "/", "/sys", "sysfs", "sysfs")
        + Line(4, 1, "8:2", "/", "/home", "ext4", "/dev/sda2") + Line(5, 1, "8:3", "/", "/srv", "xfs", "/dev/sda3")
        + Line(6, 1, "0:30", "/", "/tmp", "tmpfs", "tmpfs");
    int id = 100;
    for (int c = 0; c < containers; ++c) {
        const std::string name = std::to_string(100000 + c);
        const std::string dir = "/var/lib/containers/" + name;
        table += Line(id++, 1, "0:" + std::to_string(1000 + c), "/", dir + "/merged", "overlay", "overlay");
        table += Line(id++, 1, "0:" + std::to_string(5000 + c), "/", dir + "/shm", "tmpfs", "shm");
        for (const char* file : {"resolv.conf", "hosts", "hostname"})
            table += Line(id++, 1, "254:0", dir + "/" + file, dir + "/merged/etc/" + file, "ext4", "/dev/vda1");
        table += Line(id++, 1, "8:3", "/volumes/" + name, dir + "/merged/data", "xfs", "/dev/sda3");
    }
    return table;
}

// Every volume answers at once, as a live machine does.
class QuickMachine final : public MachineSource {
public:
    explicit QuickMachine(std::string table) : m_table(std::move(table)) {}
    std::string MountTableText() override { return m_table; }
    VolumeSpace QuerySpace(const MountEntry&) override { return {1000000000, 500000000, 4096}; }
    VolumeLabelAnswer QueryLabel(const MountEntry&) override
    {
        return {VolumeLabelAnswer::LabelState::NoLabel, {}};
    }
    bool IsRemovableDevice(const MountEntry&) override { return false; }
    bool IsOpticalDevice(const MountEntry&) override { return false; }
    bool IsFolderMount(const MountEntry& mount) override { return mount.Root.find('.') == std::string::npos; }
    std::optional<std::uint64_t> MountIdAt(const MountEntry& mount) override { return mount.MountId; }

private:
    std::string m_table;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--real") {
        const auto start = std::chrono::steady_clock::now();
        const DriveServices real(MakeSystemMachineSource());
        const double took = Seconds(std::chrono::steady_clock::now() - start);
        std::printf("%zu mounts, %zu drives\n", ParseMountTable(MakeSystemMachineSource()->MountTableText()).size(),
                    real.ListExistingDrives().Letters.size());
        std::printf("survey of this machine: %.3f s\n", took);
        return 0;
    }
    const int containers = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string table = HostTable(containers < 0 ? 0 : containers);
    const std::size_t mounts = ParseMountTable(table).size();

    auto start = std::chrono::steady_clock::now();
    const DriveServices quick(std::make_unique<QuickMachine>(table));
    const double inProgram = Seconds(std::chrono::steady_clock::now() - start);

    char path[] = "/tmp/volmar-survey-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return 1;
    ::close(fd);
    {
        std::ofstream file(path);
        for (std::size_t at = 0, end; at < table.size(); at = end + 1) {
            end = table.find('\n', at);
            file << "mount " << table.substr(at, end - at) << '\n';
        }
        for (const MountEntry& mount : ParseMountTable(table)) {
            const bool single = mount.Root.find('.') != std::string::npos;
            file << "volume " << mount.MountPoint << " 1000000000 500000000 4096" << (single ? " file" : "")
                 << " reached=" << mount.MountId << '\n';
        }
    }
    start = std::chrono::steady_clock::now();
    const DriveServices helper(MakeMachineSourceFromFile(path));
    const double throughHelper = Seconds(std::chrono::steady_clock::now() - start);
    ::unlink(path);

    std::printf("%zu mounts, %zu drives (%zu through the helper)\n", mounts,
                quick.ListExistingDrives().Letters.size(), helper.ListExistingDrives().Letters.size());
    std::printf("survey, answered in the program: %.3f s\n", inProgram);
    std::printf("survey, through the helper:      %.3f s\n", throughHelper);
    return 0;
}
