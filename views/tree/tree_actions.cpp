#include "views/tree/tree_actions.h"

#include <sys/stat.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/qt_text.h"
#include "tree/trash.h"
#include "tree/tree_lines.h"
#include "views/tree/tree_window.h"

namespace volmar {

namespace {

// The freedesktop file manager interface: ShowItems(uris, startup id)
// opens the folders that hold the items with the items selected.
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// How long the file manager may take to answer (it may first have to be
// started) before the folder is opened the plain way.
constexpr int FileManagerTimeout = 5000;

// The file URI of `path`, every byte kept: a name that is no UTF-8 still
// names the same file.
QString FileUri(const std::string& path)
{
    return QString::fromLatin1("file://" + PercentEncodedPath(path));
}

void OpenFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? path : slash == 0 ? std::string("/") : path.substr(0, slash);
    QDesktopServices::openUrl(QUrl(FileUri(folder), QUrl::StrictMode));
}

}  // namespace

TreeActions::TreeActions(TForm2& window) : m_window(window) {}

TreeActions::~TreeActions() = default;

bool TreeActions::TableReady(std::uint32_t index) const
{
    const DirectoryTable* table = m_window.m_table.get();
    return table && m_window.m_open && !m_window.m_scanning && index <= table->Count();
}

std::uint64_t TreeActions::TableGeneration() const
{
    return m_window.m_tableGeneration;
}

bool TreeActions::OnSavedScan() const
{
    return m_window.m_saved != nullptr;
}

QString TreeActions::PathOf(std::uint32_t index) const
{
    const DirectoryTable* table = m_window.m_table.get();
    if (!table || index > table->Count())
        return {};
    return ToQString(ReadPath(*table, index));
}

std::string TreeActions::FilePathOf(std::uint32_t index, const std::string& fileName) const
{
    const DirectoryTable* table = m_window.m_table.get();
    if (!table || index > table->Count())
        return {};
    std::string path = ReadPath(*table, index);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + fileName;
}

std::uint64_t TreeActions::DeviceOf(std::uint32_t index) const
{
    const DirectoryTable* table = m_window.m_table.get();
    return table && index <= table->Count() ? table->Identity(index).Device : 0;
}

bool TreeActions::CanShowInFileManager(std::uint32_t index) const
{
    if (!TableReady(index))
        return false;
    if (!OnSavedScan())
        return true;
    // A saved scan may come from another machine: its paths are offered
    // only where they name a directory here.
    struct stat st {};
    return ::stat(ReadPath(*m_window.m_table, index).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TreeActions::CanCopyPath(std::uint32_t index) const
{
    return TableReady(index);
}

bool TreeActions::CanChangeTree(std::uint32_t index) const
{
    return TableReady(index) && !m_busy && !OnSavedScan() && m_window.m_rootProblem.isEmpty();
}

bool TreeActions::CanMoveToTrash(std::uint32_t index) const
{
    return index != 0 && CanChangeTree(index);
}

bool TreeActions::CanMoveFileToTrash(std::uint32_t index) const
{
    return CanChangeTree(index);
}

bool TreeActions::CanReadAgain(std::uint32_t index) const
{
    return CanChangeTree(index);
}

void TreeActions::ShowInFileManager(std::uint32_t index)
{
    if (CanShowInFileManager(index))
        ShowPathInFileManager(ReadPath(*m_window.m_table, index));
}

void TreeActions::ShowPathInFileManager(const std::string& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService, FileManagerPath, FileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{FileUri(path)} << QString();
    // Asked without waiting: a file manager that is slow to start must not
    // hold the window; where none answers the folder opens the plain way.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeout), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, path] {
        if (watcher->isError())
            OpenFolderOf(path);
        watcher->deleteLater();
    });
}

void TreeActions::CopyPath(std::uint32_t index)
{
    if (CanCopyPath(index))
        CopyToClipboard(PathOf(index));
}

void TreeActions::CopyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

}  // namespace volmar
