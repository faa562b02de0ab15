// Helpers every test program may use.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace volmar::testing {

// Writes `bytes` to `path`, replacing what was there; false when the file
// cannot be opened or not all bytes could be written.
[[nodiscard]] inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace volmar::testing
