#include "PlayerRig.h"

#include <QFile>
#include <sqlite3.h>

PlayerRig::PlayerRig() {
    const QString db = data.filePath(QStringLiteral("stats.db"));
    QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    stats.Open(db);
}

int PlayerRig::LastPlayed() const {
    return settings.ReadInteger(QStringLiteral("Settings"), QStringLiteral("LastPlayed"), -1);
}

QPair<int, int> PlayerRig::Counts(const QString& fileName) const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(stats.Handle(), "select START, FINISH from FILES where FILENAME=?1;", -1, &statement,
                       nullptr);
    const QByteArray name = fileName.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QPair<int, int> counts{-1, -1};
    if (sqlite3_step(statement) == SQLITE_ROW)
        counts = {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)};
    sqlite3_finalize(statement);
    return counts;
}

QStringList PlayerRig::Names(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("/music/song%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}
