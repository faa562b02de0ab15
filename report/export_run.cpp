#include "report/export_run.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/system_error.h"
#include "listing/lister_factory.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "saved/tree_export.h"

namespace volmar {

int RunTreeExport(const std::string& target, const std::string& file, std::ostream& err)
{
    ScanRequest request;
    std::string error;
    if (!ResolveTreeTarget(target, request, error) || !RootAnswers(target, request, error)) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    ListerOptions options;
    options.ListOtherMounts = true; // named in the file as the format's excluded entries
    auto lister = MakeSystemLister(options);
    int openError = 0;
    const std::unique_ptr<DirectoryReader> root = lister->OpenRoot(request.RootReadPath, &openError);
    if (!root) {
        err << "volmar-report: " << QuotedName(request.RootReadPath) << " ist nicht lesbar: "
            << SystemErrorText(openError) << '\n';
        return ExitBadCall;
    }
    // The format names the top directory by its absolute path.
    std::string rootName = request.RootReadPath;
    if (char* real = ::realpath(request.RootReadPath.c_str(), nullptr)) {
        rootName = real;
        std::free(real);
    }

    const bool toStandardOutput = file == "-";
    const int fd = toStandardOutput ? STDOUT_FILENO
                                    : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        err << "volmar-report: Exportdatei " << QuotedName(file) << " lässt sich nicht anlegen: "
            << SystemErrorText(errno) << '\n';
        return ExitExportFailed;
    }
    ExportOutcome outcome = WriteTreeExport(*root, request.RootReadPath, rootName, fd, request.ClusterSize);
    if (!toStandardOutput && ::close(fd) != 0 && outcome.Written) {
        outcome.Written = false;
        outcome.WriteError = errno;
    }
    if (!outcome.Written) {
        err << "volmar-report: Export " << (toStandardOutput ? std::string("auf die Standardausgabe")
                                                               : "nach " + QuotedName(file))
            << " nicht vollständig geschrieben: " << SystemErrorText(outcome.WriteError) << '\n';
        return ExitExportFailed;
    }
    for (const ExportOutcome::UnreadPath& unread : outcome.Unread)
        ReportUnreadPath(unread.Path, unread.Error, unread.Opened, err);
    return outcome.Unread.empty() ? 0 : ExitNotWhole;
}

}  // namespace volmar
