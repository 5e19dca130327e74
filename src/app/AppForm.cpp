/*
 * Main window object that starts the player in stages and routes every menu, tray, timer and bus
 * event to the player objects. The constructor first builds the menu, tray icon, shell commands
 * and timers and connects them, then runs FormCreate. FormCreate reads version data, picks the
 * data folder, opens stats.db and settings.ini, loads favorites, starts the audio library and the
 * MCI device, shows the control window, builds the player objects in CreatePlayer and the media
 * interface, then restores menu marks and starts a scan or a drop. Each menu command is tagged
 * with the stage it needs; Has checks that stage at trigger time and EnableCommands refreshes the
 * enabled marks after each stage. Handlers run through Guarded, so a thrown std::exception becomes
 * a message box instead of leaving the event loop.
 */
#include "AppForm.h"

#include "playback/SettingsKeys.h"

#include "GipBuildInfo.h"
#include "app/ApplicationTitle.h"
#include "app/DataFiles.h"
#include "app/MprisService.h"
#include "app/QtShell.h"
#include "app/ShellCommands.h"
#include "app/TrayIcon.h"
#include "app/VersionData.h"
#include "library/MusicLibrary.h"
#include "online/FeedbackForm.h"
#include "online/UpdateCheck.h"
#include "platform/audio/Bass.h"
#include "platform/mci/MciDevice.h"
#include "platform/os/DataFolder.h"
#include "platform/os/FileNames.h"
#include "platform/os/FileStatus.h"
#include "platform/os/GipError.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/SleepSignal.h"
#include "playback/BassEngine.h"
#include "playback/MciEngine.h"
#include "playback/OutputDevices.h"
#include "playback/OutputRecovery.h"
#include "playback/SongSequencer.h"
#include "playback/Transport.h"
#include "stats/PlayCounter.h"
#include "ui/Icons.h"
#include "ui/about/AboutBox.h"
#include "ui/control/ControlForm.h"
#include "ui/devices/FormDevices.h"
#include "ui/stats/FormStatistics.h"
#include "ui/lists/ListForm.h"
#include "visual/VisualizerDriver.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>
#include <QThread>

// The menu, tray icon and commands are set up before FormCreate, so they exist even when start-up
// throws part way; only GipError is caught here, other exceptions leave the constructor.
TAppForm::TAppForm(StartupEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("AppForm"));
    Menu = BuildMainMenu(this);
    // SessionBus uses the bus given in the environment when there is one, else the default session
    // bus.
    TrayIcon1 = new TrayIcon(NamedIcon(QStringLiteral("app")), ApplicationTitle(), this, SessionBus());
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->SetHint(ApplicationTitle());
    TrayIcon1->SetPopupMenu(Menu.PopupMenu1);
    // Without a shell in the environment a QtShell owned by desktopShell_ is used; it must be in
    // place before ShellCommands below dereferences the shell.
    if (!environment_.shell) {
        desktopShell_ = std::make_unique<QtShell>();
        environment_.shell = desktopShell_.get();
    }
    Commands = new ShellCommands(State, *environment_.shell, *environment_.dialogs, this);
    CreateTimers();
    ConnectMenu();
    // At this point no settings, version data or player exist, so only the commands that need
    // nothing are enabled.
    EnableCommands();
    TrayIcon1->Show();

    try {
        FormCreate();
    } catch (const GipError& error) {
        ShowException(error);
    }
}

// audioStarted_ is set only after BASS_Init succeeded, so BASS_Free is paired with a successful
// start.
TAppForm::~TAppForm() {
    if (audioStarted_)
        BASS_Free();
}

void TAppForm::CreateTimers() {
    const auto setUp = [this](QTimer& timer, const char* name, int interval, bool running) {
        timer.setParent(this);
        timer.setObjectName(QLatin1String(name));
        timer.setInterval(interval);
        if (running)
            timer.start();
    };
    // Single-shot with 1 ms: ArmTimerPlay starts it, and the sequencer's TimerPlayTimer then runs
    // once from the event loop.
    setUp(TimerPlay, "TimerPlay", 1, false);
    TimerPlay.setSingleShot(true);
    setUp(TimerTrackBar, "TimerTrackBar", 100, true);
    setUp(TimerDetectAudioPlug, "TimerDetectAudioPlug", 1000, true);
    setUp(TimerChecker, "TimerChecker", 1000, true);
    // At 33 ms the visualizer ticks about thirty times a second; it is left stopped here and
    // handed to VisualizerDriver.
    setUp(TimerVisualizer, "TimerVisualizer", 33, false);
}

