// The visualizer mode of the control window, driven through the whole player: the window's
// layout on and off, the cycle of the four displays, the renderers at a new size, and the
// pictures drawn while a loud tone plays (checked on what the paint area shows).
#include "app/AppForm.h"
#include "platform/audio/Bass.h"
#include "playback/BassEngine.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"
#include "visual/VisualizerDriver.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The whole player, installed in a folder of its own.
struct Player {
    QTemporaryDir exe;
    QTemporaryDir userData;
    QTemporaryDir music;
    FakeDialogs dialogs;
    std::unique_ptr<TAppForm> app;

    Player() { InstallProgramCopy(exe.path()); }
    // Started on a folder with one long loud song, which plays; or with no folder (the folder
    // dialog is cancelled) and nothing playing.
    TAppForm& Start(bool playing = true) {
        if (playing) {
            // 441 Hz near full scale, so every display shows it plainly.
            WriteStereoTone(music.filePath(QStringLiteral("tone.wav")), 441, 60, 28000);
            dialogs.folderAnswers.append(music.path());
        }
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs);
        app = std::make_unique<TAppForm>(environment);
        if (playing && !QTest::qWaitFor([this] { return app->State.PlayHistoryList.size() >= 1; }, 15000))
            qWarning("the song did not start");
        return *app;
    }
    VisualizerDriver& Vis() const { return *app->Visualizer; }
    TControlForm& Form() const { return *app->ControlForm; }
    void Toggle() const { app->Menu.Visualizer1->trigger(); }

    // What the paint area shows now, as the screen would get it.
    QImage Shown() const { return Form().PaintFrame->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The frame of the renderer in use.
    QImage Current() const {
        const VisualizerDriver& v = Vis();
        const QImage& frame = v.VisKind == 1   ? v.CircleVis->Frame()
                              : v.VisKind == 2 ? v.ScopeVis->Frame()
                                               : v.SpectrumVis->Frame();
        return frame.convertToFormat(QImage::Format_RGB32);
    }
    bool Playing() const { return BASS_ChannelIsActive(app->Engine->CurrentStream) == BASS_ACTIVE_PLAYING; }
};

int LitPixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += (image.pixel(x, y) & 0xffffff) != 0;
    return lit;
}

// The columns of the image that hold a lit pixel.
QList<int> LitColumns(const QImage& image) {
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xffffff) != 0) {
                columns.append(x);
                break;
            }
    return columns;
}

// Waits for the timer to draw a frame that differs from the one given.
bool WaitForNewFrame(const Player& p, const QImage& old) {
    return QTest::qWaitFor([&] { return p.Current() != old && LitPixels(p.Current()) > 0; }, 3000);
}

QList<QWidget*> Controls(TControlForm& form) {
    return {form.Panel1,  form.Button1, form.Button2,   form.Button3,  form.Button4,
            form.Button5, form.Button6, form.ButtonFav, form.ButtonSel};
}

} // namespace

