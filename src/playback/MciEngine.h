#pragma once

#include "platform/mci/MciDevice.h"

#include <QObject>

struct PlayerState;

// The second sound engine: the current file played by the media-control device `mp`, which
// has no effects. Its load raises when the device cannot open the file, so the song choice
// moves on and the menu commands show the error. Thread: the GUI thread.
class MciEngine : public QObject {
    Q_OBJECT
public:
    MciEngine(PlayerState& state, MciDevice& mp, QObject* parent = nullptr);

    // Opens CurrentFile from its beginning, with the end of the file as the end position,
    // and plays it when CalmayaBasla is true. Returns the length: the song's SongLength.
    qint64 Load(bool CalmayaBasla);

    // Every notice of the device: a play that completed at or past the end position is the
    // end of the song.
    void NotifyProc(MciNotify result);

    MciDevice& mp;

Q_SIGNALS:
    // The song played to its end.
    void SongEnded();

private:
    PlayerState& state_;
};
