#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Dialogs;
class Shell;

// What start-up takes from the process and the system, so a test can run the real start-up
// against folders of its own.
struct StartupEnvironment {
    QString executablePath;           // the program's own file: its folder and its version data
    QString userDataBase;             // the per-user application-data folder (XDG data home)
    Dialogs* dialogs = nullptr;       // message boxes and the folder dialog
    Shell* shell = nullptr;           // browser, file manager, editor, clipboard, beep; none: the desktop's
    std::function<void()> endProcess; // ends the process at once, after a fatal message
    QStringList openItems;            // files and folders named on the command line, absolute
    std::optional<QDBusConnection> sessionBus; // the desktop's bus; unset: the process's own
    std::function<bool()> trayHostAvailable;   // a notification area shows the icon; unset: ask the toolkit
};
