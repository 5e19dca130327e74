/*
 * Tests the about box: its title, labels, menu, modality and timer, the letter rain drawn behind
 * it, and its links, license lookup, ways to close and window dragging. Fakes stand in for the
 * desktop, so nothing is really opened. SmallRain sets up a tiny rain matrix and reads its image
 * back cell by cell to see what a drop drew. Box builds a dialog around a RecordingShell and
 * FakeDialogs, with a temporary folder as the program's folder.
 */
#include "support/FakeDialogs.h"
#include "support/RecordingShell.h"

#include "online/MakerHost.h"
#include "ui/about/AboutBox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A rain of 10 x 10 cells of 8 x 12 pixels.
struct SmallRain : LetterRain {
    // Passing 80 x 120 pixels gives 80 / 8 = 10 columns and 120 / 12 = 10 rows.
    SmallRain() { SetupMatrix(80, 120); }
    // The brightest pixel of a cell, or black when nothing is drawn there.
    QColor Brightest(int column, int row) const {
        QColor best(Qt::black);
        for (int y = row * charHeight; y < (row + 1) * charHeight; ++y)
            for (int x = column * charWidth; x < (column + 1) * charWidth; ++x) {
                const QColor c = Image().pixelColor(x, y);
                // Only green is compared; in every colour these tests expect, green is the largest
                // part.
                if (c.green() > best.green())
                    best = c;
            }
        return best;
    }
    int LitCells() const {
        int lit = 0;
        // Each cell that is not pure black counts as one lit cell.
        for (int row = 0; row < matrixHeight; ++row)
            for (int column = 0; column < matrixWidth; ++column)
                lit += Brightest(column, row) != QColor(Qt::black);
        return lit;
    }
};

