#pragma once

#include "app/MainMenu.h"
#include "app/StartupEnvironment.h"
#include "lists/Favorites.h"
#include "platform/ini/IniFile.h"
#include "playback/PlayerShell.h"
#include "playback/PlayerState.h"
#include "stats/StatsStore.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class AudioDevices;
class BassEngine;
class MciDevice;
class MciEngine;
class OutputRecovery;
class SleepSignal;
class MprisService;
class MusicLibrary;
class PlayCounter;
class Shell;
class ShellCommands;
class SongSequencer;
class TControlForm;
class Transport;
class VisualizerDriver;
class TrayIcon;
class UpdateCheck;

// The hidden main window. Its creation runs the whole start-up in a fixed order; it owns the
// tray icon and menu, the timers, the database connection and the lists, and routes the menu
// commands to the units that carry them out. It is never shown.
class TAppForm : public QWidget, public PlayerShell {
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

    PlayerState State;
    Favorites FavoritesStore;
    QStringList& FavoritesList = FavoritesStore.FavoritesList;
    QString DefaultDeviceName;

    MainMenu Menu;
    TrayIcon* TrayIcon1 = nullptr;
    ShellCommands* Commands = nullptr; // the menu's commands on the current file and data files
    TControlForm* ControlForm = nullptr;
    MciDevice* mp = nullptr; // the MCI engine's media-control device, there once the audio library runs
    // The media-player interface on the session bus; there only when a session bus is.
    MprisService* Mpris = nullptr;

    QTimer TimerPlay;
    QTimer TimerTrackBar;
    QTimer TimerDetectAudioPlug;
    QTimer TimerChecker;
    QTimer TimerVisualizer;

    // Whether the whole creation ran to its end (a version-data failure cuts it short).
    bool Created() const { return created_; }
    // "Exit" was chosen. During start-up its dialogs run before the event loop does, so the
    // caller must not start the loop then.
    bool ExitRequested() const { return exitRequested_; }
    // Installed on the application: the desktop's request to quit (at logout) takes the "Exit"
    // path. Without a tray host the control window refuses to close, which would otherwise turn
    // the request down. Qt's own quit at the last window's close is off in this program, so
    // every quit that arrives is asked for.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Shows a command's error in an error box, as the default error handling of the program.
    void ShowException(const std::exception& error);

    // The units that do the work, there once start-up has come so far.
    std::unique_ptr<PlayCounter> Counter;
    std::unique_ptr<MciEngine> Mci;
    std::unique_ptr<BassEngine> Engine;
    std::unique_ptr<SongSequencer> Sequencer;
    std::unique_ptr<Transport> Transport1;
    std::unique_ptr<MusicLibrary> Library;
    std::unique_ptr<AudioDevices> AudioOutputs;
    std::unique_ptr<OutputRecovery> Recovery;
    // The update check, there once the version data is.
    std::unique_ptr<UpdateCheck> Updates;
    // Last of the units: it holds the engine's stream and the visualizer timer until it goes.
    std::unique_ptr<VisualizerDriver> Visualizer;

    // PlayerShell
    bool ShuffleChecked() const override;
    bool NotificationsOn() const override;
    bool BassSelected() const override;
    bool MciSelected() const override;
    void MarkEngine(bool mci) override;
    bool EffectMarked(Effect effect) const override;
    void SetBalloonText(const QString& text) override;
    void ShowBalloon() override;
    void SetTrayHint(const QString& hint) override;
    QString FavoritesCaption() const override;
    void SetFavoritesCaption(const QString& caption) override;
    QString ControlCaption() const override;
    void SetControlCaption(const QString& caption) override;
    void SetSourceHint(const QString& folder) override;
    void ResetPositionBar(int maximum) override;
    void SetPositionBar(int position) override;
    void ArmTimerPlay() override;

    // Menu commands of the shell.
    void TrayIcon1Click();
    void ON1Click();
    void OFF1Click();
    void Shuffle1Click();
    void Exit1Click();
    void PlayDevices1Click();
    void About1Click();
    // Opens the feedback form, modal; it goes when closed.
    void SendFeedback1Click();
    // Opens one more statistics window; each lives until it is closed.
    void Statistics1Click();
    // "Stereo", "Left" and "Right": mark the one chosen and write the volume anew.
    void Route(QAction* marked);

private:
    // What a menu command needs from start-up; one cut short leaves some of it out.
    enum class Needs { Nothing, VersionData, Settings, Player };

    void FormCreate();
    void CreateTimers();
    void ConnectMenu();
    bool Has(Needs needs) const;
    // Enables each command whose needs start-up has met so far.
    void EnableCommands();
    void CreatePlayer();
    void CreateMediaInterface();
    QDBusConnection SessionBus() const;
    // The command line's items that are there; each that is not is reported.
    QStringList ItemsToOpen() const;
    void ScanFinished(const QString& droppedFile);
    // A new list window, titled as the opening command asks.
    void OpenListWindow(const QString& title);
    void Fatal(const QString& text);
    // Runs a command; an error it raises is shown and ends only that command.
    template <class Command> void Guarded(Command&& command);

    StartupEnvironment environment_;
    std::unique_ptr<Shell> desktopShell_; // when the environment brings no shell of its own
    SleepSignal* sleepSignal_ = nullptr;
    std::vector<std::pair<QAction*, Needs>> commands_;
    bool created_ = false;
    bool audioStarted_ = false;
    bool exitRequested_ = false;
};
