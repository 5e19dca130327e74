#pragma once

#include "AudioTestKit.h"
#include "FakeDialogs.h"
#include "FakeShell.h"
#include "platform/ini/IniFile.h"
#include "platform/mci/MciDevice.h"
#include "playback/BassEngine.h"
#include "playback/MciEngine.h"
#include "playback/PlayerState.h"
#include "playback/SongSequencer.h"
#include "playback/Transport.h"
#include "stats/PlayCounter.h"
#include "stats/StatsStore.h"

#include <QTemporaryDir>

// The playing core on the manual audio output, with fakes for the windows around it and a
// fresh data folder (settings.ini and a stats.db made from the empty template).
struct PlayerRig {
    QTemporaryDir data;
    ManualAudio audio;
    PlayerState state;
    FakeShell shell;
    FakeDialogs dialogs;
    QStringList favorites;
    IniFile settings{data.filePath(QStringLiteral("settings.ini"))};
    StatsStore stats;
    PlayCounter counter{stats, dialogs};
    MciDevice mp;
    MciEngine mci{state, mp};
    BassEngine engine{state, shell, settings, dialogs, mci};
    SongSequencer sequencer{
        state, shell, settings, engine, counter, favorites, QStringLiteral("Gip Music Player")};
    Transport transport{state, shell, engine, mp, sequencer};

    PlayerRig();

    int LastPlayed() const;
    // START and FINISH of a file name's row, or (-1, -1) when it has none.
    QPair<int, int> Counts(const QString& fileName) const;
    // Paths that need not exist: the BASS engine stays silent on them.
    static QStringList Names(int count);
};
