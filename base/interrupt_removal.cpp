#include "base/interrupt_removal.h"

#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "base/child_process.h"

namespace volmar {

namespace {

// `Armed` is set only while `Path` holds a whole path.
struct PendingRemoval {
    std::atomic<int> Armed{0};
    char Path[PATH_MAX] = {};
};

// The interrupts on which a process without a parent removes the file.
constexpr int Interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

PendingRemoval* SharedRemoval = nullptr; // the shared page, when there is a parent
PendingRemoval OwnRemoval;               // without a parent: removed by this process
struct sigaction FormerActions[std::size(Interrupts)];
bool OwnHandlers = false;

PendingRemoval& Removal()
{
    return SharedRemoval ? *SharedRemoval : OwnRemoval;
}

// Without a parent: removes the file and ends by the signal as it would have.
void RemoveAndEnd(int signal)
{
    RemovePendingFile();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void ShareRemovalWithChild()
{
    void* page = ::mmap(nullptr, sizeof(PendingRemoval), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        SharedRemoval = new (page) PendingRemoval;
}

void KeepRemovalInThisProcess()
{
    if (SharedRemoval)
        ::munmap(SharedRemoval, sizeof(PendingRemoval));
    SharedRemoval = nullptr;
}

void RemovePendingFile()
{
    PendingRemoval& removal = Removal();
    if (removal.Armed.exchange(0) == 1)
        (void)::unlink(removal.Path);
}

bool RemoveAfterInterrupt(const std::string& path)
{
    PendingRemoval& removal = Removal();
    removal.Armed.store(0);
    if (path.size() >= sizeof removal.Path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(removal.Path, path.c_str(), path.size() + 1);
    if (!SharedRemoval && !OwnHandlers) {
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        for (std::size_t k = 0; k < std::size(Interrupts); ++k)
            ::sigaction(Interrupts[k], &action, &FormerActions[k]);
        OwnHandlers = true;
    }
    removal.Armed.store(1);
    return true;
}

void KeepAfterInterrupt()
{
    Removal().Armed.store(0);
    if (OwnHandlers) {
        for (std::size_t k = 0; k < std::size(Interrupts); ++k)
            ::sigaction(Interrupts[k], &FormerActions[k], nullptr);
        OwnHandlers = false;
    }
}

}  // namespace volmar
