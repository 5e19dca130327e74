#include "SongSequencer.h"

#include "playback/SettingsKeys.h"

#include "BassEngine.h"
#include "PlayerShell.h"
#include "PlayerState.h"
#include "platform/ini/IniFile.h"
#include "platform/os/GipError.h"
#include "stats/PlayCounter.h"

#include <QSet>
#include <chrono>

namespace {
const QChar CR(13);
constexpr QChar FullWidthAmpersand(0xFF06);
} // namespace

SongSequencer::SongSequencer(PlayerState& state, PlayerShell& shell, IniFile& settings, BassEngine& engine,
                             PlayCounter& counter, const QStringList& favorites, QString productName)
    : state_(state), shell_(shell), settings_(settings), engine_(engine), counter_(counter),
      favorites_(favorites), productName_(std::move(productName)),
      random_(std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

qint64 SongSequencer::IndexOf(const QString& path) const {
    return state_.MusicList.indexOf(path);
}

void SongSequencer::TimerPlayTimer() {
    SiradakiSarkiCal(settings_.ReadInteger(SettingsKeys::Section, SettingsKeys::LastPlayed, -1));
}

qint64 SongSequencer::AutomaticChoice(const QSet<QString>& failed) {
    const qint64 n = state_.MusicList.size();
    if (!shell_.ShuffleChecked())
        return (state_.SongIndex + 1) % n;
    std::uniform_int_distribution<qint64> draw(0, n - 1);
    qint64 i = draw(random_);
    if (!state_.PlayHistoryList.isEmpty() && n > 1) {
        // Never the song just chosen; any other may come again at once. A file that failed in
        // this choice is not drawn again: each load costs writes on the GUI thread, and a list
        // that fails whole would otherwise be loaded about n ln n times before the choice stops.
        // Read with at(): the list windows share these lists, and a non-const read would copy them.
        while (state_.MusicList.at(i) == state_.PlayHistoryList.constLast() || failed.contains(state_.MusicList.at(i)))
            i = draw(random_);
    }
    return i;
}

void SongSequencer::Announce() {
    if (shell_.NotificationsOn()) {
        shell_.SetBalloonText(QStringLiteral("Playing file:") + CR + state_.CurrentFileName);
        shell_.ShowBalloon();
    } else {
        shell_.SetBalloonText(QString());
    }
    QString hint = state_.CurrentFile;
    hint.replace(QLatin1Char('&'), FullWidthAmpersand);
    shell_.SetTrayHint(hint + QStringLiteral(" - ") + productName_);
    shell_.SetFavoritesCaption(favorites_.contains(state_.CurrentFile)
                                   ? QStringLiteral("Remove from &Favorites")
                                   : QStringLiteral("Add to &Favorites"));
    if (shell_.ControlCaption() != state_.CurrentFileName)
        shell_.SetControlCaption(state_.CurrentFileName);
}

void SongSequencer::SiradakiSarkiCal(qint64 SiraNo) {
    // A song that cannot be loaded is followed by another automatic choice; once every file
    // of the list has failed since this call began (a success ends the call), the choice
    // stops instead of going round for ever. Shuffled draws repeat files, so it is the
    // distinct files that count, not the failures.
    QSet<QString> failed;
    QSet<QString> distinct; // the list's files, gathered at the first failure
    while (true) {
        const qint64 n = state_.MusicList.size();
        if (n == 0) {
            shell_.SetBalloonText(state_.SourceDirectory.isEmpty()
                                      ? QStringLiteral("No files to play!") + CR +
                                            QStringLiteral("Please select source.")
                                      : QStringLiteral("No files to play on ") + state_.SourceDirectory +
                                            QLatin1Char('!') + CR + QStringLiteral("Please change source."));
            shell_.ShowBalloon();
            return;
        }
        if (SiraNo >= n)
            SiraNo = -1;
        if (SiraNo >= 0) {
            state_.SongIndex = SiraNo;
        } else {
            state_.SongIndex = AutomaticChoice(failed);
            settings_.WriteInteger(SettingsKeys::Section, SettingsKeys::LastPlayed, int(state_.SongIndex));
        }

        state_.CurrentFile = state_.MusicList.at(state_.SongIndex);
        state_.PlayHistoryList.append(state_.CurrentFile);
        state_.CurrentFileName = FileNameOf(state_.CurrentFile);
        Announce();
        counter_.IstatistikEkleSarkiBasladi(state_.CurrentFileName);

        try {
            engine_.GoreveBasla(true);
            state_.StoppedByUser = false;
            return;
        } catch (const GipError&) {
            state_.ErrorList.append(state_.CurrentFile);
        }
        if (distinct.isEmpty())
            distinct = QSet<QString>(state_.MusicList.cbegin(), state_.MusicList.cend());
        failed.insert(state_.CurrentFile);
        if (failed.size() >= distinct.size()) {
            shell_.SetBalloonText(QStringLiteral("None of the files on ") + state_.SourceDirectory +
                                  QStringLiteral(" could be played!") + CR +
                                  QStringLiteral("Please change source."));
            shell_.ShowBalloon();
            return;
        }
        SiraNo = -1;
    }
}