class TestVisualizer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // On: the paint area alone fills a window that may be resized, the renderers exist with
    // the driver's settings and the timer runs. Off: all of that undone, and the window back
    // at its own size in the corner, whatever the visualizer window's size was.
    void switchesTheWindowIntoAVisualizerAndBack() {
        Player p;
        TAppForm& app = p.Start(false);
        TControlForm& form = p.Form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect normal = form.frameGeometry();
        const QSize size = form.size();

        p.Toggle();
        QVERIFY(app.Menu.Visualizer1->isChecked());
        QVERIFY(app.TimerVisualizer.isActive());
        QVERIFY(form.isVisible());
        QVERIFY(form.PaintFrame->isVisible());
        QCOMPARE(form.PaintFrame->geometry(), form.rect());
        for (QWidget* control : Controls(form))
            QVERIFY2(control->isHidden(), qPrintable(control->objectName()));
        QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(form.minimumSize() != form.maximumSize());
        const VisualizerDriver& v = p.Vis();
        QVERIFY(v.CircleVis && v.ScopeVis && v.SpectrumVis);
        QCOMPARE(v.CircleVis->Frame().size(), form.PaintFrame->size());
        QCOMPARE(v.CircleVis->Radius(), 30);
        QCOMPARE(v.CircleVis->Offset(), 20);
        QCOMPARE(v.ScopeVis->Offset(), 20);
        QCOMPARE(v.SpectrumVis->Height(), 20);
        for (int res : {v.CircleVis->Res(), v.ScopeVis->Res(), v.SpectrumVis->Res()})
            QCOMPARE(res, 2);
        QCOMPARE(v.SpectrumVis->Width(), 5);

        form.resize(700, 400);
        QCOMPARE(form.PaintFrame->size(), QSize(700, 400));

        p.Toggle();
        QVERIFY(!app.Menu.Visualizer1->isChecked());
        QVERIFY(!app.TimerVisualizer.isActive());
        QVERIFY(form.PaintFrame->isHidden());
        for (QWidget* control : Controls(form))
            QVERIFY2(!control->isHidden(), qPrintable(control->objectName()));
        QVERIFY(!v.CircleVis && !v.ScopeVis && !v.SpectrumVis);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.isVisible());
        QCOMPARE(form.size(), size);
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QTRY_COMPARE(form.frameGeometry(), normal);
        QVERIFY(p.dialogs.messages.size() <= 1); // at most the note that there is nothing to play
    }

    // A click on the paint area moves on to the next display, and the paint area shows that
    // display's renderer drawing the tone. The place in the cycle survives off and on.
    void clicksCycleTheFourDisplays() {
        Player p;
        p.Start();
        QVERIFY(p.Playing());
        TControlForm& form = p.Form();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p.Toggle();
        form.resize(900, 300); // room for the bar spectrum's 774 pixels
        VisualizerDriver& v = p.Vis();

        struct Shown {
            int state, kind, mode;
        };
        const Shown cycle[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 3, 1}, {1, 1, 0}};
        QList<int> lastColumns;
        for (int step = 0; step < 5; ++step) {
            if (step > 0)
                QTest::mouseClick(form.PaintFrame, Qt::LeftButton);
            const Shown& want = cycle[step];
            QCOMPARE(v.VisState, want.state);
            QCOMPARE(v.VisKind, want.kind);
            QCOMPARE(v.VisMode, want.mode);
            QCOMPARE(v.SpectrumVis->Mode(), want.mode);
            QVERIFY(WaitForNewFrame(p, p.Current()));
            const QImage shown = p.Shown();
            QCOMPARE(shown, p.Current());
            QVERIFY(LitPixels(shown) > 0);
            const QList<int> columns = LitColumns(shown);
            switch (want.state) {
            case 1: // a ring round the middle, two fifths of the height out, swinging by up
                    // to half its amplitude (a third of the height since the resize)
                QVERIFY(columns.first() >= 450 - 120 - 50 && columns.first() <= 450 - 120 + 50);
                QVERIFY(columns.last() >= 450 + 120 - 50 && columns.last() <= 450 + 120 + 50);
                break;
            case 2: // 256 pixels wide, centred
                QCOMPARE(columns.first(), 450 - 128);
                QVERIFY(columns.last() <= 450 + 127);
                break;
            case 3: // single-pixel columns from the middle less 65
                QVERIFY(columns.first() >= 450 - 65 && columns.last() < 450 + 64);
                break;
            case 4: // bars of five with gaps of one, from the middle less 390
                QVERIFY(columns.first() >= 450 - 390);
                for (int x : columns)
                    QVERIFY2((x - (450 - 390)) % 6 != 5, qPrintable(QString::number(x)));
                QVERIFY(columns.size() > lastColumns.size());
                break;
            }
            lastColumns = columns;
        }

        QTest::mouseClick(form.PaintFrame, Qt::LeftButton);
        QTest::mouseClick(form.PaintFrame, Qt::LeftButton);
        QTest::mouseClick(form.PaintFrame, Qt::LeftButton); // the bar spectrum
        p.Toggle();
        p.Toggle();
        QCOMPARE(v.VisState, 4);
        QCOMPARE(v.SpectrumVis->Mode(), 1);
        QCOMPARE(v.SpectrumVis->Width(), 5);
        QCOMPARE(v.ScopeVis->Mode(), 1); // the switch-on hands the mode to all three
    }

    // A new size makes new renderers with their own start values; of the driver's settings
    // only the spectrum's mode and bar width are handed over again.
    void resizeRecreatesTheRenderers_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("spectrumMode");
        QTest::newRow("circle") << 0 << 0;
        QTest::newRow("bar spectrum") << 3 << 1;
    }
    void resizeRecreatesTheRenderers() {
        QFETCH(int, clicks);
        QFETCH(int, spectrumMode);
        Player p;
        p.Start(false);
        TControlForm& form = p.Form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p.Toggle();
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(form.PaintFrame, Qt::LeftButton);
        const VisualizerDriver& v = p.Vis();
        QCOMPARE(v.ScopeVis->Offset(), 20);

        form.resize(600, 240);
        QCOMPARE(v.CircleVis->Frame().size(), QSize(600, 240));
        QCOMPARE(v.ScopeVis->Frame().size(), QSize(600, 240));
        QCOMPARE(v.SpectrumVis->Frame().size(), QSize(600, 240));
        QCOMPARE(v.ScopeVis->Offset(), 50);
        QCOMPARE(v.ScopeVis->Res(), 1);
        QCOMPARE(v.ScopeVis->Mode(), 0);
        QCOMPARE(v.CircleVis->Radius(), 30);
        QCOMPARE(v.CircleVis->Offset(), 80); // a third of the shorter side
        QCOMPARE(v.CircleVis->Res(), 2);
        QCOMPARE(v.SpectrumVis->Height(), 100);
        QCOMPARE(v.SpectrumVis->Res(), 1);
        QCOMPARE(v.SpectrumVis->Mode(), spectrumMode);
        QCOMPARE(v.SpectrumVis->Width(), 5);

        // Off and on again hands the driver's settings over once more.
        p.Toggle();
        p.Toggle();
        QCOMPARE(v.ScopeVis->Offset(), 20);
        QCOMPARE(v.ScopeVis->Res(), 2);
    }

    // Paused, the timer draws nothing and the paint area keeps showing the last picture;
    // playing again, the picture moves on.
    void pauseLeavesTheLastPicture() {
        Player p;
        TAppForm& app = p.Start();
        QVERIFY(p.Playing());
        TControlForm& form = p.Form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p.Toggle();
        QTest::mouseClick(form.PaintFrame, Qt::LeftButton); // the oscilloscope
        QVERIFY(WaitForNewFrame(p, p.Current()));

        app.Menu.Pause1->trigger();
        QVERIFY(!p.Playing());
        const QImage paused = p.Shown();
        QVERIFY(LitPixels(paused) > 0);
        QTest::qWait(300); // nine ticks of the timer
        QCOMPARE(p.Current(), paused);
        form.PaintFrame->update();
        QCOMPARE(p.Shown(), paused); // a repaint shows it again, not an empty area
        // The next display has nothing to show until the song plays on.
        QTest::mouseClick(form.PaintFrame, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(LitPixels(p.Shown()), 0);

        app.Menu.Play1->trigger();
        QVERIFY(p.Playing());
        QVERIFY(WaitForNewFrame(p, p.Current()));
    }

    // On a screen that scales the window, the frames are made in device pixels and fill the
    // paint area at its full sharpness.
    void framesAreInDevicePixels() {
        Player p;
        p.Start(false);
        TControlForm& form = p.Form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        p.Toggle();
        form.resize(400, 200);
        const qreal ratio = form.PaintFrame->devicePixelRatioF();
        const QSize pixels(qRound(400 * ratio), qRound(200 * ratio));
        QCOMPARE(p.Vis().ScopeVis->Frame().size(), pixels);
        QCOMPARE(form.PaintFrame->grab().size(), pixels);
    }
};

QTEST_MAIN(TestVisualizer)
#include "tst_visualizer.moc"
