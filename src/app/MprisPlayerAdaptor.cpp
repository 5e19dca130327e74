#include "MprisPlayerAdaptor.h"

#include "app/MainMenu.h"
#include "platform/os/FileNames.h"
#include "playback/PlayerState.h"
#include "playback/Transport.h"

#include <QDBusError>
#include <QSlider>
#include <cmath>
#include <limits>

namespace {
const QDBusObjectPath NoTrack(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service, const MprisService::Links& links)
    : QDBusAbstractAdaptor(service), service_(service), links_(links) {
    // The song's place jumps under the user's hand too, and the desktop hears of it as of a seek.
    // Connected after the menu's own handlers, so the jump has been made when these run.
    for (QAction* jump :
         {links_.menu->Rewind1, links_.menu->FastForward1, links_.menu->Bass1, links_.menu->MPlayer1})
        connect(jump, &QAction::triggered, this, &MprisPlayerAdaptor::AfterSeek);
    // The bar's own moves are made with its signals blocked: what arrives here is the user's.
    connect(links_.positionBar, &QSlider::valueChanged, this, &MprisPlayerAdaptor::AfterSeek);
}

QDBusObjectPath MprisPlayerAdaptor::TrackId() const {
    if (links_.state->CurrentFile.isEmpty())
        return NoTrack;
    // Every choice of a song adds one entry to the history: its count numbers the songs.
    return QDBusObjectPath(
        QStringLiteral("/com/quenvik/GipMusicPlayer/Track/%1").arg(links_.state->PlayHistoryList.size()));
}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    switch (links_.transport->PlaybackStatus()) {
    case Transport::Status::Playing:
        return QStringLiteral("Playing");
    case Transport::Status::Paused:
        return QStringLiteral("Paused");
    case Transport::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

void MprisPlayerAdaptor::SetRate(double rate) {
    if (rate == 0.0)
        Pause();
}

bool MprisPlayerAdaptor::Shuffle() const {
    return links_.menu->Shuffle1->isChecked();
}

void MprisPlayerAdaptor::SetShuffle(bool on) {
    if (CanControl() && on != Shuffle())
        Run(links_.menu->Shuffle1);
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
    QVariantMap metadata{{QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId())}};
    const PlayerState& state = *links_.state;
    if (state.CurrentFile.isEmpty())
        return metadata;
    metadata.insert(QStringLiteral("xesam:url"), FileUrlOf(state.CurrentFile).toString(QUrl::FullyEncoded));
    metadata.insert(QStringLiteral("xesam:title"), ReadableFileName(state.CurrentFileName));
    if (const qint64 length = links_.transport->LengthUs(); length > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(length));
    return metadata;
}

double MprisPlayerAdaptor::Volume() const {
    return double(links_.volumeBar->value()) / links_.volumeBar->maximum();
}

void MprisPlayerAdaptor::SetVolume(double volume) {
    if (!CanControl() || std::isnan(volume))
        return;
    const int top = links_.volumeBar->maximum();
    // The bar writes the output's volume as when the user moves it.
    links_.volumeBar->setValue(int(std::lround(std::clamp(volume, 0.0, 1.0) * top)));
    service_->Refresh();
}

qlonglong MprisPlayerAdaptor::Position() const {
    return links_.transport->PositionUs();
}

bool MprisPlayerAdaptor::CanControl() const {
    return !links_.state->MusicList.isEmpty();
}

void MprisPlayerAdaptor::Run(QAction* entry) {
    entry->trigger();
    service_->Refresh();
}

void MprisPlayerAdaptor::AfterSeek() {
    service_->Refresh();
    Q_EMIT Seeked(Position());
}

void MprisPlayerAdaptor::Next() {
    if (CanControl())
        Run(links_.menu->Next1);
}

void MprisPlayerAdaptor::Previous() {
    if (CanControl())
        Run(links_.menu->Previous1);
}

// The menu's Pause with MPlayer resumes a paused song; here a pause only ever pauses.
void MprisPlayerAdaptor::Pause() {
    if (CanControl() && links_.transport->PlaybackStatus() != Transport::Status::Paused)
        Run(links_.menu->Pause1);
}

void MprisPlayerAdaptor::PlayPause() {
    if (links_.transport->PlaybackStatus() == Transport::Status::Playing)
        Pause();
    else
        Play();
}

void MprisPlayerAdaptor::Stop() {
    if (CanControl())
        Run(links_.menu->Stop1);
}

void MprisPlayerAdaptor::Play() {
    if (CanControl() && links_.transport->PlaybackStatus() != Transport::Status::Playing)
        Run(links_.menu->Play1);
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (!CanControl())
        return;
    const qint64 length = links_.transport->LengthUs();
    const qint64 position = links_.transport->PositionUs();
    // Compared before adding: any 64-bit offset may come over the bus.
    if (length > 0 && offset >= length - position) {
        Run(links_.menu->Next1);
        return;
    }
    qint64 target = 0;
    if (offset > std::numeric_limits<qint64>::max() - position)
        target = std::numeric_limits<qint64>::max();
    else if (offset > -position)
        target = position + offset;
    links_.seek(target);
    AfterSeek();
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    if (!CanControl() || trackId != TrackId() || position < 0 || position > links_.transport->LengthUs())
        return;
    links_.seek(position);
    AfterSeek();
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    service_->Refuse(QDBusError::errorString(QDBusError::NotSupported),
                     QStringLiteral("Gip Music Player plays the folder it is given and has no playlist to "
                                    "open %1 into; give it the folder instead (Select Directory...).")
                         .arg(uri));
}
