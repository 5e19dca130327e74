#pragma once

#include <QString>
#include <QUrl>

// What the player hands to the desktop: web pages and documents open in the user's own
// programs, the file manager shows a song's folder. Nothing goes through a command line. The
// program uses the desktop's services; tests install a recording fake.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens a web address in the default browser; false when nothing could take it.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Opens the file's folder in the file manager with the file selected, or at least the
    // folder. Returns before the file manager answers.
    virtual void ShowInFileManager(const QString& path) = 0;
    // Opens a text file in the user's default program for it; false when none could.
    virtual bool OpenDocument(const QString& path) = 0;
    virtual void SetClipboardText(const QString& text) = 0;
    // The desktop's default alert sound.
    virtual void Beep() = 0;
};
