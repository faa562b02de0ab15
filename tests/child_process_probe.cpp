// A program whose work leaves a thread stuck in the kernel (a listing of a
// FUSE directory that never answers, given as the argument) and then ends
// with exit status 3: its caller must get that status at once. Called as
// "--end-by SIGNAL", its work ends by that signal instead, and so must the
// program its caller sees.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/child_process.h"

namespace {

// Whether thread `tid` of this process waits for the FUSE server's answer:
// a wait that, once the process ends, no signal can break any more.
bool WaitsForTheServer(long tid)
{
    std::ifstream wchan("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string text;
    std::getline(wchan, text);
    return text == "request_wait_answer";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--end-by") {
        const int signal = std::atoi(argv[2]);
        return volmar::RunInChildProcess([signal] {
            std::signal(signal, SIG_DFL);
            ::raise(signal);
            return 0;
        });
    }
    if (argc != 2)
        return 2;
    const std::string stuck = argv[1];
    return volmar::RunInChildProcess([&] {
        std::atomic<long> tid{0};
        std::thread([&tid, stuck] {
            tid = ::syscall(SYS_gettid);
            if (DIR* dir = ::opendir(stuck.c_str())) {
                (void)::readdir(dir);
                ::closedir(dir);
            }
        }).detach();
        while (tid.load() == 0 || !WaitsForTheServer(tid.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::puts("fertig");
        return 3;
    });
}
