#pragma once

#include "platform/shell/Shell.h"

#include <QStringList>

// Records what the player hands to the desktop, in order, instead of doing it:
// "open URL", "show PATH", "document PATH", "clipboard TEXT", "beep".
class RecordingShell final : public Shell {
public:
    QStringList calls;
    bool opens = true; // what OpenUrl and OpenDocument answer

    bool OpenUrl(const QUrl& url) override {
        calls.append(QStringLiteral("open ") + QString::fromLatin1(url.toEncoded()));
        return opens;
    }
    void ShowInFileManager(const QString& path) override { calls.append(QStringLiteral("show ") + path); }
    bool OpenDocument(const QString& path) override {
        calls.append(QStringLiteral("document ") + path);
        return opens;
    }
    void SetClipboardText(const QString& text) override { calls.append(QStringLiteral("clipboard ") + text); }
    void Beep() override { calls.append(QStringLiteral("beep")); }
};
