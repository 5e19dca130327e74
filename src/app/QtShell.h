#pragma once

#include "platform/shell/Shell.h"

#include <QDBusConnection>
#include <QObject>

// The desktop's services through Qt: the default browser and programs by their URLs, the file
// manager through org.freedesktop.FileManager1, the toolkit's clipboard and beep.
class QtShell final : public Shell {
public:
    explicit QtShell(const QDBusConnection& bus = QDBusConnection::sessionBus());

    bool OpenUrl(const QUrl& url) override;
    // Asks the file manager to select the file; where none answers on the bus, the folder is
    // opened as a document instead, so whatever program handles folders shows it.
    void ShowInFileManager(const QString& path) override;
    bool OpenDocument(const QString& path) override;
    void SetClipboardText(const QString& text) override;
    void Beep() override;

private:
    QDBusConnection bus_;
    QObject replies_; // parent of the pending file-manager calls
};