// Catches std::exception, GipError included, and shows it; other thrown types pass through.
template <class Command> void TAppForm::Guarded(Command&& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TAppForm::ConnectMenu() {
    // The tray icon and its menu are up before start-up runs and stay up when it stops early,
    // so each command first checks that what it works on is there.
    const auto on = [this](QAction* action, Needs needs, auto command) {
        // commands_ keeps each action with its need so EnableCommands can re-judge all of them
        // later.
        commands_.emplace_back(action, needs);
        connect(action, &QAction::triggered, this, [this, action, needs, command](bool checked) {
            // The enabled marks are refreshed only when EnableCommands runs, so the need is
            // checked again on each trigger; a checkable action has already flipped by the time
            // triggered fires, which is why setting the opposite of checked puts it back.
            if (!Has(needs)) {
                // The command cannot act, so its check mark stays as it was.
                if (action->isCheckable())
                    action->setChecked(!checked);
                return;
            }
            Guarded(command);
        });
    };
    on(Menu.ON1, Needs::Settings, [this] { ON1Click(); });
    on(Menu.OFF1, Needs::Settings, [this] { OFF1Click(); });
    on(Menu.Shuffle1, Needs::Settings, [this] { Shuffle1Click(); });
    on(Menu.Exit1, Needs::Nothing, [this] { Exit1Click(); });
    on(Menu.Rotate1, Needs::Player, [this] { Engine->EffectExecute(Effect::Rotate); });
    on(Menu.Echo1, Needs::Player, [this] { Engine->EffectExecute(Effect::Echo); });
    on(Menu.Flanger1, Needs::Player, [this] { Engine->EffectExecute(Effect::Flanger); });
    // Routing needs nothing, since Route itself checks for the control window.
    on(Menu.Stereo1, Needs::Nothing, [this] { Route(Menu.Stereo1); });
    on(Menu.Left1, Needs::Nothing, [this] { Route(Menu.Left1); });
    on(Menu.Right1, Needs::Nothing, [this] { Route(Menu.Right1); });
    on(Menu.SelectSource1, Needs::Player, [this] { Library->SelectSource1Click(); });
    on(Menu.Play1, Needs::Player, [this] { Transport1->Play1Click(); });
    on(Menu.Pause1, Needs::Player, [this] { Transport1->Pause1Click(); });
    on(Menu.Stop1, Needs::Player, [this] { Transport1->Stop1Click(); });
    on(Menu.Next1, Needs::Player, [this] { Transport1->Next1Click(); });
    on(Menu.Previous1, Needs::Player, [this] { Transport1->Previous1Click(); });
    on(Menu.Rewind1, Needs::Player, [this] { Transport1->Rewind1Click(); });
    on(Menu.FastForward1, Needs::Player, [this] { Transport1->FastForward1Click(); });
    on(Menu.Bass1, Needs::Player, [this] { Engine->Bass1Click(); });
    on(Menu.MPlayer1, Needs::Player, [this] { Engine->MPlayer1Click(); });
    on(Menu.LoadBass1, Needs::Player, [this] { Engine->LoadBass1Click(); });
    on(Menu.UnloadBass1, Needs::Player, [this] { Engine->UnloadBass1Click(); });
    on(Menu.CopyFilenametoClipboard1, Needs::Nothing, [this] { Commands->CopyFilenametoClipboard1Click(); });
    on(Menu.GotoFileLocation1, Needs::Nothing, [this] { Commands->GotoFileLocation1Click(); });
    on(Menu.SearchinGoogle1, Needs::Nothing, [this] { Commands->SearchinGoogle1Click(); });
    on(Menu.SearchLyrics1, Needs::Nothing, [this] { Commands->SearchLyrics1Click(); });
    on(Menu.Help1, Needs::VersionData, [this] { Commands->Help1Click(ProductName); });
    // Needs::Settings also covers DataFolder, which start-up sets before it creates SettingsFile.
    on(Menu.Editsettingsini1, Needs::Settings, [this] { Commands->Editsettingsini1Click(DataFolder); });
    on(Menu.Playlist1, Needs::Nothing, [this] { Commands->PlaylistExecute(); });
    on(Menu.PlayHistory1, Needs::Nothing, [this] { Commands->PlayHistoryExecute(); });
    on(Menu.Favorites1, Needs::Nothing, [this] { Commands->FavoritesExecute(); });
    on(Menu.ErrorList1, Needs::Nothing, [this] { Commands->ErrorList1Click(); });
    on(Menu.About1, Needs::VersionData, [this] { About1Click(); });
    on(Menu.SendFeedback1, Needs::VersionData, [this] { SendFeedback1Click(); });
    on(Menu.PlayDevices1, Needs::Player, [this] { PlayDevices1Click(); });
    on(Menu.Visualizer1, Needs::Player, [this] { Visualizer->VisualizerExecute(); });
    on(Menu.Statistics1, Needs::Player, [this] { Statistics1Click(); });
    connect(Commands, &ShellCommands::ListWindowWanted, this, &TAppForm::OpenListWindow);
    connect(TrayIcon1, &TrayIcon::Click, this, [this] { Guarded([this] { TrayIcon1Click(); }); });
    // TimerDetectAudioPlug runs from construction on, while Sequencer and Recovery come only with
    // CreatePlayer, so each tick checks first.
    connect(&TimerPlay, &QTimer::timeout, this, [this] {
        if (Sequencer)
            Guarded([this] { Sequencer->TimerPlayTimer(); });
    });
    connect(&TimerDetectAudioPlug, &QTimer::timeout, this, [this] {
        if (Recovery)
            Guarded([this] { Recovery->TimerDetectAudioPlugTimer(); });
    });
    // The update check enables its item itself, after a valid reply.
    connect(Menu.UpdateNotifications1, &QAction::triggered, this, [this] {
        if (Updates)
            Updates->UpdateNotifications1Click();
    });
    // FormCreate runs inside the constructor, so Updates is missing at the first tick only when
    // start-up threw before reading version data; the timer then stops for good.
    connect(&TimerChecker, &QTimer::timeout, this, [this] {
        // Without version data there is nothing to ask about.
        if (Updates)
            Updates->TimerCheckerTimer(TimerChecker);
        else
            TimerChecker.stop();
    });
    // Polls the position every 100 ms once the transport exists.
    connect(&TimerTrackBar, &QTimer::timeout, this, [this] {
        if (Transport1)
            Transport1->TimerTrackBarTimer();
    });
}

void TAppForm::About1Click() {
    auto* box =
        new TAboutBox({ProductName, VersionText, QFileInfo(environment_.executablePath).absolutePath()},
                      *environment_.shell, *environment_.dialogs, this);
    // Modal without a loop of its own, so nothing waits on it.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void TAppForm::SendFeedback1Click() {
    auto* form = new TFeedbackForm({ProductName, AppTitle, VersionText}, *environment_.dialogs,
                                   *environment_.shell, this);
    // Modal without a loop of its own, so nothing waits on it.
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
}

// Has(Player) checks Visualizer, which CreatePlayer makes after AudioOutputs and Recovery, so both
// exist when this command runs.
void TAppForm::PlayDevices1Click() {
    auto* dialog = new TFormDevices(AudioOutputs->Names(), this);
    connect(dialog, &TFormDevices::DeviceChosen, this, [this](int entry, const QString& name) {
        // Guarded runs the command at once, so taking name by reference does not outlive the
        // signal.
        Guarded([this, entry, &name] { Recovery->ChooseDevice(entry, name); });
    });
    dialog->show();
}

// For example marking Left1 unchecks Stereo1 and Right1; TrackBar2Change then rewrites the volume
// with the new split.
void TAppForm::Route(QAction* marked) {
    // Exactly one routing is marked; the volume write splits the channels by the marks.
    for (QAction* routing : {Menu.Stereo1, Menu.Left1, Menu.Right1})
        routing->setChecked(routing == marked);
    if (ControlForm)
        ControlForm->TrackBar2Change();
}

bool TAppForm::Has(Needs needs) const {
    switch (needs) {
    case Needs::Nothing:
        return true;
    case Needs::VersionData:
        // An empty product name, whether unread or read as empty, keeps the version-data commands
        // off.
        return !ProductName.isEmpty();
    case Needs::Settings:
        return SettingsFile != nullptr;
    case Needs::Player:
        // All seven objects must exist; Mci comes from FormCreate, the other six from
        // CreatePlayer.
        return Counter && Mci && Engine && Sequencer && Transport1 && Library && Visualizer;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// Runs after construction, after the settings file opens and after CreatePlayer.
void TAppForm::EnableCommands() {
    for (const auto& [action, needs] : commands_)
        action->setEnabled(Has(needs));
}

// Order matters: each object takes references to ones built before it (Engine to Mci, Sequencer to
// Engine and Counter, Transport to Engine, mp and Sequencer, Recovery to Engine and AudioOutputs),
// and SettingsFile, Mci, mp and ControlForm must already exist.
void TAppForm::CreatePlayer() {
    Counter = std::make_unique<PlayCounter>(SQLConnection1, *environment_.dialogs);
    Engine = std::make_unique<BassEngine>(State, *this, *SettingsFile, *environment_.dialogs, *Mci);
    Sequencer = std::make_unique<SongSequencer>(State, *this, *SettingsFile, *Engine, *Counter, FavoritesList,
                                                ProductName);
    Transport1 = std::make_unique<Transport>(State, *this, *Engine, *mp, *Sequencer);
    Library = std::make_unique<MusicLibrary>(State, *SettingsFile, *environment_.dialogs, *this);
    AudioOutputs = std::make_unique<LibraryAudioDevices>(reinterpret_cast<void*>(winId()));
    Recovery = std::make_unique<OutputRecovery>(State, *this, *Engine, *AudioOutputs, TimerDetectAudioPlug,
                                                DefaultDeviceName);
    // The system bus's sleep notice goes to Recovery, with true on the way down and false on
    // waking.
    sleepSignal_ = new SleepSignal(QDBusConnection::systemBus(), this);
    connect(sleepSignal_, &SleepSignal::PrepareForSleep, this,
            [this](bool sleeping) { Guarded([this, sleeping] { Recovery->PrepareForSleep(sleeping); }); });
    Visualizer = std::make_unique<VisualizerDriver>(*ControlForm, *Menu.Visualizer1, TimerVisualizer,
                                                    Engine->CurrentStream);

    // Both engines share this handler: it records the end of State.CurrentFileName, then calls
    // SiradakiSarkiCal with -1 where other callers pass a list index.
    const auto songEnded = [this] {
        Guarded([this] {
            Counter->IstatistikEkleSarkiBitti(State.CurrentFileName);
            Sequencer->SiradakiSarkiCal(-1);
        });
    };
    connect(Engine.get(), &BassEngine::SongEnded, this, songEnded);
    connect(Mci.get(), &MciEngine::SongEnded, this, songEnded);
    connect(Library.get(), &MusicLibrary::ScanFinished, this, [this](const QString& droppedFile) {
        Guarded([this, droppedFile] { ScanFinished(droppedFile); });
    });
    connect(ControlForm, &TControlForm::TrackBar1Change, this,
            [this](int position) { Guarded([this, position] { Transport1->TrackBar1Change(position); }); });
    connect(ControlForm, &TControlForm::FileDropped, this,
            [this](const QString& path) { Guarded([this, &path] { Library->DropItem(path); }); });
    // Toggle gets the current caption, the current file and the favorites path, and its result
    // becomes the button's new caption.
    connect(ControlForm, &TControlForm::ButtonFavClick, this, [this] {
        SetFavoritesCaption(FavoritesStore.Toggle(FavoritesCaption(), State.CurrentFile,
                                                  DataFolder + QStringLiteral("favorites.txt")));
    });
    EnableCommands();
}

// An empty text means no file was dropped: TimerPlay then starts play from the event loop;
// otherwise the dropped file's index is played.
void TAppForm::ScanFinished(const QString& droppedFile) {
    if (droppedFile.isEmpty())
        ArmTimerPlay();
    else
        Sequencer->SiradakiSarkiCal(Sequencer->IndexOf(droppedFile));
}

void TAppForm::OpenListWindow(const QString& title) {
    const std::optional<TListForm::View> view = TListForm::ViewTitled(title);
    // A title that names no view opens nothing.
    if (!view)
        return;
    ListWindowLinks links;
    links.state = &State;
    links.favorites = &FavoritesStore;
    // Before start-up found the data folder there is no favorites file to name.
    if (!DataFolder.isEmpty())
        links.favoritesFile = DataFolder + QStringLiteral("favorites.txt");
    links.dialogs = environment_.dialogs;
    links.shell = environment_.shell;
    // The song choice is there once start-up has come so far.
    links.play = [this](qint64 index) {
        // List windows need nothing, so they can open before the sequencer exists; the check is
        // made on each choice.
        if (Sequencer)
            Sequencer->SiradakiSarkiCal(index);
    };
    TListForm::Open(*view, links, this);
}

void TAppForm::ShowException(const std::exception& error) {
    const auto* gipError = dynamic_cast<const GipError*>(&error);
    // A GipError gives its own message; any other exception's what() is read as local 8-bit text.
    const QString text = gipError ? gipError->message() : QString::fromLocal8Bit(error.what());
    environment_.dialogs->MessageBox(text, QString(), Dialogs::Icon::Error);
}

void TAppForm::Fatal(const QString& text) {
    environment_.dialogs->MessageBox(text, QStringLiteral("Error"), Dialogs::Icon::Error);
    // The box is shown first, then the process is ended through the environment.
    environment_.endProcess();
}

void TAppForm::FormCreate() {
    // Version data names the program and its data folder.
    const VersionBlock version = ReadVersionBlock(environment_.executablePath);
    TEXEVersionData versionData;
    ReadVersionData(version, versionData);
    CompanyName = versionData.CompanyName;
    ProductName = versionData.ProductName;
    VersionText = VersionTextOf(version);
    AppTitle = CompanyName + QStringLiteral(" - ") + ProductName;
    setWindowTitle(AppTitle);
    // Made right after version data, so update checks work even when a later stage fails.
    Updates = std::make_unique<UpdateCheck>(CheckerIdentity{CompanyName, ProductName, AppTitle, VersionText},
                                            *Menu.UpdateNotifications1, *environment_.dialogs,
                                            *environment_.shell, this);

    const QString executableFolder = QFileInfo(environment_.executablePath).absolutePath();
    DataFolder = ChooseDataFolder(executableFolder, environment_.userDataBase, CompanyName, ProductName);

    const QString statsFile = DataFolder + QStringLiteral("stats.db");
    // The empty.db template is copied only when stats.db is missing; if no template is found or
    // the copy fails, Open below still runs on the path.
    if (!QFileInfo::exists(statsFile)) {
        const QString emptyDb = LocateDataFile(executableFolder, QStringLiteral("empty.db"));
        if (!emptyDb.isEmpty() && QFile::copy(emptyDb, statsFile))
            QFile::setPermissions(statsFile,
                                  QFile::permissions(statsFile) | QFile::WriteOwner | QFile::ReadOwner);
    }
    // Open returns text only on failure; start-up then goes on without statistics unless exit was
    // chosen.
    if (const auto failure = SQLConnection1.Open(statsFile)) {
        environment_.dialogs->MessageBox(QStringLiteral("Exception raised with message") + *failure,
                                         QString(), Dialogs::Icon::None);
        // "Exit" chosen while the box was open: nothing more is to be started.
        if (exitRequested_)
            return;
    }

    // With SettingsFile set, the Settings commands turn on in the next call.
    SettingsFile = std::make_unique<IniFile>(DataFolder + QStringLiteral("settings.ini"));
    EnableCommands();

    const QString favoritesFile = DataFolder + QStringLiteral("favorites.txt");
    // Loaded only when the file exists.
    if (QFileInfo::exists(favoritesFile)) {
        try {
            FavoritesStore.Load(favoritesFile);
        } catch (const GipError&) {
            // An unreadable favorites file leaves the list empty.
        }
    }

    // Read before the audio library starts and later handed to Recovery.
    DefaultDeviceName = GetFirstWaveOutDeviceName();

    // The high word of BASS_GetVersion holds the major and minor version; on a mismatch nothing
    // past here starts, so the Player commands stay off.
    if ((BASS_GetVersion() >> 16) != BASSVERSION) {
        Fatal(QStringLiteral("An incorrect version of BASS.DLL was loaded!"));
        return;
    }
    // Floating-point DSP is set before BASS_Init.
    BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
    // Device -1 is the default output, at the engine's OutputRate, with this window's id as its
    // window.
    if (!BASS_Init(-1, BassEngine::OutputRate, 0, reinterpret_cast<void*>(winId()), nullptr)) {
        Fatal(QStringLiteral("Can't initialize device!"));
        return;
    }
    audioStarted_ = true;

    // The MCI engine: commands return at once and each play's notice comes to NotifyProc.
    mp = new MciDevice(this);
    mp->setObjectName(QStringLiteral("mp"));
    Mci = std::make_unique<MciEngine>(State, *mp);

    // The control window gets the menu's actions, so its buttons and the menu share their state
    // and needs.
    ControlForm = new TControlForm({Menu.Play1, Menu.Pause1, Menu.Stop1, Menu.Rewind1, Menu.FastForward1,
                                    Menu.Next1, Menu.Previous1, Menu.SelectSource1, Menu.Stereo1, Menu.Left1,
                                    Menu.Right1, Menu.PopupMenu1, environment_.trayHostAvailable},
                                   this);
    ControlForm->ShowAtWorkAreaCorner();

    // CreatePlayer needs ControlForm, and CreateMediaInterface needs ControlForm and Transport1.
    CreatePlayer();
    CreateMediaInterface();

    // The three menu states are restored before the first scan starts, so the scan sees them.
    if (SettingsFile->ReadString(SettingsKeys::Section, SettingsKeys::Engine, QString()) ==
        QLatin1String("MPlayer"))
        Menu.MPlayer1->setChecked(true);
    else
        Menu.Bass1->setChecked(true);
    // The default is "OFF", so a missing key checks OFF1; any other stored text checks ON1.
    if (SettingsFile->ReadString(SettingsKeys::Section, SettingsKeys::PlayNotifications,
                                 QStringLiteral("OFF")) == QLatin1String("OFF"))
        Menu.OFF1->setChecked(true);
    else
        Menu.ON1->setChecked(true);
    // Only an exact "OFF" unchecks shuffle; a missing key leaves the menu's mark as built.
    if (SettingsFile->ReadString(SettingsKeys::Section, SettingsKeys::Shuffle, QString()) ==
        QLatin1String("OFF"))
        Menu.Shuffle1->setChecked(false);

    const QString source =
        SettingsFile->ReadString(SettingsKeys::Section, SettingsKeys::SourceDirectory, QString());
    created_ = true;
    const QStringList items = ItemsToOpen();
    // Stored folder and no items: scan it. No folder and no items: ask for one. Items given: only
    // the drop below runs.
    if (!source.isEmpty()) {
        State.SourceDirectory = source;
        SetSourceHint(source);
        State.BrowseFolder = source;
        if (items.isEmpty())
            Library->StartScan();
    } else if (items.isEmpty()) {
        Library->SelectSource1Click();
    }
    // Items named on the command line are dropped on the control window: the drop's scan makes
    // the scan of the stored folder needless.
    ControlForm->DropItems(items);
}

QStringList TAppForm::ItemsToOpen() const {
    QStringList items;
    for (const QString& item : environment_.openItems) {
        // LastWriteTime serves as the test that the path exists; each missing item gets its own
        // warning and the rest keep their order.
        if (LastWriteTime(item))
            items.append(item);
        else
            environment_.dialogs->MessageBox(
                QStringLiteral("Cannot open \"%1\": there is no such file or folder.")
                    .arg(ReadableFileName(item)),
                QStringLiteral("Warning"), Dialogs::Icon::Warning);
    }
    return items;
}

QDBusConnection TAppForm::SessionBus() const {
    return environment_.sessionBus ? *environment_.sessionBus : QDBusConnection::sessionBus();
}

void TAppForm::CreateMediaInterface() {
    const QDBusConnection bus = SessionBus();
    // Without a connected session bus there is no media interface and Mpris stays null.
    if (!bus.isConnected())
        return;
    MprisService::Links links;
    links.state = &State;
    links.menu = &Menu;
    links.volumeBar = ControlForm->TrackBar2;
    links.positionBar = ControlForm->TrackBar1;
    links.transport = Transport1.get();
    links.raise = [this] { Guarded([this] { TrayIcon1Click(); }); };
    links.seek = [this](qint64 position) {
        Guarded([this, position] { Transport1->SetPositionUs(position); });
    };
    MprisService::Identity identity;
    identity.name = ProductName;
    identity.desktopEntry = QStringLiteral(GIP_DESKTOP_ID);
    // GIP_MIME_TYPES is split at each ';' into the list of types.
    identity.mimeTypes = QStringLiteral(GIP_MIME_TYPES).split(QLatin1Char(';'));
    Mpris = new MprisService(links, identity, bus, this);
}

bool TAppForm::ShuffleChecked() const {
    return Menu.Shuffle1->isChecked();
}
bool TAppForm::NotificationsOn() const {
    return Menu.ON1->isChecked();
}
bool TAppForm::BassSelected() const {
    return Menu.Bass1->isChecked();
}
bool TAppForm::MciSelected() const {
    return Menu.MPlayer1->isChecked();
}

// Flanger, and any value outside the enumeration, reach the final return.
bool TAppForm::EffectMarked(Effect effect) const {
    switch (effect) {
    case Effect::Rotate:
        return Menu.Rotate1->isChecked();
    case Effect::Echo:
        return Menu.Echo1->isChecked();
    case Effect::Flanger:
        break;
    }
    return Menu.Flanger1->isChecked();
}

// Keeps exactly one engine item checked.
void TAppForm::MarkEngine(bool mci) {
    Menu.MPlayer1->setChecked(mci);
    Menu.Bass1->setChecked(!mci);
}

// Texts from the core keep file names' bytes; here they reach people, so they are shown readably.
void TAppForm::SetBalloonText(const QString& text) {
    TrayIcon1->SetBalloonHint(ReadableFileName(text));
}
void TAppForm::ShowBalloon() {
    TrayIcon1->ShowBalloonHint();
}
void TAppForm::SetTrayHint(const QString& hint) {
    TrayIcon1->SetHint(ReadableFileName(hint));
}
QString TAppForm::FavoritesCaption() const {
    return ControlForm->ButtonFav->text();
}
void TAppForm::SetFavoritesCaption(const QString& caption) {
    ControlForm->ButtonFav->setText(caption);
}
QString TAppForm::ControlCaption() const {
    return ControlForm->windowTitle();
}
void TAppForm::SetControlCaption(const QString& caption) {
    ControlForm->setWindowTitle(ReadableFileName(caption));
}
void TAppForm::SetSourceHint(const QString& folder) {
    ControlForm->ButtonSel->setToolTip(ReadableFileName(folder));
}
void TAppForm::ResetPositionBar(int maximum) {
    ControlForm->SetTrackBarSilently(0, maximum, 0);
}

// For example with a range of 0 to 100, 150 becomes 100 and -5 becomes 0; the range itself is
// kept.
void TAppForm::SetPositionBar(int position) {
    const QSlider* bar = ControlForm->TrackBar1;
    ControlForm->SetTrackBarSilently(bar->minimum(), bar->maximum(),
                                     std::clamp(position, bar->minimum(), bar->maximum()));
}

void TAppForm::ArmTimerPlay() {
    TimerPlay.start();
}

void TAppForm::TrayIcon1Click() {
    if (!ControlForm)
        return;
    // Pending events are handled before the window is shown and raised.
    QApplication::processEvents();
    // Without a notification area its close box sent it down to the task bar.
    ControlForm->setWindowState(ControlForm->windowState() & ~Qt::WindowMinimized);
    ControlForm->show();
    ControlForm->raise();
    ControlForm->activateWindow();
}

// ON1 and OFF1 act as a pair; the text written is the one start-up compares with "OFF".
void TAppForm::ON1Click() {
    Menu.ON1->setChecked(true);
    Menu.OFF1->setChecked(false);
    SettingsFile->WriteString(SettingsKeys::Section, SettingsKeys::PlayNotifications, QStringLiteral("ON"));
}

void TAppForm::OFF1Click() {
    Menu.ON1->setChecked(false);
    Menu.OFF1->setChecked(true);
    SettingsFile->WriteString(SettingsKeys::Section, SettingsKeys::PlayNotifications, QStringLiteral("OFF"));
}

void TAppForm::Shuffle1Click() {
    // The menu has already flipped the check mark; the setting follows it.
    SettingsFile->WriteString(SettingsKeys::Section, SettingsKeys::Shuffle,
                              Menu.Shuffle1->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void TAppForm::Statistics1Click() {
    // A song chosen in the statistics window is played by its list index.
    auto* form = new TFormStatistics(SQLConnection1, *environment_.dialogs, State.MusicList, this);
    connect(form, &TFormStatistics::SongChosen, this,
            [this](qint64 index) { Guarded([this, index] { Sequencer->SiradakiSarkiCal(index); }); });
    form->show();
}

bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
    // When installed on the application object, a Quit event goes through Exit1Click and is
    // consumed here.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        Exit1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TAppForm::Exit1Click() {
    // FormCreate reads this flag after its first message box to stop start-up; with no loop
    // running only the flag is set.
    exitRequested_ = true;
    // Ends every loop that runs now, a modal dialog's too. quit() would do nothing before the
    // application's own loop runs, which is when start-up shows its dialogs.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}
