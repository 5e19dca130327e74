#include "MusicLibrary.h"

#include "FileSearcher.h"
#include "MusicScan.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/Dialogs.h"
#include "playback/PlayerShell.h"
#include "playback/PlayerState.h"

#include <QFileInfo>

namespace {
const QString SettingsSection = QStringLiteral("Settings");

bool onlyBlanks(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; });
}
} // namespace

MusicLibrary::MusicLibrary(PlayerState& state, IniFile& settings, Dialogs& dialogs, PlayerShell& shell, QObject* parent)
    : QObject(parent), state_(state), settings_(settings), dialogs_(dialogs), shell_(shell) {}

void MusicLibrary::SelectSource1Click() {
    const auto chosen = dialogs_.ChooseFolder(QStringLiteral("Select folder:"), state_.BrowseFolder);
    if (!chosen || chosen->isEmpty())
        return;
    state_.BrowseFolder = *chosen;
    AddMyFolder(*chosen);
}

void MusicLibrary::AddMyFolder(const QString& dir) {
    if (onlyBlanks(dir))
        return;
    state_.BrowseFolder = WithoutTrailingSlash(dir);
    state_.SourceDirectory = state_.BrowseFolder;
    settings_.WriteString(SettingsSection, QStringLiteral("SourceDirectory"), state_.SourceDirectory);
    shell_.SetSourceHint(state_.SourceDirectory);
    state_.DroppedFile.clear();
    StartScan();
}

void MusicLibrary::DropItem(const QString& path) {
    const QFileInfo item(path);
    const QString folder = item.isDir() ? path : path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    state_.BrowseFolder = WithoutTrailingSlash(folder);
    state_.SourceDirectory = state_.BrowseFolder;
    settings_.WriteString(SettingsSection, QStringLiteral("SourceDirectory"), state_.SourceDirectory);
    state_.DroppedFile = path;
    StartScan();
}

void MusicLibrary::StartScan() {
    if (shell_.NotificationsOn()) {
        shell_.SetBalloonText(QStringLiteral("Searching music files... (") + state_.SourceDirectory + QLatin1Char(')'));
        shell_.ShowBalloon();
    }
    auto* searcher = new TFileSearcher(state_.SourceDirectory, state_.DroppedFile, ++generation_);
    connect(searcher, &TFileSearcher::Found, this, &MusicLibrary::Take, Qt::QueuedConnection);
    ++running_;
    searcher->start();
}

void MusicLibrary::Take(quint64 generation, const QStringList& musicList, const QString& droppedFile) {
    --running_;
    if (generation != generation_)
        return; // a newer scan has started since
    state_.MusicList = musicList;
    Q_EMIT ScanFinished(droppedFile);
}
