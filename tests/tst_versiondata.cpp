/*
 * Checks how version data is read, both from the test's own executable and from a VersionBlock
 * built by hand. The first listed translation picks which string table fills TEXEVersionData.
 * VersionTextOf shortens the file version to major.minor. Input that cannot be read raises
 * GipError.
 */
#include "app/VersionData.h"
#include "platform/os/GipError.h"

#include <QCoreApplication>
#include <QTest>

class TestVersionData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownExecutableCarriesTheProjectVersion() {
        TEXEVersionData data;
        ReadVersionData(QCoreApplication::applicationFilePath(), data);
        QCOMPARE(data.CompanyName, QStringLiteral("QUENVIK"));
        QCOMPARE(data.ProductName, QStringLiteral("Gip Music Player"));
        QCOMPARE(data.FileDescription, QStringLiteral("Gip Music Player"));
        QCOMPARE(data.InternalName, QStringLiteral("Gip Music Player"));
        QCOMPARE(data.FileVersion, QStringLiteral("4.4.0.0"));
        QCOMPARE(data.ProductVersion, QStringLiteral("4.4.0.0"));
        QVERIFY(data.SpecialBuild.isEmpty());
        QCOMPARE(VersionTextOf(ReadVersionBlock(QCoreApplication::applicationFilePath())),
                 QStringLiteral("4.4"));
    }

    // Each table key is the translation's language and code page as lowercase hex, so {0x0407,
    // 0x04B0} names "040704b0". Only the first translation's table is read: CompanyName is
    // "Firma", not "Company", and names the table lacks stay empty.
    void firstTranslationNamesTheTable() {
        VersionBlock block;
        block.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
        block.stringTables[QStringLiteral("040704b0")] = {
            {QStringLiteral("CompanyName"), QStringLiteral("Firma")},
            {QStringLiteral("Comments"), QStringLiteral("Hallo")}};
        block.stringTables[QStringLiteral("040904e4")] = {
            {QStringLiteral("CompanyName"), QStringLiteral("Company")}};
        TEXEVersionData data;
        ReadVersionData(block, data);
        QCOMPARE(data.CompanyName, QStringLiteral("Firma"));
        QCOMPARE(data.Comments, QStringLiteral("Hallo"));
        QVERIFY(data.PrivateBuild.isEmpty());
        QVERIFY(data.SpecialBuild.isEmpty());
    }

    // The high 16 bits of ms are the major part and the low 16 bits the minor, so 0x000A000C gives
    // "10.12"; the third part in fileVersionLS (3) is left out.
    void versionText_data() {
        QTest::addColumn<uint>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("4.4.0.0") << uint(0x00040004) << QStringLiteral("4.4");
        QTest::newRow("10.12.3.0") << uint(0x000A000C) << QStringLiteral("10.12");
    }
    void versionText() {
        QFETCH(uint, ms);
        QFETCH(QString, text);
        VersionBlock block;
        block.fileVersionMS = ms;
        block.fileVersionLS = 0x00030000;
        QCOMPARE(VersionTextOf(block), text);
    }

    // A path with no file and a default-built VersionBlock both throw rather than leave data half
    // filled.
    void unreadableVersionDataRaises() {
        TEXEVersionData data;
        QVERIFY_THROWS_EXCEPTION(GipError, ReadVersionData(QStringLiteral("/no/such/program"), data));
        QVERIFY_THROWS_EXCEPTION(GipError, ReadVersionData(VersionBlock{}, data));
    }
};

QTEST_GUILESS_MAIN(TestVersionData)
#include "tst_versiondata.moc"
