/*
 * Plays one file at a time through a library stream, as a device with the modes not open, stopped,
 * playing and paused, and with notifications that arrive later. StartPlay sets a one-time END sync
 * whose call reaches PlayEnded on the owner's thread through the relay. Settle catches a stream
 * that has already stopped before the next command. Every command that ends a play still pending
 * posts Aborted or Superseded through EndPlay. Notifications go out queued and carry the opening_
 * count, so a Successful from a file closed since is dropped.
 */
#include "MciDevice.h"

#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <string>

namespace {

// The file types a device opens, by the extension of the file's name.
bool HasDeviceType(const QString& path) {
    static const QStringList types{QStringLiteral("mp3"),  QStringLiteral("mp2"),  QStringLiteral("mp1"),
                                   QStringLiteral("ogg"),  QStringLiteral("aiff"), QStringLiteral("wav"),
                                   QStringLiteral("flac"), QStringLiteral("wma"),  QStringLiteral("webm")};
    return types.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

int Milliseconds(qint64 frames, DWORD rate) {
    // Frames become whole milliseconds, truncated and capped at INT_MAX: 44100 frames at 44100 Hz
    // give 1000. Open refuses a rate of zero.
    return int(std::min<qint64>(frames * 1000 / rate, INT_MAX));
}

} // namespace

MciDevice::MciDevice(QObject* parent) : QObject(parent) {
    connect(&relay_, &SyncRelay::Ended, this, &MciDevice::PlayEnded);
}

MciDevice::~MciDevice() {
    // No sync may call into the relay once it is gone.
    Close();
}

void MciDevice::RequireOpen() const {
    if (!IsOpen())
        throw GipError(QStringLiteral("No MCI device open"));
}

void MciDevice::Open() {
    Close();
    const QString shown = ReadableFileName(FileName);
    if (!HasDeviceType(FileName))
        throw GipError(
            QStringLiteral("Cannot play \"%1\": MCI has no device for files of this type.").arg(shown));
    const std::u16string wide = FileName.toStdU16String();
    const HSTREAM stream = GipAudio_StreamCreatePlain(wide.c_str(), BASS_UNICODE);
    BASS_CHANNELINFO info{};
    if (!stream && BASS_ErrorGetCode() == BASS_ERROR_INIT)
        throw GipError(QStringLiteral("Cannot open \"%1\": the sound output is not open.").arg(shown));
    if (!stream || !BASS_ChannelGetInfo(stream, &info) || info.freq == 0 || info.chans == 0) {
        BASS_StreamFree(stream);
        throw GipError(
            QStringLiteral(
                "Cannot open \"%1\": the file is missing, unreadable or in a format the MCI device "
                "does not play.")
                .arg(shown));
    }
    stream_ = stream;
    rate_ = info.freq;
    channels_ = info.chans;
    const QWORD bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // The length in bytes is read as 2 bytes per sample per channel: 176400 stereo bytes give
    // 44100 frames. An unknown length is kept as -1.
    lengthFrames_ = bytes == QWORD(-1) ? -1 : qint64(bytes / (QWORD(channels_) * 2));
    mode_ = Mode::Stopped;
    atEnd_ = false;
    // Bumping the count makes every Successful posted before this open stale.
    ++opening_;
}

void MciDevice::Close() {
    if (!IsOpen())
        return;
    // The pending play is ended while the stream still exists, so its sync is removed before the
    // stream is freed.
    EndPlay(MciNotify::Aborted);
    BASS_StreamFree(stream_);
    stream_ = 0;
    mode_ = Mode::NotOpen;
    atEnd_ = false;
    ++opening_;
}

void MciDevice::Play() {
    RequireOpen();
    // A play that has already finished posts Successful before the new play supersedes nothing.
    Settle();
    EndPlay(MciNotify::Superseded);
    StartPlay();
}

void MciDevice::Pause() {
    RequireOpen();
    Settle();
    if (mode_ == Mode::Playing) {
        BASS_ChannelPause(stream_);
        mode_ = Mode::Paused;
        EndPlay(MciNotify::Aborted);
    } else if (mode_ == Mode::Paused) {
        StartPlay();
    }
}

void MciDevice::Stop() {
    RequireOpen();
    Settle();
    EndPlay(MciNotify::Aborted);
    StopStream();
}

int MciDevice::Position() const {
    if (!IsOpen())
        return 0;
    const int length = lengthFrames_ < 0 ? INT_MAX : Milliseconds(lengthFrames_, rate_);
    if (atEnd_ && lengthFrames_ >= 0)
        return length;
    const QWORD bytes = BASS_ChannelGetPosition(stream_, BASS_POS_BYTE);
    if (bytes == QWORD(-1))
        return 0; // the library was freed under the device
    // The decoder may give a little more than the file's declared length.
    return std::min(Milliseconds(qint64(bytes / (QWORD(channels_) * 2)), rate_), length);
}

void MciDevice::SetPosition(int milliseconds) {
    RequireOpen();
    Settle();
    EndPlay(MciNotify::Aborted);
    StopStream();
    atEnd_ = false;
    // Rounded up, so the position reads back as the one asked for.
    qint64 frame = (qint64(std::max(milliseconds, 0)) * rate_ + 999) / 1000;
    if (lengthFrames_ >= 0)
        frame = std::min(frame, lengthFrames_);
    BASS_ChannelSetPosition(stream_, QWORD(frame) * channels_ * 2, BASS_POS_BYTE);
}

int MciDevice::Length() const {
    RequireOpen();
    return lengthFrames_ < 0 ? 0 : Milliseconds(lengthFrames_, rate_);
}

void MciDevice::SetEndPos(int milliseconds) {
    RequireOpen();
    endPos_ = milliseconds;
}

void MciDevice::Settle() {
    if (mode_ != Mode::Playing)
        return;
    const DWORD active = BASS_ChannelIsActive(stream_);
    // The error code is checked as well, so that a failed query, which also reports stopped, is
    // not taken for the end of the file.
    if (active != BASS_ACTIVE_STOPPED || BASS_ErrorGetCode() != BASS_OK)
        return;
    // Removing the sync makes its queued end, if any, fail the match in PlayEnded.
    BASS_ChannelRemoveSync(stream_, playSync_);
    playSync_ = 0;
    mode_ = Mode::Stopped;
    atEnd_ = true;
    Post(MciNotify::Successful);
}

void MciDevice::StartPlay() {
    // A play started at or past the end completes at once with Successful.
    if (atEnd_ || (lengthFrames_ >= 0 && Position() >= Length())) {
        // Nothing is left to play: the play is complete as it starts.
        atEnd_ = true;
        mode_ = Mode::Stopped;
        Post(MciNotify::Successful);
        return;
    }
    playSync_ = BASS_ChannelSetSync(stream_, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, &SyncRelay::Proc, &relay_);
    // On failure, the mode stays as it was and only Failure is posted.
    if (!playSync_ || !BASS_ChannelPlay(stream_, BASS_FALSE)) {
        BASS_ChannelRemoveSync(stream_, playSync_);
        playSync_ = 0;
        Post(MciNotify::Failure);
        return;
    }
    mode_ = Mode::Playing;
}

void MciDevice::StopStream() {
    if (mode_ == Mode::Playing || mode_ == Mode::Paused)
        BASS_ChannelStop(stream_);
    mode_ = Mode::Stopped;
}

void MciDevice::EndPlay(MciNotify result) {
    // Only a pending play has a sync, so each play gets exactly one of Successful, Aborted,
    // Superseded or Failure.
    if (!playSync_)
        return;
    BASS_ChannelRemoveSync(stream_, playSync_);
    playSync_ = 0;
    Post(result);
}

void MciDevice::Post(MciNotify result) {
    // The notification is queued, so Notify never fires inside the command that caused it. It
    // carries the opening count from the time it was posted.
    QMetaObject::invokeMethod(
        this, [this, result, opening = opening_] { Deliver(result, opening); }, Qt::QueuedConnection);
}

void MciDevice::Deliver(MciNotify result, quint64 opening) {
    // A completion told after its file was closed would be read against the next file.
    if (result == MciNotify::Successful && opening != opening_)
        return;
    notifyValue_ = result;
    Q_EMIT Notify(result);
}

void MciDevice::PlayEnded(HSYNC sync, DWORD channel) {
    // An end from an older sync, from another stream or with a zero handle is ignored. The relay
    // already runs this on the owner's thread, so it delivers directly.
    if (sync == 0 || sync != playSync_ || channel != stream_)
        return;
    playSync_ = 0;
    mode_ = Mode::Stopped;
    atEnd_ = true;
    Deliver(MciNotify::Successful, opening_);
}
