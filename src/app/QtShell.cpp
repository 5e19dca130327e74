/*
 * Implements Shell through QDesktopServices, the application clipboard and the FileManager1 bus
 * interface. ShowInFileManager sends an asynchronous ShowItems call. It falls back to opening the
 * containing folder when the bus is not connected or the call ends in an error. Pending watchers
 * are children of replies_, so they are destroyed along with the shell.
 */
#include "QtShell.h"

#include "platform/os/FileNames.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

void OpenFolder(const QString& folder) {
    QDesktopServices::openUrl(FileUrlOf(folder));
}

} // namespace

QtShell::QtShell(const QDBusConnection& bus) : bus_(bus) {}

bool QtShell::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void QtShell::ShowInFileManager(const QString& path) {
    // absolutePath gives the folder that holds the file, so "/music/a.mp3" gives "/music".
    const QString folder = QFileInfo(path).absolutePath();
    if (!bus_.isConnected()) {
        OpenFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService, FileManagerPath,
                                                       FileManagerService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is sent empty here.
    call << QStringList{QString::fromLatin1(FileUrlOf(path).toEncoded())} << QString();
    // The bus starts a file manager that is installed but not running; the error comes only
    // when there is none, or it fails.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &replies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_,
                     [folder](QDBusPendingCallWatcher* reply) {
                         if (reply->isError())
                             OpenFolder(folder);
                         // The watcher is deleted after either outcome, so finished calls do not
                         // pile up under replies_.
                         reply->deleteLater();
                     });
}

bool QtShell::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(FileUrlOf(path));
}

void QtShell::SetClipboardText(const QString& text) {
    // When no clipboard is returned, the copy is skipped.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void QtShell::Beep() {
    QApplication::beep();
}
