// The update check against a local stand-in of the maker's server: the request, the start
// count in the update key, the reply's rules, the notice, and what the GUI thread does with
// the results (the menu item, the popup), down to the real main window's timer and menu.
#include "app/AppForm.h"
#include "app/QtDialogs.h"
#include "online/NewVer.h"
#include "online/SystemIdentity.h"
#include "online/UpdateCheck.h"
#include "support/FakeDialogs.h"
#include "support/MakerServer.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"

#include <QAction>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Passed both to QSettings here and to the CheckerIdentity below, so Stored and Store reach the
// same key the check writes.
const QString Company = QStringLiteral("QUENVIK");
const QString Product = QStringLiteral("Gip Music Player");

// "(none)" marks an absent value, so a test can tell a missing entry from an empty one.
QString Stored(QLatin1String name) {
    QSettings key(Company, Product);
    key.beginGroup(UpdateKey::Group);
    return key.value(name, QStringLiteral("(none)")).toString();
}

// Run before a Check is built, this sets up what an earlier run would have left in the key.
void Store(QLatin1String name, const QString& value) {
    QSettings key(Company, Product);
    key.beginGroup(UpdateKey::Group);
    key.setValue(name, value);
}

// One run's update check, driven by a fast TimerChecker, with the menu item as the menu
// builds it: checked and disabled.
struct Check {
    FakeDialogs dialogs;
    RecordingShell shell;
    QWidget window;
    QAction item{QStringLiteral("Update Notifications")};
    QTimer timer;
    // Declared last so it is destroyed first, while the item, dialogs, shell and window it was
    // given still exist.
    std::unique_ptr<UpdateCheck> check;

    // Version 4.4 is the one the replies below treat as "no newer version". The timer's ticks
    // drive TimerCheckerTimer, which is handed the timer so it can stop it once results are acted
    // on; WAIT_FOR waits up to 30 s for that.
    explicit Check(const QString& version = QStringLiteral("4.4")) {
        item.setCheckable(true);
        item.setChecked(true);
        item.setEnabled(false);
        // appname is built as "Company - Product", as the request test expects: "appname=QUENVIK -
        // Gip Music Player".
        check = std::make_unique<UpdateCheck>(
            CheckerIdentity{Company, Product, Company + QStringLiteral(" - ") + Product, version}, item,
            dialogs, shell, &window);
        QObject::connect(&item, &QAction::triggered, [this] { check->UpdateNotifications1Click(); });
        QObject::connect(&timer, &QTimer::timeout, [this] { check->TimerCheckerTimer(timer); });
        timer.start(10);
    }
    // Any popup is made a child of window, so findChild returns null when no update was announced.
    TNewVer* Popup() const { return window.findChild<TNewVer*>(); }
};

// The timer stops once the results have been acted on.
#define WAIT_FOR(check) QTRY_VERIFY_WITH_TIMEOUT(!(check).timer.isActive(), 30000)

