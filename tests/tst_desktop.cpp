// The desktop's D-Bus services as the player uses them, each answered by a stand-in on a
// session bus of the test's own: notifications for the balloons, the file manager for
// "Go to File Location".
#include "app/QtShell.h"
#include "app/TrayIcon.h"
#include "platform/shell/DesktopNotifications.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString NotificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString FileManagerName = QStringLiteral("org.freedesktop.FileManager1");

// Logs every call as one line: "capabilities", "notify REPLACES SUMMARY|BODY", "close ID";
// the full arguments of each notice are kept too.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString application;
        QString icon;
        QStringList actions;
        QVariantMap hints;
        int timeoutMs;
    };
    QStringList log;
    QList<Notice> notices;
    QStringList capabilities{QStringLiteral("body")};

    void Reset() {
        log.clear();
        notices.clear();
        capabilities = {QStringLiteral("body")};
        lastId_ = 0;
    }

public Q_SLOTS:
    QStringList GetCapabilities() {
        log.append(QStringLiteral("capabilities"));
        return capabilities;
    }
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeoutMs) {
        log.append(QStringLiteral("notify %1 %2|%3").arg(replaces).arg(summary, body));
        notices.append({application, icon, actions, hints, timeoutMs});
        return replaces != 0 ? replaces : ++lastId_;
    }
    void CloseNotification(uint id) { log.append(QStringLiteral("close %1").arg(id)); }

private:
    uint lastId_ = 0;
};

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    bool fails = false;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) {
        shown.append(uris);
        if (fails)
            sendErrorReply(QDBusError::Failed, QStringLiteral("no window could open"));
    }
};

// Takes the URLs the program would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// A service of the test's own on a bus: the stand-in answers there under its well-known name.
bool Serve(QDBusConnection& bus, const QString& name, const QString& path, QObject* service) {
    return bus.registerObject(path, service, QDBusConnection::ExportAllSlots) && bus.registerService(name);
}

