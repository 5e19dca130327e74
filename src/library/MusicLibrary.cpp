#include "MusicLibrary.h"

#include "playback/SettingsKeys.h"

#include "MusicScan.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileNames.h"
#include "platform/shell/Dialogs.h"
#include "playback/PlayerShell.h"
#include "playback/PlayerState.h"

#include <sys/stat.h>

namespace {
bool onlyBlanks(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; });
}

// Asked of the name's own bytes: Qt's file calls would look for a name that is not UTF-8 under
// a name with U+FFFD in it.
bool isFolder(const QString& path) {
    struct stat info {};
    return stat(FileNameToBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

QString DroppedItemFolder(const QString& path, bool isFolder) {
    // A file's folder is what stands before its name, "/" included, like the folder itself.
    return WithoutTrailingSlash(isFolder ? path : path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
}

MusicLibrary::MusicLibrary(PlayerState& state, IniFile& settings, Dialogs& dialogs, PlayerShell& shell,
                           QObject* parent)
    : QObject(parent), state_(state), settings_(settings), dialogs_(dialogs), shell_(shell),
      walk_(WalkMusicFolder) {}

// Scans still running stop early; their lists are not wanted any more. All are told to stop
// before the first is waited for.
MusicLibrary::~MusicLibrary() {
    for (const auto& searcher : searchers_)
        searcher->Cancel();
    searchers_.clear();
}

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
    state_.BrowseFolder = DroppedItemFolder(path, isFolder(path));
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
    // An older scan's list would be dropped anyway: its walk need not go on.
    for (const auto& searcher : searchers_)
        searcher->Cancel();
    searchers_.push_back(std::make_unique<TFileSearcher>(
        state_.SourceDirectory, state_.DroppedFile, ++generation_, walk_,
        [this](TFileSearcher::Result&& result) {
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
        if (result.generation != generation_ || !result.complete)
            continue; // a newer scan has started since, or this one was cancelled
        state_.MusicList = std::move(result.musicList);
        Q_EMIT ScanFinished(result.droppedFile);
    }
}
