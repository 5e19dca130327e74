#include "MusicLibrary.h"

#include "playback/SettingsKeys.h"

#include "MusicScan.h"
#include "platform/ini/IniFile.h"
#include "platform/shell/Dialogs.h"
#include "playback/PlayerShell.h"
#include "playback/PlayerState.h"

#include <QFileInfo>

namespace {
bool onlyBlanks(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; });
}
} // namespace

MusicLibrary::MusicLibrary(PlayerState& state, IniFile& settings, Dialogs& dialogs, PlayerShell& shell,
                           QObject* parent)
    : QObject(parent), state_(state), settings_(settings), dialogs_(dialogs), shell_(shell) {}

// Scans still running stop early; their lists are not wanted any more.
MusicLibrary::~MusicLibrary() = default;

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
    settings_.WriteString(SettingsKeys::Section, SettingsKeys::SourceDirectory, state_.SourceDirectory);
    shell_.SetSourceHint(state_.SourceDirectory);
    state_.DroppedFile.clear();
    StartScan();
}

void MusicLibrary::DropItem(const QString& path) {
    const QFileInfo item(path);
    const QString folder =
        item.isDir() ? path : path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    state_.BrowseFolder = WithoutTrailingSlash(folder);
    state_.SourceDirectory = state_.BrowseFolder;
    settings_.WriteString(SettingsKeys::Section, SettingsKeys::SourceDirectory, state_.SourceDirectory);
    state_.DroppedFile = path;
    StartScan();
}

void MusicLibrary::StartScan() {
    if (shell_.NotificationsOn()) {
        shell_.SetBalloonText(QStringLiteral("Searching music files... (") + state_.SourceDirectory +
                              QLatin1Char(')'));
        shell_.ShowBalloon();
    }
    searchers_.push_back(std::make_unique<TFileSearcher>(
        state_.SourceDirectory, state_.DroppedFile, ++generation_, [this](TFileSearcher::Result&& result) {
            {
                std::lock_guard lock(resultsMutex_);
                results_.push_back(std::move(result));
            }
            QMetaObject::invokeMethod(this, "TakeResults", Qt::QueuedConnection);
        }));
}

void MusicLibrary::TakeResults() {
    std::vector<TFileSearcher::Result> results;
    {
        std::lock_guard lock(resultsMutex_);
        results.swap(results_);
    }
    for (TFileSearcher::Result& result : results) {
        // A scan that delivered has nothing left to do: its thread is ending.
        std::erase_if(searchers_, [&result](const auto& searcher) {
            return searcher->Generation() == result.generation;
        });
        if (result.generation != generation_)
            continue; // a newer scan has started since
        state_.MusicList = std::move(result.musicList);
        Q_EMIT ScanFinished(result.droppedFile);
    }
}
