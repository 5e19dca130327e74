// The update popup: its texts and place, growing into view, closing by the countdown, by the
// close button and by the link, the link's hover colour and dragging.
#include "online/MakerHost.h"
#include "online/NewVer.h"
#include "support/RecordingShell.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture owning one popup and the recording shell it is given; the QPointer turns null once the
// popup deletes itself after closing, so the destructor's delete then does nothing.
struct Popup {
    RecordingShell shell;
    QPointer<TNewVer> popup;

    // The default address is one the link opens unchanged, so tests that never click it still
    // build a popup with a valid download.
    explicit Popup(const QString& url = QStringLiteral("https://example.org/gip-4.5.exe")) {
        popup = new TNewVer({QStringLiteral("Gip Music Player"), QStringLiteral("4.5"), url}, shell);
    }
    ~Popup() { delete popup; }

    // Shown, and grown to its full size.
    bool Grown() const { return popup && popup->isVisible() && popup->geometry() == popup->FullGeometry(); }
};

// The full window is 320 by 68, with its right edge 5 px in from the primary screen's right edge
// and its top 5 px down; on a 1920-wide screen at x 0 that gives x = 1920 - 320 - 5 = 1595 and y =
// 5.
QRect ExpectedPlace() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {screen.x() + screen.width() - 320 - 5, screen.y() + 5, 320, 68};
}

