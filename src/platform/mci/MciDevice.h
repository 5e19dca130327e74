#pragma once

#include "platform/audio/Bass.h"
#include "platform/audio/SyncRelay.h"

#include <QObject>
#include <QString>

// How a play ended, as its completion notice tells it.
enum class MciNotify {
    Successful, // it played to its end
    Superseded, // a new play replaced it
    Aborted,    // pause, stop, seek or close interrupted it
    Failure,    // it could not start
};

// A media-control device of our own: one file at a time, opened by its type, played through
// the audio library's output (so the output volume and routing act on it) on a stream that
// takes no DSP and gives no visualizer data. Positions and lengths are milliseconds.
//
// Commands return at once. Each play ends in exactly one notice, delivered later on this
// object's thread through Notify: successful when it reached the end of the file, otherwise
// superseded or aborted by the command that interrupted it, or failure. Every command but
// Open, Close and reading the position raises "No MCI device open" when no file is open.
// Thread: the thread the device lives on (the GUI thread), which also runs its notices.
class MciDevice : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotOpen, Stopped, Playing, Paused };

    explicit MciDevice(QObject* parent = nullptr);
    ~MciDevice() override;

    // The file the next Open opens.
    QString FileName;

    // Closes the open file, then opens FileName by its type, stopped at its beginning. Raises
    // an MCI error text when no device plays that type or the file cannot be opened; no file
    // is open then.
    void Open();
    // Does nothing when no file is open.
    void Close();
    bool IsOpen() const { return stream_ != 0; }
    Mode GetMode() const { return mode_; }

    // Plays from the position to the end of the file; from the end it completes at once.
    void Play();
    // Pauses a play; resumes a paused one (a new play); otherwise does nothing.
    void Pause();
    // Stops where it is.
    void Stop();

    // The position; 0 when no file is open.
    int Position() const;
    // Seeks, within 0 to the length; the device stands stopped there.
    void SetPosition(int milliseconds);
    // 0 when the file does not tell its length.
    int Length() const;
    // Kept for the caller's end-of-file test (a play always runs to the end of the file).
    int EndPos() const { return endPos_; }
    void SetEndPos(int milliseconds);

    // The result of the notice delivered last.
    MciNotify NotifyValue() const { return notifyValue_; }

Q_SIGNALS:
    void Notify(MciNotify result);

private:
    void RequireOpen() const;
    // Catches up with a play that the library has already finished while its notice is on
    // the way, so no command acts on a file that is no longer playing.
    void Settle();
    void StartPlay();
    // Ends the pending play's notice with this result, if a play is pending.
    void EndPlay(MciNotify result);
    void Post(MciNotify result);
    void Deliver(MciNotify result, quint64 opening);
    void PlayEnded(HSYNC sync, DWORD channel);
    void StopStream();

    SyncRelay relay_;
    HSTREAM stream_ = 0;
    DWORD rate_ = 0;
    DWORD channels_ = 0;
    qint64 lengthFrames_ = -1;
    Mode mode_ = Mode::NotOpen;
    HSYNC playSync_ = 0;  // the END sync of the pending play, 0 when no play is pending
    bool atEnd_ = false;  // the last play reached the end and nothing has moved since
    quint64 opening_ = 0; // counts the files opened, so a completion of a closed one is dropped
    int endPos_ = 0;
    MciNotify notifyValue_ = MciNotify::Successful;
};
