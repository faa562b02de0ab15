#include "platform/cups_queue.h"

#include <dlfcn.h>
#include <vector>

#include <QFile>

#include "platform/printing.h"

namespace volmar {

namespace {

// The few entry points of libcups 2 that are used, declared as the library
// exports them (C linkage, stable since CUPS 1.x).
struct CupsOption {
    char* name;
    char* value;
};

struct CupsLibrary {
    int (*PrintFile)(const char*, const char*, const char*, int, CupsOption*) = nullptr;
    int (*LastError)() = nullptr;
    const char* (*LastErrorString)() = nullptr;
    const char* (*Server)() = nullptr;
    int (*Port)() = nullptr;
    void* (*Connect)(const char*, int, void*, int, int, int, int, int*) = nullptr;
    void (*Close)(void*) = nullptr;
    void* (*GetNamedDest)(void*, const char*, const char*) = nullptr;
    void (*FreeDests)(int, void*) = nullptr;
    bool Loaded = false;
};

// IPP status codes of the answers told apart.
constexpr int IppNotFound = 0x0406;
constexpr int IppNotAcceptingJobs = 0x0506;
constexpr int IppServiceUnavailable = 0x0503;

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const CupsLibrary& Cups()
{
    static const CupsLibrary library = [] {
        CupsLibrary cups;
        // The toolkit's print support links the same library, so this only
        // finds what is already loaded; it is never unloaded.
        void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return cups;
        cups.Loaded = Resolve(handle, "cupsPrintFile", cups.PrintFile)
                      && Resolve(handle, "cupsLastError", cups.LastError)
                      && Resolve(handle, "cupsLastErrorString", cups.LastErrorString)
                      && Resolve(handle, "cupsServer", cups.Server) && Resolve(handle, "ippPort", cups.Port)
                      && Resolve(handle, "httpConnect2", cups.Connect) && Resolve(handle, "httpClose", cups.Close)
                      && Resolve(handle, "cupsGetNamedDest", cups.GetNamedDest)
                      && Resolve(handle, "cupsFreeDests", cups.FreeDests);
        return cups;
    }();
    return library;
}

// Whether the server knows a queue named `queue`.
bool QueueExists(const CupsLibrary& cups, const QByteArray& queue)
{
    void* dest = cups.GetNamedDest(nullptr, queue.constData(), nullptr);
    if (!dest)
        return false;
    cups.FreeDests(1, dest);
    return true;
}

}  // namespace

bool CupsAvailable()
{
    return Cups().Loaded;
}

bool CupsServerReachable()
{
    const CupsLibrary& cups = Cups();
    if (!cups.Loaded)
        return false;
    // A blocking connection with a three-second limit; unspecified address
    // family, encryption only if the server asks for it.
    void* http = cups.Connect(cups.Server(), cups.Port(), nullptr, 0, 0, 1, 3000, nullptr);
    if (!http)
        return false;
    cups.Close(http);
    return true;
}

void SubmitCupsJob(const QString& queue, const QString& file, const QString& title, const CupsOptions& options)
{
    const CupsLibrary& cups = Cups();
    if (!cups.Loaded)
        throw PrinterError("Die Druckbibliothek (CUPS) fehlt; der Auftrag wurde nicht gedruckt.");
    std::vector<CupsOption> raw;
    raw.reserve(static_cast<std::size_t>(options.size()));
    for (const auto& [name, value] : options)
        raw.push_back({const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
    const QByteArray queueName = queue.toLocal8Bit();
    const QByteArray fileName = QFile::encodeName(file);
    const QByteArray jobTitle = title.toUtf8();
    const int job = cups.PrintFile(queueName.constData(), fileName.constData(), jobTitle.constData(),
                                   static_cast<int>(raw.size()), raw.empty() ? nullptr : raw.data());
    if (job > 0)
        return;
    const int status = cups.LastError();
    const QString detail = QString::fromUtf8(cups.LastErrorString());
    QString message;
    if (status == IppNotAcceptingJobs)
        message = QStringLiteral("Der Drucker \u00BB%1\u00AB nimmt keine Auftr\u00E4ge an.").arg(queue);
    else if (status == IppServiceUnavailable || !CupsServerReachable())
        message = QString::fromUtf8(CupsNotRunningText);
    else if (status == IppNotFound || !QueueExists(cups, queueName))
        // libcups reports a queue that is gone as an internal error.
        message = QStringLiteral("Den Drucker \u00BB%1\u00AB gibt es nicht.").arg(queue);
    else
        message = QStringLiteral("Der Drucker \u00BB%1\u00AB hat den Auftrag abgelehnt: %2").arg(queue, detail);
    message += QStringLiteral(" Es wurde nichts gedruckt.");
    throw PrinterError(message.toStdString());
}

}  // namespace volmar