QByteArray Reply(const char* version, const char* url, const char* result, const char* notice = nullptr) {
    QByteArray reply =
        QByteArray("<version>") + version + "</version>\r\n<url>" + url + "</url>\r\n\r\n" + result;
    if (notice)
        reply += QByteArray("\r\n\r\n") + notice;
    return reply + "\r\n";
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config_;

private Q_SLOTS:
    // Each test starts with no update key.
    void init() {
        // Replacing the old temporary directory deletes it, so every test points the user-scope
        // settings at an empty folder.
        config_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_->path());
    }

    // Three runs of 4.4, then one of 4.5, against one server. The count is the request's last
    // field: it climbs 1, 2, 3 while the installed version stays the same and starts again at 1
    // when it changes, with InstalledVersion rewritten.
    void theRequestCountsStartsOfThisVersion() {
        MakerServer server;
        server.SetReply(Reply("4.4", "https://example.org/gip.exe", "<result>1</result>"));
        for (const char* version : {"4.4", "4.4", "4.4", "4.5"}) {
            Check check(QString::fromLatin1(version));
            WAIT_FOR(check);
        }
        const QList<MakerServer::Request> requests = server.Requests();
        // Each run sent exactly one request.
        QCOMPARE(requests.size(), 4);
        QStringList counts;
        for (const MakerServer::Request& request : requests) {
            QCOMPARE(request.path, QByteArray("/php/check2.php"));
            counts.append(MakerServer::Fields(request.body).last());
        }
        QCOMPARE(counts, (QStringList{"howmany=1", "howmany=2", "howmany=3", "howmany=1"}));
        QCOMPARE(Stored(UpdateKey::HowMany), QStringLiteral("1"));
        QCOMPARE(Stored(UpdateKey::InstalledVersion), QStringLiteral("4.5"));

        // The fields come in a fixed order: cmd, appname, version, os, local, guid and howmany.
        const QStringList fields = MakerServer::Fields(requests.first().body);
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields.mid(0, 3),
                 (QStringList{"cmd=check", "appname=QUENVIK - Gip Music Player", "version=4.4"}));
        // The os field must end like " (Version 10.0, Build 0, 64-bit Edition)": two version
        // numbers, a build of 0 and the bitness.
        QVERIFY2(QRegularExpression(
                     QStringLiteral(R"(^os=\S.* \(Version \d+\.\d+, Build 0, (64|32)-bit Edition\)$)"))
                     .match(fields[3])
                     .hasMatch(),
                 qPrintable(fields[3]));
        // LocaleName() and MachineGuid() with no argument give the values the request must carry.
        QCOMPARE(fields[4], QStringLiteral("local=") + LocaleName());
        QCOMPARE(fields[5], QStringLiteral("guid=") + MachineGuid());
    }

    // A count that is not a number starts again at 1.
    void anUnreadableCountStartsAgain() {
        MakerServer server;
        Store(UpdateKey::InstalledVersion, QStringLiteral("4.4"));
        Store(UpdateKey::HowMany, QStringLiteral("many"));
        Check check;
        WAIT_FOR(check);
        // value() returns an empty default if no request or field arrived, so the comparison fails
        // instead of reading out of range.
        QCOMPARE(MakerServer::Fields(server.Requests().value(0).body).value(6), QStringLiteral("howmany=1"));
        QCOMPARE(Stored(UpdateKey::HowMany), QStringLiteral("1"));
    }

    // valid means the reply was accepted: item enabled and version and URL stored. announced means
    // the popup appeared and the date was stored. A version other than 4.4 is announced even when
    // older or of three parts. One that is not a number, or is missing, is not announced. Result 0
    // or 1 is valid; 2, a trailing blank, under four lines, or a page of another shape is not.
    // LF-only and CR-only line ends are read like CRLF.
    void repliesAreReadByTheirRules_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("announced");
        const char* url = "https://example.org/gip.exe";
        QTest::newRow("same version") << Reply("4.4", url, "<result>1</result>") << true << false;
        QTest::newRow("an older version") << Reply("4.3", url, "<result>1</result>") << true << true;
        QTest::newRow("three parts") << Reply("4.5.1", url, "<result>0</result>") << true << true;
        QTest::newRow("not a number") << Reply("4.5 beta", url, "<result>1</result>") << true << false;
        QTest::newRow("no version") << Reply("", url, "<result>1</result>") << true << false;
        QTest::newRow("result 2") << Reply("4.5", url, "<result>2</result>") << false << false;
        QTest::newRow("result with a trailing blank")
            << Reply("4.5", url, "<result>1</result> ") << false << false;
        QTest::newRow("fewer than four lines")
            << QByteArray("<version>4.5</version>\r\n<url>u</url>\r\n<result>1</result>\r\n") << false
            << false;
        QTest::newRow("lone LF line ends")
            << QByteArray(
                   "<version>4.5</version>\n<url>https://example.org/gip.exe</url>\n\n<result>1</result>")
            << true << true;
        QTest::newRow("lone CR line ends")
            << QByteArray(
                   "<version>4.5</version>\r<url>https://example.org/gip.exe</url>\r\r<result>1</result>")
            << true << true;
        QTest::newRow("an error page") << QByteArray("<html><body>Not Found</body></html>") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
    }
    void repliesAreReadByTheirRules() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QFETCH(bool, announced);
        MakerServer server;
        server.SetReply(reply);
        Check check;
        WAIT_FOR(check);
        // Takes the text between "<version>" (9 characters) and "</version>";
        // "<version>4.5.1</version>" gives "4.5.1". Only valid rows use it, and each of those
        // starts with the tag.
        const QString version = QString::fromUtf8(reply.mid(9, reply.indexOf("</version>") - 9));

        QCOMPARE(check.check->Results().ValidReply, valid);
        QCOMPARE(check.item.isEnabled(), valid);
        QVERIFY(check.item.isChecked());
        // Only a valid reply writes CurrentVersion and CurrentURL; otherwise both stay absent.
        QCOMPARE(Stored(UpdateKey::CurrentVersion), valid ? version : QStringLiteral("(none)"));
        QCOMPARE(Stored(UpdateKey::CurrentURL),
                 valid ? QStringLiteral("aHR0cHM6Ly9leGFtcGxlLm9yZy9naXAuZXhl") : QStringLiteral("(none)"));
        QCOMPARE(check.check->Results().UpdateFound, announced);
        // The date is today's in the system locale's short format, written only when an update is
        // announced.
        QCOMPARE(Stored(UpdateKey::LastUpdateInform),
                 announced ? QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)
                           : QStringLiteral("(none)"));
        TNewVer* popup = check.Popup();
        QCOMPARE(popup != nullptr, announced);
        if (popup)
            QCOMPARE(popup->Label2->text(), QStringLiteral("Click to download Gip Music Player ") + version);
        // No row carries a notice, so no message box may appear.
        QVERIFY(check.dialogs.messages.isEmpty());
    }

    void noServerMeansNothingIsUsed() {
        // The host is read while a server exists and set again after it is gone, so the check is
        // sent to a port with no listener.
        QByteArray nobody; // a port nobody listens on any more
        {
            MakerServer gone;
            nobody = qgetenv("GIP_SERVER_HOST");
        }
        qputenv("GIP_SERVER_HOST", nobody);
        Check check;
        WAIT_FOR(check);
        qunsetenv("GIP_SERVER_HOST");
        QVERIFY(!check.check->Results().ValidReply);
        QVERIFY(!check.item.isEnabled());
        QVERIFY(!check.Popup());
        QVERIFY(check.dialogs.messages.isEmpty());
        // Even with no reply, the start count has been written as 1, while CurrentVersion stays
        // absent.
        QCOMPARE(Stored(UpdateKey::HowMany), QStringLiteral("1"));
        QCOMPARE(Stored(UpdateKey::CurrentVersion), QStringLiteral("(none)"));
    }

    // The notice is shown as it came, and the results are acted on only once it is closed.
    void aNoticeIsShownBeforeTheResultsAreUsed() {
        // whileOpen runs while the fake notice box is open. It waits 200 ms so the timer ticks,
        // and records whether the timer is still running, the item disabled, no popup present and
        // no date stored. It shows the results are held back until the notice closes.
        MakerServer server;
        server.SetReply(
            Reply("4.5", "u", "<result>1</result>", "<important> Please update now. </important>"));
        Check check;
        bool waited = false;
        check.dialogs.whileOpen = [&check, &waited](const QString&) {
            QTest::qWait(200); // TimerChecker ticks meanwhile
            waited = check.timer.isActive() && !check.item.isEnabled() && !check.Popup() &&
                     Stored(UpdateKey::LastUpdateInform) == QLatin1String("(none)");
        };
        WAIT_FOR(check);
        QVERIFY(waited);
        QCOMPARE(check.dialogs.messages.size(), 1);
        // The text keeps its leading and trailing blanks; the caption is IMPORTANT and the icon a
        // warning.
        QCOMPARE(check.dialogs.messages.first().text, QStringLiteral(" Please update now. "));
        QCOMPARE(check.dialogs.messages.first().caption, QStringLiteral("IMPORTANT"));
        QCOMPARE(check.dialogs.messages.first().icon, Dialogs::Icon::Warning);
        QVERIFY(check.item.isEnabled());
        QVERIFY(check.Popup());
    }

    // A notice of a megabyte is cut to what a box can show.
    void aHugeNoticeIsCut() {
        MakerServer server;
        const QByteArray huge = "<important>" + QByteArray(1000000, 'x') + "</important>";
        server.SetReply(Reply("4.4", "u", "<result>1</result>", huge.constData()));
        Check check;
        WAIT_FOR(check);
        QCOMPARE(check.dialogs.messages.size(), 1);
        const QString shown = check.dialogs.messages.first().text;
        // 2000 of the million 'x' characters are kept, followed by the ellipsis U+2026, for 2001
        // characters.
        QCOMPARE(shown.size(), 2001);
        QVERIFY(shown.startsWith(QStringLiteral("xxxx")));
        QCOMPARE(shown.back(), QChar(0x2026));
    }

    // What the server says is shown as text: markup and links stay letters.
    void aNoticeShowsMarkupAsText() {
        // Both the box and its inner label named qt_msgbox_label must be plain text, since the
        // label is what displays it.
        const std::unique_ptr<QMessageBox> box(
            NewMessageBox(Dialogs::Icon::Warning, QStringLiteral("IMPORTANT"),
                          QStringLiteral("Read <a href=\"file:///etc/passwd\">this</a> <b>now</b>")));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Read <a href=\"file:///etc/passwd\">this</a> <b>now</b>"));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void noticesThatSayNothingAreNotShown_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("blanks only") << Reply("4.4", "u", "<result>1</result>", "<important>   </important>");
        QTest::newRow("empty") << Reply("4.4", "u", "<result>1</result>", "<important></important>");
        QTest::newRow("on line 5") << Reply("4.4", "u", "<result>1</result>\r\n<important>x</important>");
        QTest::newRow("no line 6") << Reply("4.4", "u", "<result>1</result>");
        QTest::newRow("in an invalid reply")
            << Reply("4.4", "u", "<result>3</result>", "<important>x</important>");
    }
    void noticesThatSayNothingAreNotShown() {
        QFETCH(QByteArray, reply);
        MakerServer server;
        server.SetReply(reply);
        Check check;
        WAIT_FOR(check);
        QVERIFY(check.dialogs.messages.isEmpty());
    }

    // ShowUpdate as the last run's menu item left it; anything but a number counts as 1.
    void showUpdateDecidesTheAnnouncement_data() {
        // Only 1, or a value that is not a number (read as 1), announces. The item is left
        // unchecked only for 0; 2 keeps it checked but announces nothing.
        QTest::addColumn<QString>("showUpdate"); // "" for none
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("itemChecked");
        QTest::newRow("none") << "" << true << true;
        QTest::newRow("1") << "1" << true << true;
        QTest::newRow("0") << "0" << false << false;
        QTest::newRow("2") << "2" << false << true;
        QTest::newRow("not a number") << "yes" << true << true;
    }
    void showUpdateDecidesTheAnnouncement() {
        QFETCH(QString, showUpdate);
        QFETCH(bool, announced);
        QFETCH(bool, itemChecked);
        if (!showUpdate.isEmpty())
            Store(UpdateKey::ShowUpdate, showUpdate);
        MakerServer server;
        server.SetReply(Reply("4.5", "u", "<result>1</result>"));
        Check check;
        WAIT_FOR(check);
        // The version is stored whether or not it is announced.
        QCOMPARE(Stored(UpdateKey::CurrentVersion), QStringLiteral("4.5"));
        QCOMPARE(check.check->Results().UpdateFound, announced);
        QCOMPARE(check.Popup() != nullptr, announced);
        QVERIFY(check.item.isEnabled());
        QCOMPARE(check.item.isChecked(), itemChecked);
    }

    // The item writes its choice for the next start; this run's results stay.
    void theItemWritesItsChoice() {
        MakerServer server;
        server.SetReply(Reply("4.4", "u", "<result>1</result>"));
        Check check;
        WAIT_FOR(check);
        // The checkable item toggles on each trigger, writing "0" and then "1".
        // Results().ShowUpdate keeps the value read at start.
        check.item.trigger();
        QVERIFY(!check.item.isChecked());
        QCOMPARE(Stored(UpdateKey::ShowUpdate), QStringLiteral("0"));
        check.item.trigger();
        QVERIFY(check.item.isChecked());
        QCOMPARE(Stored(UpdateKey::ShowUpdate), QStringLiteral("1"));
        QCOMPARE(check.check->Results().ShowUpdate, 1);
    }

    // Ending the program while the server has not answered yet does not wait out the timeouts.
    void endingDuringTheExchangeIsQuick() {
        MakerServer server;
        // Hold keeps the server from answering. Once the request has arrived, destroying the Check
        // must take under 10 s.
        server.Hold(true);
        auto check = std::make_unique<Check>();
        QTRY_COMPARE_WITH_TIMEOUT(server.Arrived(), 1, 15000);
        QElapsedTimer clock;
        clock.start();
        check.reset();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // The real main window: TimerChecker starts the check a second after start-up, and the
    // item becomes usable only once a valid reply is in; its choice is written.
    void theMainWindowEnablesTheItemAfterAValidReply() {
        MakerServer server;
        server.SetReply(Reply("4.4", "u", "<result>1</result>"));
        // The reply is held, so the window's first ticks find no answer yet.
        server.Hold(true);
        QTemporaryDir program;
        QTemporaryDir userData;
        InstallProgramCopy(program.path());
        FakeDialogs dialogs;
        RecordingShell shell;
        StartupEnvironment environment =
            TestStartupEnvironment(program.path(), userData.path(), dialogs, &shell);
        TAppForm app(environment);
        QAction* item = app.Menu.UpdateNotifications1;

        QTRY_COMPARE_WITH_TIMEOUT(server.Arrived(), 1, 15000);
        // More than a second passes, so TimerChecker ticks at least once. That tick alone must
        // neither enable the item nor stop the timer.
        QTest::qWait(1200); // a tick of TimerChecker while the reply is awaited
        QVERIFY(!item->isEnabled());
        QVERIFY(app.TimerChecker.isActive());
        // Releasing the reply lets it through. The item then becomes enabled and checked, and the
        // timer stops.
        server.Hold(false);
        QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 15000);
        QVERIFY(!app.TimerChecker.isActive());
        QVERIFY(item->isChecked());

        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(Stored(UpdateKey::ShowUpdate), QStringLiteral("0"));
    }

    // 32 hex digits in either case, with or without a trailing newline, give an identity. A
    // shorter or non-hex id, an empty file or no file gives an empty string.
    void machineGuidIsTheProgramsOwn_data() {
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a machine id") << QByteArray("0123456789abcdef0123456789abcdef\n") << true;
        QTest::newRow("upper case") << QByteArray("0123456789ABCDEF0123456789ABCDEF") << true;
        QTest::newRow("too short") << QByteArray("0123456789abcdef\n") << false;
        QTest::newRow("not hex") << QByteArray("0123456789abcdef0123456789abcdeg\n") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("no file") << QByteArray() << false;
    }
    void machineGuidIsTheProgramsOwn() {
        QFETCH(QByteArray, machineId);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("machine-id"));
        // The null row writes nothing, so the file is missing; the empty row writes an empty file.
        if (!machineId.isNull())
            WriteBytes(file, machineId);
        const QString guid = MachineGuid(file);
        if (!valid) {
            QCOMPARE(guid, QString());
            return;
        }
        // The identity has the form of a version-4 UUID: groups of 8-4-4-4-12 hex digits, the
        // third starting with 4 and the fourth with 8, 9, a or b.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        // Nothing of the raw id shows through, and the same id always gives the same identity.
        const QString digits = QString(guid).remove(QLatin1Char('-'));
        const QString raw = QString::fromLatin1(machineId.trimmed().toLower());
        // Compares the first and last 12 digits with the lowercased, trimmed raw id, so the
        // identity is not the raw id merely regrouped.
        QVERIFY(digits.left(12) != raw.left(12) && digits.right(12) != raw.right(12));
        QCOMPARE(MachineGuid(file), guid);
        // Changing only the last digit of the id must change the identity.
        WriteBytes(file, "0123456789abcdef0123456789abcdee\n");
        QVERIFY(MachineGuid(file) != guid);
    }
};

// QTEST_MAIN rather than the GUI-less form, since the tests build widgets, actions and message
// boxes.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
