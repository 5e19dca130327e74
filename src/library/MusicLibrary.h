#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "FileSearcher.h"

class Dialogs;
class IniFile;
class PlayerShell;
struct PlayerState;

// The source folder: choosing it, storing it, and scanning it. Each scan walks on its own
// thread; the newest scan wins: starting one cancels those still running, and the result of
// an older one that ends later is dropped. Scans still running when the library goes are
// cancelled and waited for first.
// Thread: the GUI thread.
class MusicLibrary : public QObject {
    Q_OBJECT
public:
    MusicLibrary(PlayerState& state, IniFile& settings, Dialogs& dialogs, PlayerShell& shell,
                 QObject* parent = nullptr);
    ~MusicLibrary() override;

    // "Select Directory...": the folder dialog, then AddMyFolder with the chosen folder.
    void SelectSource1Click();
    // Adopts a folder as the source, stores it and scans it.
    void AddMyFolder(const QString& dir);
    // A file or folder dropped on the control window: its folder becomes the source, and the
    // item itself is played first when the scan ends.
    void DropItem(const QString& path);
    // Scans SourceDirectory (start-up and the commands above).
    void StartScan();

    // Whether a scan, the newest or a cancelled one, has not yet handed over its end.
    bool Scanning() const { return !searchers_.empty(); }
    // The walk each scan makes: WalkMusicFolder unless a test stands in for it.
    void SetWalk(TFileSearcher::Walk walk) { walk_ = std::move(walk); }

Q_SIGNALS:
    // A scan's list is now MusicList. droppedFile is the item that started it, or empty.
    void ScanFinished(const QString& droppedFile);

private Q_SLOTS:
    void TakeResults();

private:
    PlayerState& state_;
    IniFile& settings_;
    Dialogs& dialogs_;
    PlayerShell& shell_;
    quint64 generation_ = 0;
    TFileSearcher::Walk walk_;
    std::mutex resultsMutex_;
    std::vector<TFileSearcher::Result>
        results_; // guarded by resultsMutex_: lists on their way from the scans
    // Their threads use resultsMutex_ and results_ until joined: the destructor joins them in
    // its body, before any member goes.
    std::vector<std::unique_ptr<TFileSearcher>> searchers_;
};

// The folder a dropped item makes the source: the item itself when it is a folder, else the
// folder that holds it with its "/", and then without one trailing "/" ("/" stays).
QString DroppedItemFolder(const QString& path, bool isFolder);
