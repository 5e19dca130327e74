#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <random>

class BassEngine;
class IniFile;
class PlayCounter;
class PlayerShell;
struct PlayerState;

// Decides which song plays next and starts it: the one at a given index, or the automatic
// choice, shuffled without an immediate repeat or in list order. Keeps the play history and
// the error list, remembers the last automatic choice, announces the song and counts its
// start. Thread: the GUI thread.
class SongSequencer {
public:
    SongSequencer(PlayerState& state, PlayerShell& shell, IniFile& settings, BassEngine& engine,
                  PlayCounter& counter, const QStringList& favorites, QString productName);

    // 0 .. n-1 plays that entry of MusicList; anything else makes the automatic choice.
    void SiradakiSarkiCal(qint64 SiraNo);
    // The end of a scan that no drop started: resume at the stored LastPlayed.
    void TimerPlayTimer();

    // The index of the first MusicList entry equal to path, or -1.
    qint64 IndexOf(const QString& path) const;

private:
    // Shuffled, it passes over the files that already failed in this choice.
    qint64 AutomaticChoice(const QSet<QString>& failed);
    void Announce();

    PlayerState& state_;
    PlayerShell& shell_;
    IniFile& settings_;
    BassEngine& engine_;
    PlayCounter& counter_;
    const QStringList& favorites_;
    const QString productName_;
    std::mt19937_64 random_;
};
