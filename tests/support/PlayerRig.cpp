/*
 * Gives the rig a fresh stats database copied from the empty template, and reads back what the
 * player core wrote through the shared settings file and stats handle.
 */
#include "PlayerRig.h"

#include "StatsCounts.h"

#include <QFile>

PlayerRig::PlayerRig() {
    const QString db = data.filePath(QStringLiteral("stats.db"));
    QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), db);
    // The copy may carry the template's permissions, so the owner is given write access before the
    // store opens it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    stats.Open(db);
}

int PlayerRig::LastPlayed() const {
    return settings.ReadInteger(QStringLiteral("Settings"), QStringLiteral("LastPlayed"), -1);
}

QPair<int, int> PlayerRig::Counts(const QString& fileName) const {
    return StatsCounts(stats.Handle(), fileName);
}

QStringList PlayerRig::Names(int count) {
    QStringList names;
    // Numbers are padded to two digits: i = 7 gives "/music/song07.mp3".
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("/music/song%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}
