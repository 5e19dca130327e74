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
// thread; the newest scan wins, and the result of an older one that ends later is dropped.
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

    bool Scanning() const { return !searchers_.empty(); }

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
    std::vector<std::unique_ptr<TFileSearcher>> searchers_;
    std::mutex resultsMutex_;
    std::vector<TFileSearcher::Result>
        results_; // guarded by resultsMutex_: lists on their way from the scans
};
