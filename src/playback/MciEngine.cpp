#include "MciEngine.h"

#include "PlayerState.h"

MciEngine::MciEngine(PlayerState& state, MciDevice& device, QObject* parent)
    : QObject(parent), mp(device), state_(state) {
    connect(&mp, &MciDevice::Notify, this, &MciEngine::NotifyProc);
}

qint64 MciEngine::Load(bool CalmayaBasla) {
    mp.FileName = state_.CurrentFile;
    mp.Open();
    mp.SetEndPos(mp.Length());
    mp.SetPosition(0);
    const qint64 length = mp.Length();
    if (CalmayaBasla)
        mp.Play();
    return length;
}

void MciEngine::NotifyProc(MciNotify result) {
    // Interrupted plays, and completions short of the end, are not the end of the song.
    if (result != MciNotify::Successful)
        return;
    if (mp.Position() < mp.EndPos())
        return;
    Q_EMIT SongEnded();
}