// A pointer event at a place on the screen, to the widget wherever it is now.
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint global) {
    // Mapped afresh for each event because a drag moves the widget, so the same global point gives
    // a new local point after every move.
    const QPoint at = widget->mapFromGlobal(global);
    // A move carries no button of its own, only those held; after a release none is held.
    QMouseEvent event(type, QPointF(at), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), {});
    // Sent, not posted, so the popup has handled the event before the caller checks its position.
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestNewVer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void announcesInTheTopRightCorner() {
        Popup p;
        TNewVer& popup = *p.popup;
        QCOMPARE(popup.Label1->text(), QStringLiteral("UPDATE AVAILABLE"));
        QCOMPARE(popup.Label2->text(), QStringLiteral("Click to download Gip Music Player 4.5"));
        QVERIFY(popup.Label2->font().underline());
        QVERIFY(popup.Label1->font().bold());
        QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(popup.windowFlags() & Qt::WindowStaysOnTopHint);
        // No task bar button.
        QCOMPARE(popup.windowType(), Qt::Tool);
        QCOMPARE(popup.FullGeometry(), ExpectedPlace());
        QVERIFY(!popup.isVisible());
        // The one-millisecond start timer defers showing, which is why the popup is still hidden
        // right after construction.
        QCOMPARE(popup.TimerStart.interval(), 1);
        QCOMPARE(popup.TimerClose.interval(), 1000);
        QCOMPARE(popup.TimerLink.interval(), 100);
        QVERIFY(popup.TimerClose.isActive() && popup.TimerLink.isActive());

        // Waits through the event loop until the start timer has fired and shown the popup.
        QTRY_VERIFY(popup.isVisible());
        QVERIFY(!popup.TimerStart.isActive());
        // It grows out of its centre over 100 ms.
        auto* growth = popup.findChild<QPropertyAnimation*>();
        QVERIFY(growth);
        QCOMPARE(growth->propertyName(), QByteArray("geometry"));
        QCOMPARE(growth->duration(), 100);
        // The growth starts from a 1 by 1 rectangle at the centre of the final place.
        QCOMPARE(growth->startValue().toRect(), QRect(ExpectedPlace().center(), QSize(1, 1)));
        QTRY_VERIFY(p.Grown());
        QCOMPARE(popup.geometry(), ExpectedPlace());
    }

    // The eleventh tick of the countdown shrinks the window away and closes it.
    void theCountdownClosesItOnTheEleventhTick() {
        Popup p;
        QTRY_VERIFY(p.Grown());
        // With the real timer stopped, only the calls below count as ticks, and none can arrive
        // during the wait.
        p.popup->TimerClose.stop(); // the test ticks
        for (int tick = 1; tick <= 10; ++tick)
            p.popup->TimerCloseTimer();
        // Twice the 100 ms growth, so any shrink started by the ten ticks would have shown by now.
        QTest::qWait(200);
        QVERIFY(p.Grown());
        p.popup->TimerCloseTimer();
        QVERIFY(p.popup->isVisible()); // shrinking first
        QVERIFY(p.popup->findChild<QPropertyAnimation*>()->state() == QAbstractAnimation::Running);
        // After the shrink the popup deletes itself, which nulls the QPointer.
        QTRY_VERIFY(p.popup.isNull());
        // Closing by the countdown opens nothing.
        QVERIFY(p.shell.calls.isEmpty());
    }

    void theCloseButtonClosesItAtOnce() {
        Popup p;
        QTRY_VERIFY(p.Grown());
        QTest::mouseClick(p.popup->Button1, Qt::LeftButton);
        // Either already deleted or hidden at once, with no shrink to wait for.
        QVERIFY(!p.popup || !p.popup->isVisible());
        QTRY_VERIFY(p.popup.isNull());
        QVERIFY(p.shell.calls.isEmpty());
    }

    // Only web addresses from the server are opened; anything else leads to the home page.
    void theLinkOpensTheDownloadAndCloses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        // Every rejected address falls back to this one.
        const QString home = MakerPage(QStringLiteral("/")).toString();
        QTest::newRow("https") << "https://example.org/gip-4.5.exe"
                               << "https://example.org/gip-4.5.exe";
        QTest::newRow("http") << "http://example.org/get?v=4.5"
                              << "http://example.org/get?v=4.5";
        // What is opened has its scheme in lower case.
        QTest::newRow("scheme in capitals") << "HTTPS://example.org/x"
                                            << "https://example.org/x";
        QTest::newRow("empty") << "" << home;
        QTest::newRow("a file") << "file:///usr/bin/xterm" << home;
        QTest::newRow("another scheme") << "ftp://example.org/gip.exe" << home;
        QTest::newRow("script") << "javascript:alert(1)" << home;
        QTest::newRow("no host") << "https:///gip.exe" << home;
        QTest::newRow("not an address") << "Download from our site" << home;
    }
    void theLinkOpensTheDownloadAndCloses() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        Popup p(url);
        QTRY_VERIFY(p.Grown());
        QTest::mouseClick(p.popup->Label2, Qt::LeftButton);
        // Exactly one shell call, recorded as "open " followed by the address.
        QCOMPARE(p.shell.calls, QStringList{QStringLiteral("open ") + opened});
        QTRY_VERIFY(p.popup.isNull());
    }

    void theLinkLightsUpUnderThePointer() {
        Popup p;
        QTRY_VERIFY(p.Grown());
        TNewVer& popup = *p.popup;
        // Moves the real pointer over the link, then runs the link check directly rather than
        // waiting for the 100 ms timer.
        QCursor::setPos(popup.Label2->mapToGlobal(popup.Label2->rect().center()));
        popup.TimerLinkTimer();
        // Under the pointer the link takes the popup's highlight colour.
        QCOMPARE(popup.Label2->palette().color(QPalette::WindowText),
                 popup.palette().color(QPalette::Highlight));
        // Off the link, on the icon, it returns to the popup's normal text colour.
        QCursor::setPos(popup.Image1->mapToGlobal(popup.Image1->rect().center()));
        popup.TimerLinkTimer();
        QCOMPARE(popup.Label2->palette().color(QPalette::WindowText),
                 popup.palette().color(QPalette::WindowText));
    }

    void dragging_data() {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moves");
        // Rows pairing a handle widget and a button with whether pressing there drags the window.
        QTest::newRow("icon, left") << "Image1" << Qt::LeftButton << true;
        QTest::newRow("heading, left") << "Label1" << Qt::LeftButton << true;
        QTest::newRow("panel, middle") << "Panel1" << Qt::MiddleButton << true;
        // A press on the close panel drags, as the left and middle buttons do elsewhere.
        QTest::newRow("close panel, left") << "Panel3" << Qt::LeftButton << true;
        QTest::newRow("icon, right") << "Image1" << Qt::RightButton << false;
        // The right button and the link never drag.
        QTest::newRow("link, left") << "Label2" << Qt::LeftButton << false;
    }
    void dragging() {
        QFETCH(QString, handle);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        Popup p;
        QTRY_VERIFY(p.Grown());
        auto* widget = p.popup->findChild<QWidget*>(handle);
        QVERIFY(widget);
        const QPoint start = p.popup->pos();
        // Grabbed 5 px inside the handle's corner, in screen coordinates.
        const QPoint grip = widget->mapToGlobal(QPoint(5, 5));
        SendMouse(widget, QEvent::MouseButtonPress, button, grip);
        // Each move is measured from the press point, not the previous move, so the window ends 30
        // by 15 from where it started.
        SendMouse(widget, QEvent::MouseMove, button, grip + QPoint(20, 10));
        SendMouse(widget, QEvent::MouseMove, button, grip + QPoint(30, 15));
        // Released off the link: no click on it.
        SendMouse(widget, QEvent::MouseButtonRelease, button, grip + QPoint(-500, 500));
        // The drag must not close the popup.
        QVERIFY(p.popup);
        QCOMPARE(p.popup->pos(), moves ? start + QPoint(30, 15) : start);
        // Dragging moves the window without resizing it.
        QCOMPARE(p.popup->size(), QSize(320, 68));
        QVERIFY(p.shell.calls.isEmpty());
    }
};

// Builds the application object the widgets need and runs every slot above, the data rows
// included.
QTEST_MAIN(TestNewVer)
#include "tst_newver.moc"
