#include "report/export_run.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/replacing_file.h"
#include "base/system_error.h"
#include "listing/lister_factory.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "saved/export_stream.h"
#include "saved/tree_export.h"

namespace volmar {

namespace {

// Where the export lies: the walk passes over its own file, and a wide
// directory's listing waits in the folder of the file it becomes.
ExportPlace PlaceOf(int fd, const ReplacingFile* replacing)
{
    ExportPlace place;
    struct stat own {};
    if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode)) {
        place.OwnDevice = static_cast<std::uint64_t>(own.st_dev);
        place.OwnInode = static_cast<std::uint64_t>(own.st_ino);
    }
    if (replacing && !replacing->Direct())
        place.SpoolFolder = replacing->Folder();
    return place;
}

}  // namespace

int RunTreeExport(const std::string& target, const std::string& file, bool compress, std::ostream& err)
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
    const std::unique_ptr<DirectoryReader> root = OpenTreeRoot(*lister, request, error);
    if (!root) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    const std::string rootName = AbsolutePath(request.RootReadPath); // as the format names the top directory

    const bool toStandardOutput = file == "-";
    ExportCompression compression = CompressionOfName(file);
    if (compress && compression == ExportCompression::None)
        compression = ExportCompression::Zstd;
    // A file is written beside its former self and put in its place only
    // when complete: a failed or interrupted export leaves the former file.
    ReplacingFile replacing;
    if (!toStandardOutput) {
        if (const int error = replacing.Open(file)) {
            err << "volmar-report: Exportdatei " << QuotedName(file) << " lässt sich nicht anlegen: "
                << SystemErrorText(error) << '\n';
            return ExitExportFailed;
        }
    }
    const int fd = toStandardOutput ? STDOUT_FILENO : replacing.Descriptor();
    const std::unique_ptr<ExportStream> stream = MakeExportStream(fd, compression);
    const ExportPlace place = PlaceOf(fd, toStandardOutput ? nullptr : &replacing);
    ExportOutcome outcome = WriteTreeExport(*root, request.RootReadPath, rootName, *stream, place,
                                            request.ClusterSize);
    if (!toStandardOutput) {
        if (outcome.Written) {
            if (const int error = replacing.Commit()) {
                outcome.Written = false;
                outcome.WriteError = error;
            }
        } else {
            replacing.Abandon();
        }
    }
    if (!outcome.Written) {
        err << "volmar-report: Export " << (toStandardOutput ? std::string("auf die Standardausgabe")
                                                               : "nach " + QuotedName(file))
            << " nicht vollständig geschrieben: " << SystemErrorText(outcome.WriteError) << '\n';
        if (!toStandardOutput && replacing.Replaces())
            err << "volmar-report: " << QuotedName(file) << " ist unverändert geblieben\n";
        return ExitExportFailed;
    }
    for (const ExportOutcome::UnreadPath& unread : outcome.Unread)
        ReportUnreadPath(unread.Path, unread.Error, unread.Opened, err);
    return outcome.Unread.empty() ? 0 : ExitNotWhole;
}

}  // namespace volmar
