/*
 * Checks how ChooseDataFolder picks where data lives: the executable's folder with a trailing
 * slash when a probe file can be written there and none is left over, otherwise a per-user folder
 * built from the base and the two names, created if absent. Each case uses fresh temporary
 * folders, so no case depends on another.
 */
#include "platform/os/DataFolder.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestDataFolder : public QObject {
    Q_OBJECT

private:
    // Fixes the two folder names, so each case passes only the executable and base folders.
    QString choose(const QString& exe, const QString& base) {
        return ChooseDataFolder(exe, base, QStringLiteral("QUENVIK"), QStringLiteral("Gip Music Player"));
    }

private Q_SLOTS:
    void writableFolderIsPortable() {
        QTemporaryDir exe, base;
        QCOMPARE(choose(exe.path(), base.path()), exe.path() + QLatin1Char('/'));
        // After a successful check the probe file must be gone, and the per-user folder never
        // made.
        QVERIFY(!QFile::exists(exe.filePath(QStringLiteral("chk.tmp"))));
        QVERIFY(!QDir(base.filePath(QStringLiteral("QUENVIK"))).exists());
    }

    void leftoverProbeMeansPerUserFolder() {
        QTemporaryDir exe, base;
        // A probe left from an earlier run counts as not writable, and it must survive untouched.
        WriteBytes(exe.filePath(QStringLiteral("chk.tmp")), "left over");
        const QString expected = base.path() + QStringLiteral("/QUENVIK/Gip Music Player/");
        QCOMPARE(choose(exe.path(), base.path()), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(ReadBytes(exe.filePath(QStringLiteral("chk.tmp"))), QByteArray("left over"));
        // Created on the first start, found on the second.
        QCOMPARE(choose(exe.path(), base.path()), expected);
    }

    void freshAccountGetsItsDataFolder() {
        QTemporaryDir home, exe;
        WriteBytes(exe.filePath(QStringLiteral("chk.tmp")), "");
        // This base folder does not exist yet, so the choice must create it and every folder under
        // it.
        const QString base = home.filePath(QStringLiteral(".local/share"));
        const QString expected = base + QStringLiteral("/QUENVIK/Gip Music Player/");
        QCOMPARE(choose(exe.path(), base), expected);
        QVERIFY(QFileInfo(expected).isDir());
    }

    void missingFolderMeansPerUserFolder() {
        QTemporaryDir base;
        QCOMPARE(choose(QStringLiteral("/no/such/folder"), base.path()),
                 base.path() + QStringLiteral("/QUENVIK/Gip Music Player/"));
    }

    void readOnlyFolderMeansPerUserFolder() {
        // For such a user the folder would stay writable, so the fallback could not be shown.
        if (PermissionsAreIgnored())
            QSKIP("permission bits do not stop this user");
        QTemporaryDir exe, base;
        QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(choose(exe.path(), base.path()), base.path() + QStringLiteral("/QUENVIK/Gip Music Player/"));
        // Restores write permission so QTemporaryDir can delete the folder.
        QFile::setPermissions(exe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