// Every request of the notifier has had its answer.
bool Settled(const DesktopNotifications& notifier) {
    return notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty();
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    QDBusConnection server_{QString()};
    FakeNotifications notifications_;
    QDBusConnection client_{QString()};

private Q_SLOTS:
    void init() {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->Error().isEmpty(), qPrintable(bus_->Error()));
        server_ = bus_->Connect();
        client_ = bus_->Connect();
        QVERIFY(server_.isConnected() && client_.isConnected());
        notifications_.Reset();
        QVERIFY(Serve(server_, NotificationsName, QStringLiteral("/org/freedesktop/Notifications"),
                      &notifications_));
    }
    void cleanup() {
        server_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        bus_.reset();
    }

    // Steps: "show TEXT", "close", or "wait" for every answer so far. Requests made while an
    // answer is awaited wait too, the newest replacing an older one; so a notice replaces the
    // one before even when its id had not come back, and a close never goes astray.
    void noticesReplaceOneAnotherAndClose_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("in turn") << QStringList{"show a", "wait", "show b", "wait",
                                                "close",  "wait", "show c", "wait"}
                                 << QStringList{"capabilities", "notify 0 a|", "notify 1 b|", "close 1",
                                                "notify 0 c|"};
        QTest::newRow("before the first answer") << QStringList{"show a", "show b", "show c", "wait"}
                                                 << QStringList{"capabilities", "notify 0 c|"};
        QTest::newRow("the newest waits for the id")
            << QStringList{"show a", "wait", "show b", "show c", "show d", "wait"}
            << QStringList{"capabilities", "notify 0 a|", "notify 1 b|", "notify 1 d|"};
        QTest::newRow("close before the id came back")
            << QStringList{"show a", "wait", "close", "wait", "show b", "close", "wait"}
            << QStringList{"capabilities", "notify 0 a|", "close 1", "notify 0 b|", "close 2"};
        QTest::newRow("close before anything was shown")
            << QStringList{"close", "show a", "close", "wait"} << QStringList{"capabilities"};
    }
    void noticesReplaceOneAnotherAndClose() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, heard);
        DesktopNotifications notifier(QStringLiteral("Gip Music Player"), client_);
        for (const QString& step : steps) {
            if (step == QLatin1String("wait"))
                QTRY_VERIFY(Settled(notifier));
            else if (step == QLatin1String("close"))
                notifier.Close();
            else
                notifier.Show(step.mid(5), 10000);
        }
        QTRY_COMPARE(notifications_.log, heard);
    }

    // The balloon's first line leads the notice, the rest is its body; a body is escaped for
    // a service that reads it as markup. No icon, no actions, 10 seconds.
    void noticeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("notice");
        const QString song = QStringLiteral("Playing file:\rRock & Roll <Live>.mp3");
        QTest::newRow("plain") << song << false << "Playing file:|Rock & Roll <Live>.mp3";
        QTest::newRow("markup") << song << true << "Playing file:|Rock &amp; Roll &lt;Live&gt;.mp3";
        QTest::newRow("one line") << QStringLiteral("Searching music files... (/m & n)") << true
                                  << "Searching music files... (/m & n)|";
        QTest::newRow("three lines") << QStringLiteral(
                                            "No files to play on /m!\rPlease change source.\r\nNow")
                                     << false << "No files to play on /m!|Please change source.\nNow";
    }
    void noticeText() {
        QFETCH(QString, text);
        QFETCH(bool, markup);
        QFETCH(QString, notice);
        if (markup)
            notifications_.capabilities.append(QStringLiteral("body-markup"));
        TrayIcon icon(QIcon(), QStringLiteral("Gip Music Player"), nullptr, client_);
        icon.SetBalloonHint(text);
        icon.ShowBalloonHint();
        QTRY_COMPARE(notifications_.log, (QStringList{"capabilities", "notify 0 " + notice}));
        const FakeNotifications::Notice& shown = notifications_.notices.first();
        QCOMPARE(shown.application, QStringLiteral("Gip Music Player"));
        QVERIFY(shown.icon.isEmpty() && shown.actions.isEmpty() && shown.hints.isEmpty());
        QCOMPARE(shown.timeoutMs, 10000);
    }

    // Tooltip and balloon keep 127 and 255 characters, never half of one.
    void textsAreCut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hint");
        QTest::addColumn<int>("balloon");
        const QString note = QStringLiteral("\U0001F3B5"); // two UTF-16 units
        QTest::newRow("short") << QString(100, QLatin1Char('x')) << 100 << 100;
        QTest::newRow("long") << QString(300, QLatin1Char('x')) << 127 << 255;
        QTest::newRow("a character across the hint's end")
            << QString(126, QLatin1Char('x')) + note << 126 << 128;
        QTest::newRow("a character across the balloon's end")
            << QString(254, QLatin1Char('x')) + note + QStringLiteral("yz") << 127 << 254;
    }
    void textsAreCut() {
        QFETCH(QString, text);
        QFETCH(int, hint);
        QFETCH(int, balloon);
        TrayIcon icon(QIcon(), QStringLiteral("Gip Music Player"), nullptr, client_);
        icon.SetHint(text);
        QCOMPARE(icon.Hint(), text.left(hint));
        icon.SetBalloonHint(text);
        QCOMPARE(icon.BalloonHint(), text.left(balloon));
        icon.ShowBalloonHint();
        QTRY_COMPARE(notifications_.log.size(), 2);
        QCOMPARE(notifications_.log.last(),
                 QStringLiteral("notify 0 ") + text.left(balloon) + QLatin1Char('|'));
    }

    // The empty balloon text takes the notice down; "OFF" followed by a song does just that.
    void emptyBalloonTextClosesTheNotice() {
        TrayIcon icon(QIcon(), QStringLiteral("Gip Music Player"), nullptr, client_);
        icon.SetBalloonHint(QStringLiteral("Playing file:\ra.mp3"));
        icon.ShowBalloonHint();
        QTRY_COMPARE(notifications_.log.size(), 2);
        icon.SetBalloonHint(QString());
        QTRY_COMPARE(notifications_.log,
                     (QStringList{"capabilities", "notify 0 Playing file:|a.mp3", "close 1"}));
        QCOMPARE(icon.BalloonsShown(), 1);
    }

    // Notices go to the desktop where a service runs or the bus can start one; elsewhere the
    // tray icon shows the toolkit's balloon.
    void notificationServiceIsFound_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("available");
        QTest::newRow("running") << "running" << true;
        QTest::newRow("startable") << "startable" << true;
        QTest::newRow("none") << "none" << false;
        QTest::newRow("no bus") << "no bus" << false;
    }
    void notificationServiceIsFound() {
        QFETCH(QString, service);
        QFETCH(bool, available);
        if (service != QLatin1String("running")) {
            cleanup();
            bus_ = std::make_unique<PrivateBus>(
                service == QLatin1String("startable") ? QStringList{NotificationsName} : QStringList{});
            QVERIFY(bus_->Error().isEmpty());
            client_ =
                service == QLatin1String("no bus")
                    ? QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("no bus"))
                    : bus_->Connect();
        }
        DesktopNotifications notifier(QStringLiteral("Gip Music Player"), client_);
        QCOMPARE(notifier.Available(), available);
    }

    // "Go to File Location": the file manager selects the file; where none answers, or it
    // fails, the folder is opened instead.
    void fileManagerShowsTheFile_data() {
        QTest::addColumn<QString>("fileManager");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("folderOpened");
        QTest::newRow("answers") << "answers" << true << false;
        QTest::newRow("fails") << "fails" << true << true;
        QTest::newRow("none") << "none" << false << true;
        QTest::newRow("no bus") << "no bus" << false << true;
    }
    void fileManagerShowsTheFile() {
        QFETCH(QString, fileManager);
        QFETCH(bool, selected);
        QFETCH(bool, folderOpened);
        FakeFileManager files;
        files.fails = fileManager == QLatin1String("fails");
        if (fileManager == QLatin1String("answers") || files.fails)
            QVERIFY(Serve(server_, FileManagerName, QStringLiteral("/org/freedesktop/FileManager1"), &files));
        if (fileManager == QLatin1String("no bus"))
            client_ = QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("no bus"));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

        QtShell shell(client_);
        shell.ShowInFileManager(QStringLiteral("/music/Café del Mar/A & B.mp3"));
        const QList<QUrl> folder{QUrl::fromLocalFile(QStringLiteral("/music/Café del Mar"))};
        if (folderOpened)
            QTRY_COMPARE(catcher.opened, folder);
        if (selected) {
            QTRY_COMPARE(files.shown.size(), 1);
            QCOMPARE(files.shown.first(),
                     QStringList{QStringLiteral("file:///music/Caf%C3%A9%20del%20Mar/A%20&%20B.mp3")});
        }
        QTest::qWait(100);
        QCOMPARE(catcher.opened.size(), folderOpened ? 1 : 0);
        server_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // Pages and documents go to the desktop as they are; the clipboard holds the text.
    void pagesDocumentsAndClipboard() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const auto unset = qScopeGuard([] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        });
        QtShell shell(client_);
        const QUrl search = QUrl::fromEncoded("https://www.google.com/search?q=Caf%C3%A9+(It's)+lyrics");
        QVERIFY(shell.OpenUrl(search));
        QVERIFY(shell.OpenDocument(QStringLiteral("/data/Gip Music Player/settings.ini")));
        QCOMPARE(catcher.opened,
                 (QList<QUrl>{search,
                              QUrl::fromLocalFile(QStringLiteral("/data/Gip Music Player/settings.ini"))}));
        QCOMPARE(catcher.opened.first().toEncoded(), search.toEncoded());

        shell.SetClipboardText(QStringLiteral("/music/Café del Mar - Track.mp3"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/music/Café del Mar - Track.mp3"));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
