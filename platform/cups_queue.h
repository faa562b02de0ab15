// Handing a finished print file to a CUPS queue and asking whether the CUPS
// server can be reached. The toolkit's own CUPS hand-over does not report a
// queue that refuses the job, so the text printer channel hands its jobs over
// here and learns whether they reached the printer. The CUPS library is
// loaded when first needed; without it nothing here is available.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace volmar {

// What the error box says when the CUPS server does not answer. It cannot
// tell whether printers are installed, only that none can be reached.
inline constexpr const char* CupsNotRunningText =
    "Der Druckdienst (CUPS) l\u00E4uft nicht, daher ist kein Drucker erreichbar.";

// Whether the CUPS library could be loaded.
[[nodiscard]] bool CupsAvailable();

// Whether the CUPS server the library talks to (CUPS_SERVER, the client
// configuration, or the local default) answers a connection.
[[nodiscard]] bool CupsServerReachable();

using CupsOptions = QList<QPair<QByteArray, QByteArray>>;

// Sends `file` to `queue` as one job named `title`. Throws PrinterError
// when the job does not reach the queue: the server is not running, the
// queue is unknown, refuses jobs (cupsreject) or fails the request.
void SubmitCupsJob(const QString& queue, const QString& file, const QString& title,
                   const CupsOptions& options);

}  // namespace volmar
