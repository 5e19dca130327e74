#pragma once

#include "app/MainMenu.h"
#include "app/StartupEnvironment.h"
#include "lists/Favorites.h"
#include "platform/ini/IniFile.h"
#include "stats/StatsStore.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

class TControlForm;
class TrayIcon;

// The hidden main window. Its creation runs the whole start-up in a fixed order; it owns the
// tray icon and menu, the timers, the database connection and the lists, and routes the menu
// commands to the units that carry them out. It is never shown.
class TAppForm : public QWidget {
    Q_OBJECT
public:
    explicit TAppForm(StartupEnvironment environment, QWidget* parent = nullptr);
    ~TAppForm() override;

    // Texts from the version data.
    QString CompanyName;
    QString ProductName;
    QString AppTitle;
    QString VersionText;

    QString DataFolder; // ends with "/"
    std::unique_ptr<IniFile> SettingsFile;
    StatsStore SQLConnection1;

    QStringList MusicList;
    QStringList PlayHistoryList;
    QStringList ErrorList;
    Favorites FavoritesStore;
    QStringList& FavoritesList = FavoritesStore.FavoritesList;

    QString DefaultDeviceName;
    QString SourceDirectory;
    QString BrowseFolder;
    QString DroppedFile;

    MainMenu Menu;
    TrayIcon* TrayIcon1 = nullptr;
    TControlForm* ControlForm = nullptr;

    QTimer TimerPlay;
    QTimer TimerTrackBar;
    QTimer TimerDetectAudioPlug;
    QTimer TimerChecker;
    QTimer TimerVisualizer;

    // Whether the whole creation ran to its end (a version-data failure cuts it short).
    bool Created() const { return created_; }

    // Shows a command's error in an error box, as the default error handling of the program.
    void ShowException(const std::exception& error);

    // Menu commands of the shell.
    void TrayIcon1Click();
    void ON1Click();
    void OFF1Click();
    void Shuffle1Click();
    void Exit1Click();

private:
    void FormCreate();
    void CreateTimers();
    void ConnectMenu();
    void Fatal(const QString& text);
    // Runs a command; an error it raises is shown and ends only that command.
    template <class Command> void Guarded(Command&& command);

    StartupEnvironment environment_;
    bool created_ = false;
    bool audioStarted_ = false;
};