struct Box {
    QTemporaryDir program; // a portable copy's folder
    RecordingShell shell;
    FakeDialogs dialogs;
    // QPointer becomes null once the box is destroyed, which the closing tests wait for; deleting
    // a null pointer in the destructor then does nothing.
    QPointer<TAboutBox> box = new TAboutBox(
        {QStringLiteral("Gip Music Player"), QStringLiteral("4.4"), program.path()}, shell, dialogs);
    ~Box() { delete box; }
};

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheProductItsVersionAndTheMenu() {
        Box b;
        QCOMPARE(b.box->windowTitle(), QStringLiteral("About Gip Music Player"));
        QCOMPARE(b.box->Label2->text(), QStringLiteral("Gip Music Player 4.4"));
        QCOMPARE(b.box->BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(b.box->BitBtn2->text(), QStringLiteral("Info"));
        QStringList items;
        for (const QAction* item : b.box->PopupMenu1->actions())
            items.append(item->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Credits..."), QStringLiteral("How to uninstall..."),
                                     QStringLiteral("License...")}));
        QVERIFY(b.box->isModal());
        QVERIFY(b.box->tmTimer.isActive());
        QCOMPARE(b.box->tmTimer.interval(), 50);
    }

    void rainStartsWithTwoDropsPerColumnAndStopsAtFiveThousand() {
        LetterRain rain;
        // With cells of 8 x 12 pixels, 446 / 8 rounds down to 55 columns and 374 / 12 to 31 rows;
        // two drops per column make 110.
        rain.SetupMatrix(446, 374);
        QCOMPARE(rain.matrixWidth, 55);
        QCOMPARE(rain.matrixHeight, 31);
        QCOMPARE(rain.DropCount, 110);
        QCOMPARE(rain.Drops[56].column, 1); // drop i and drop i + matrixWidth share a column
        // 6000 more drops ask for more than the cap, so DropCount stops at MaxDrops.
        for (int i = 0; i < 6000; ++i)
            rain.AddDrop();
        QCOMPARE(rain.DropCount, LetterRain::MaxDrops);
        // New drops keep taking columns in turn: drop 4999 sits in column 4999 mod 55 = 49.
        QCOMPARE(rain.Drops[4999].column, 4999 % 55);
        for (int i = 0; i < rain.DropCount; ++i) {
            const TDrop& drop = rain.Drops[size_t(i)];
            QVERIFY(drop.row >= 0 && drop.row < rain.matrixHeight);
            QVERIFY(drop.speed >= 1 && drop.speed <= 3);
            QVERIFY(drop.intensity >= 0 && drop.intensity <= 99);
        }
        rain.StepMatrix(); // five thousand drops draw without going out of the image
        QCOMPARE(rain.FrameCount, 1);
    }

    void coloursFollowTheIntensity_data() {
        QTest::addColumn<int>("intensity");
        QTest::addColumn<QColor>("head");
        QTest::addColumn<QColor>("trail");
        // The colours scale with intensity: at 50 the head is about half of the head at 99 (74
        // against 148 red), and each trail is about a third of its head (49 against 148).
        QTest::newRow("0: black on black") << 0 << QColor(0, 0, 0) << QColor(0, 0, 0);
        QTest::newRow("50") << 50 << QColor(74, 127, 49) << QColor(24, 42, 16);
        QTest::newRow("99") << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
    }
    void coloursFollowTheIntensity() {
        QFETCH(int, intensity);
        QFETCH(QColor, head);
        QFETCH(QColor, trail);
        QCOMPARE(LetterRain::HeadColour(intensity), head);
        QCOMPARE(LetterRain::TrailColour(intensity), trail);
    }

    void aDropDrawsItsHeadAndTheTrailAboveIt() {
        SmallRain rain;
        // Column 3, row 5, intensity 99.
        TDrop drop{3, 5, 1, 99, 0};
        rain.DrawLetter(drop, u'g');
        QCOMPARE(drop.lastLetter, u'g');
        QCOMPARE(rain.Brightest(3, 5), LetterRain::HeadColour(99));
        // The trail is drawn one cell above the head, in row 4.
        QCOMPARE(rain.Brightest(3, 4), LetterRain::TrailColour(99));
        QCOMPARE(rain.LitCells(), 2);
    }

    void aDropAtTheTopDrawsNoTrail() {
        SmallRain rain;
        TDrop drop{2, 0, 1, 99, 0};
        rain.DrawLetter(drop, u'p');
        QCOMPARE(rain.Brightest(2, 0), LetterRain::HeadColour(99));
        QCOMPARE(rain.LitCells(), 1);
    }

    void aDropWithoutIntensityDrawsNothing() {
        SmallRain rain;
        TDrop drop{1, 6, 1, 0, 0};
        rain.DrawLetter(drop, u'i');
        QCOMPARE(rain.LitCells(), 0);
    }

    // 40 rows above the head, wrapped over a matrix of 10 rows: row 4 for a head at row 0.
    void theCellFortyRowsUpGoesBlack() {
        SmallRain rain;
        TDrop earlier{0, 4, 1, 99, 0};
        rain.DrawLetter(earlier, u'g');
        QVERIFY(rain.Brightest(0, 4) != QColor(Qt::black));
        TDrop top{0, 0, 1, 99, 0};
        rain.DrawLetter(top, u'g');
        QCOMPARE(rain.Brightest(0, 4), QColor(Qt::black));
        QVERIFY(rain.Brightest(0, 3) != QColor(Qt::black)); // the earlier trail stays
    }

    // A click on "Info" that closed its menu a moment ago does not open it again; the next does.
    void infoOpensClosesAndOpens() {
        QPushButton button(QStringLiteral("Info"));
        QMenu menu;
        menu.addAction(QStringLiteral("Credits..."));
        button.show();
        QSignalSpy opened(&menu, &QMenu::aboutToShow);
        // Every opening schedules a close 20 ms later, standing in for the click on the button
        // that would close the menu.
        connect(&menu, &QMenu::aboutToShow, &menu, [&menu] { QTimer::singleShot(20, &menu, &QMenu::close); });
        PopupMenuUnderButton(&button, &menu); // opens; closed by the click on the button
        QCOMPARE(opened.size(), 1);
        PopupMenuUnderButton(&button, &menu); // that click: stays closed
        QCOMPARE(opened.size(), 1);
        PopupMenuUnderButton(&button, &menu); // the next click opens it again
        QCOMPARE(opened.size(), 2);
        // After 120 ms the last close is no longer recent, so a click opens the menu again.
        QTest::qWait(120);
        PopupMenuUnderButton(&button, &menu); // and long after a close, too
        QCOMPARE(opened.size(), 3);
    }

    void linksOpenTheMakersPages() {
        Box b;
        b.box->Credits1->trigger();
        b.box->Howtouninstall1->trigger();
        b.box->Label5Click();
        // The shell records, in order, the Credits page, the uninstall page and the home page
        // opened by Label5.
        QCOMPARE(
            b.shell.calls,
            (QStringList{QStringLiteral("open ") + MakerPage(QStringLiteral("/blog/credits/")).toString(),
                         QStringLiteral("open ") +
                             MakerPage(QStringLiteral("/blog/how-to-uninstall-quenvik-software/")).toString(),
                         QStringLiteral("open ") + MakerPage(QStringLiteral("/")).toString()}));
        // The home link also shows its address as the tooltip.
        QCOMPARE(b.box->Label5->toolTip(), MakerPage(QStringLiteral("/")).toString());
    }

    void licenseOpensBesideTheProgramOrSaysItIsMissing() {
        Box b;
        // With no license.txt in the program folder, only an error message appears and the shell
        // is not called.
        b.box->LicensePrivacyPolicy1->trigger();
        QCOMPARE(b.dialogs.messages.size(), 1);
        QCOMPARE(b.dialogs.messages[0].text, QStringLiteral("File not found!"));
        QCOMPARE(b.dialogs.messages[0].caption, QStringLiteral("License"));
        QCOMPARE(b.dialogs.messages[0].icon, Dialogs::Icon::Error);
        QVERIFY(b.shell.calls.isEmpty());

        QFile license(b.program.filePath(QStringLiteral("license.txt")));
        // An empty license.txt is enough for the box to hand it to the shell as a document.
        QVERIFY(license.open(QIODevice::WriteOnly));
        license.close();
        b.box->LicensePrivacyPolicy1->trigger();
        QCOMPARE(b.shell.calls, QStringList{QStringLiteral("document ") + license.fileName()});
        // Still one message: the second try shows no new error.
        QCOMPARE(b.dialogs.messages.size(), 1);
    }

    void okClosesAndDestroysTheBox() {
        Box b;
        b.box->show();
        QTest::mouseClick(b.box->BitBtn1, Qt::LeftButton);
        // The box is not destroyed on the spot, so the check polls until the QPointer clears.
        QTRY_VERIFY(b.box.isNull());
    }

    void escapeOnInfoCloses() {
        Box b;
        b.box->show();
        b.box->BitBtn2->setFocus();
        // Escape closes the box even while focus is on the Info button.
        QTest::keyClick(b.box->BitBtn2, Qt::Key_Escape);
        QTRY_VERIFY(b.box.isNull());
    }

    void draggingMovesTheWindow() {
        Box b;
        b.box->show();
        const QPoint start = b.box->pos();
        QTest::mousePress(b.box->Label2, Qt::LeftButton, {}, QPoint(5, 5));
        // The move holds the left button down, as a drag does; pressing at (5, 5) and moving to
        // (25, 15) must shift the window by (20, 10).
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), b.box->Label2->mapToGlobal(QPointF(25, 15)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(b.box->Label2, &move);
        QTest::mouseRelease(b.box->Label2, Qt::LeftButton, {}, QPoint(25, 15));
        QCOMPARE(b.box->pos(), start + QPoint(20, 10));
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
