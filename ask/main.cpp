// volmar-ask, the helper program that asks the questions that may hang
// (helper_process.h): started by the programs beside it, never by a user. Its
// first argument names the question, its standard input carries what the
// question is about and its standard output the answer (helper_protocol.h).
// Exit status 0 when it answered, 2 for a question it cannot read.
#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/read_all.h"
#include "base/write_all.h"
#include "drives/helper_protocol.h"
#include "drives/root_probe.h"
#include "drives/volume_query.h"

int main(int argc, char** argv)
{
    // A helper whose program is gone has nobody to answer: it ends with it,
    // even while a question holds it (as far as the kernel lets a signal in).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 1;
    if (argc != 2)
        return 2;
    std::string question;
    (void)volmar::ReadAll(STDIN_FILENO, question);
    if (std::strcmp(argv[1], volmar::helper::RootQuestion) == 0) {
        std::string path;
        std::size_t pos = 0;
        if (!volmar::helper::TakeText(question, pos, path) || pos != question.size())
            return 2;
        return volmar::WriteAll(1, volmar::helper::EncodeRootAnswer(volmar::LookAtRoot(path))) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], volmar::helper::VolumesQuestion) == 0)
        return volmar::AnswerVolumesQuestion(question, 1) ? 0 : 2;
    return 2;
}
