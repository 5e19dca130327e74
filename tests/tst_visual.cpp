// The visualizer's three renderers, checked on the pixels of the frames they draw.
#include "visual/circle_vis.h"
#include "visual/osc_vis.h"
#include "visual/spectrum_vis.h"
#include "visual/vis_canvas.h"

#include <QPainter>
#include <QSet>
#include <QTest>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

// Counting allocations: malloc, calloc and realloc of this program and of every library it
// loads pass through here. The sanitizers bring their own allocator, so they skip the count.
#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || __has_feature(address_sanitizer) ||     \
    __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GIP_COUNTS_ALLOCATIONS 0
#else
#define GIP_COUNTS_ALLOCATIONS 1
namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
} // namespace
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* malloc(size_t size) noexcept {
    if (tCounting)
        ++tAllocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    if (tCounting)
        ++tAllocations;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) noexcept {
    if (tCounting)
        ++tAllocations;
    return __libc_realloc(pointer, size);
}
}
#endif

namespace {

constexpr QRgb Black = 0xff000000u;
constexpr QRgb White = 0xffffffffu;
constexpr QRgb Yellow = 0xffffff00u;

quint32 Entry(int low, int high) {
    return quint32(quint16(qint16(low))) | (quint32(quint16(qint16(high))) << 16);
}

// On the heap and exactly as large as the type, so that AddressSanitizer sees a read past it.
std::unique_ptr<TWaveData> Wave(quint32 entry = 0) {
    auto data = std::make_unique<TWaveData>();
    data->fill(entry);
    return data;
}

std::unique_ptr<TFFTData> Spectrum(float value = 0.0f) {
    auto data = std::make_unique<TFFTData>();
    data->fill(value);
    return data;
}

QSet<QPoint> Lit(const QImage& image, QRgb background = Black) {
    QSet<QPoint> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                lit.insert(QPoint(x, y));
    return lit;
}

QSet<QPoint> Block(int left, int top, int right, int bottom) {
    QSet<QPoint> block;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            block.insert(QPoint(x, y));
    return block;
}

// The rows of column x that hold the colour, bottom up.
QList<int> RowsOf(const QImage& image, int x, QRgb colour) {
    QList<int> rows;
    for (int y = image.height() - 1; y >= 0; --y)
        if (image.pixel(x, y) == colour)
            rows.append(y);
    return rows;
}

QList<int> Run(int from, int downTo) {
    QList<int> rows;
    for (int y = from; y >= downTo; --y)
        rows.append(y);
    return rows;
}

// The lowest lit row of a column, or -1.
int Lowest(const QImage& image, int x) {
    for (int y = image.height() - 1; y >= 0; --y)
        if (image.pixel(x, y) != Black)
            return y;
    return -1;
}

// -v, with INT_MIN's opposite held at INT_MAX.
int Opposite(int v) {
    return v == INT_MIN ? INT_MAX : -v;
}

enum Kind { Circle, Oscilloscope, SpectrumLines, SpectrumBars };

} // namespace

class TestVisual : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // a(k) = trunc(s(k) / 131070 x offset), seen on the oscilloscope's flat line and as the
    // circle's radius below its centre.
    void amplitude_data() {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("amplitude");
        QTest::newRow("silence") << 0 << 0 << 20 << 0;
        QTest::newRow("full scale up") << 32767 << 32767 << 20 << 9;
        QTest::newRow("full scale down") << -32768 << -32768 << 20 << -10;
        QTest::newRow("halves cancel to -1, truncated to 0") << 32767 << -32768 << 20 << 0;
        QTest::newRow("-12.5 truncates toward zero") << -16384 << -16384 << 50 << -12;
        QTest::newRow("12.5") << 16384 << 16384 << 50 << 12;
        QTest::newRow("low half is signed") << -1 << 0 << 131070 << -1;
        QTest::newRow("high half is signed") << 0 << -2 << 131070 << -2;
        QTest::newRow("offset 0") << 32767 << 32767 << 0 << 0;
    }
    void amplitude() {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, offset);
        QFETCH(int, amplitude);
        const auto wave = Wave(Entry(low, high));

        TOcilloScope scope(300, 100);
        scope.SetOffset(offset);
        scope.Render(*wave, 10, 50);
        QCOMPARE(Lit(scope.Frame()), Block(10, 50 + amplitude, 265, 50 + amplitude));

        TCircleScope circle(200, 100);
        circle.SetOffset(offset);
        circle.Render(*wave, 100, 50);
        QCOMPARE(Lowest(circle.Frame(), 100), 50 + 30 + amplitude);
    }

    // Each mode of the oscilloscope on a steady signal: exactly the pixels it covers.
    void oscilloscopeModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<quint32>("entry");
        QTest::addColumn<QRect>("covered"); // empty: nothing drawn
        const int x = 20;
        const int y = 40;
        const quint32 up = Entry(32767, 32767);     // a = 9 with offset 20
        const quint32 down = Entry(-32768, -32768); // a = -10
        QTest::newRow("line, silence: X .. X+255, end point left out")
            << 0 << 0u << QRect(QPoint(x, y), QPoint(x + 255, y));
        QTest::newRow("line, steady") << 0 << up << QRect(QPoint(x, y + 9), QPoint(x + 255, y + 9));
        QTest::newRow("bars, silence: all of zero length") << 1 << 0u << QRect();
        QTest::newRow("bars down from the centre line")
            << 1 << up << QRect(QPoint(x + 1, y), QPoint(x + 256, y + 8));
        QTest::newRow("bars up from the centre line")
            << 1 << down << QRect(QPoint(x + 1, y - 9), QPoint(x + 256, y));
        QTest::newRow("dots: X+1 .. X+256") << 2 << up << QRect(QPoint(x + 1, y + 9), QPoint(x + 256, y + 9));
        QTest::newRow("mode 3 draws nothing") << 3 << up << QRect();
        QTest::newRow("mode -1 draws nothing") << -1 << up << QRect();
    }
    void oscilloscopeModes() {
        QFETCH(int, mode);
        QFETCH(quint32, entry);
        QFETCH(QRect, covered);
        TOcilloScope scope(320, 80);
        scope.SetOffset(20);
        scope.SetMode(mode);
        scope.Render(*Wave(entry), 20, 40);
        const QSet<QPoint> expected =
            covered.isEmpty() ? QSet<QPoint>()
                              : Block(covered.left(), covered.top(), covered.right(), covered.bottom());
        QCOMPARE(Lit(scope.Frame()), expected);
    }

    // Silence: a closed polygon of radius Radius around the centre, starting straight below it.
    void circleOutline_data() {
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("res");
        QTest::newRow("radius 30") << 30 << 2;
        QTest::newRow("radius 45, every entry") << 45 << 1;
        QTest::newRow("radius 12, entry 0 only") << 12 << 0;
    }
    void circleOutline() {
        QFETCH(int, radius);
        QFETCH(int, res);
        TCircleScope circle(160, 120);
        circle.SetRadius(radius);
        circle.SetRes(res);
        const QPoint centre(80, 60);
        circle.Render(*Wave(), centre.x(), centre.y());
        const QSet<QPoint> lit = Lit(circle.Frame());

        QVERIFY(lit.contains(centre + QPoint(0, radius)));
        int left = centre.x(), right = centre.x(), top = centre.y(), bottom = centre.y();
        for (const QPoint& p : lit) {
            const QPoint d = p - centre;
            const double distance = std::hypot(d.x(), d.y());
            // The points are truncated toward the centre, by less than a pixel on each axis.
            QVERIFY2(distance <= radius + 0.5 && distance >= radius - 2.0,
                     qPrintable(QStringLiteral("(%1, %2) at %3").arg(p.x()).arg(p.y()).arg(distance)));
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && lit.contains(p + QPoint(dx, dy)))
                        ++neighbours;
            QVERIFY2(neighbours >= 2, qPrintable(QStringLiteral("open at (%1, %2)").arg(p.x()).arg(p.y())));
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        QCOMPARE(bottom - centre.y(), radius);
        QVERIFY(right - centre.x() >= radius - 1);
        QVERIFY(centre.x() - left >= radius - 1);
        QVERIFY(centre.y() - top >= radius - 1);
    }

    void circleSpokesAndDots() {
        const QPoint centre(150, 150);
        TCircleScope spokes(300, 300);
        spokes.SetMode(1);
        spokes.Render(*Wave(), centre.x(), centre.y());
        const QSet<QPoint> spokePixels = Lit(spokes.Frame());
        QVERIFY(spokePixels.contains(centre));
        for (const QPoint& p : spokePixels)
            QVERIFY(std::hypot(p.x() - centre.x(), p.y() - centre.y()) <= 30.5);

        // Far apart, the 254 dots stand alone; the start point itself is never a dot.
        TCircleScope dots(300, 300);
        dots.SetMode(2);
        dots.SetRadius(140);
        dots.Render(*Wave(), centre.x(), centre.y());
        const QSet<QPoint> dotPixels = Lit(dots.Frame());
        QCOMPARE(dotPixels.size(), 254);
        QVERIFY(!dotPixels.contains(centre + QPoint(0, 140)));
        // A turn is 6.28, not 2 pi: the eighth turns (points 32, 96, 160, 224) lean a pixel off
        // the diagonals, and the last point (254) stops 7 pixels short of the start.
        const QList<QPoint> leaning{{98, 99}, {99, -98}, {-98, -99}, {-99, 98}, {-7, 139}};
        for (const QPoint& offset : leaning)
            QVERIFY2(dotPixels.contains(centre + offset),
                     qPrintable(QStringLiteral("(%1, %2)").arg(offset.x()).arg(offset.y())));

        TCircleScope none(300, 300);
        none.SetMode(5);
        none.Render(*Wave(), centre.x(), centre.y());
        QVERIFY(Lit(none.Frame()).isEmpty());
    }

    // One column's height: |v| x 500 truncated, held at Height. Line mode, no peak dot; the
    // column stands on row 90 (origin 10 rows above the bottom of a 100-row frame).
    void spectrumHeight_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bar");
        QTest::newRow("0.05, height 20: 25 held at 20") << 0.05f << 20 << 20;
        QTest::newRow("0.05, height 80") << 0.05f << 80 << 25;
        QTest::newRow("negative counts by magnitude") << -0.05f << 80 << 25;
        QTest::newRow("31.25 truncated") << 0.0625f << 80 << 31;
        QTest::newRow("0.01 is 4.9999999 in single precision") << 0.01f << 80 << 4;
        QTest::newRow("below one pixel") << 0.001f << 80 << 0;
        QTest::newRow("infinity held") << std::numeric_limits<float>::infinity() << 20 << 20;
        QTest::newRow("not a number shows nothing") << std::numeric_limits<float>::quiet_NaN() << 20 << 0;
        QTest::newRow("height 0") << 0.05f << 0 << 0;
        QTest::newRow("negative height") << 0.05f << -5 << 0;
    }
    void spectrumHeight() {
        QFETCH(float, value);
        QFETCH(int, height);
        QFETCH(int, bar);
        TSpectrum spectrum(20, 100);
        spectrum.SetHeight(height);
        spectrum.SetDrawPeak(false);
        auto fft = Spectrum();
        (*fft)[5] = value;
        spectrum.Render(*fft, 3, -10);
        QCOMPARE(RowsOf(spectrum.Frame(), 3, White), bar ? Run(90, 90 - bar + 1) : QList<int>());
        QCOMPARE(Lit(spectrum.Frame()).size(), bar);
    }

    // Line mode: the bar from the base line up, its top end left out, and the peak as a dot in
    // the pen's colour.
    void spectrumLineShape() {
        TSpectrum spectrum(20, 100);
        spectrum.SetHeight(20);
        spectrum.SetPeak(0x0000FF); // red: line mode must not use it
        spectrum.Render(*Spectrum(0.05f), 0, -10);
        QCOMPARE(RowsOf(spectrum.Frame(), 0, White), Run(90, 70)); // 20 rows of bar, the dot on top
        spectrum.Render(*Spectrum(), 0, -10);
        QCOMPARE(RowsOf(spectrum.Frame(), 0, White), Run(90, 74) << 71); // bar 17, peak 19
        // Every visible column alike, all in the pen's colour.
        QCOMPARE(Lit(spectrum.Frame()).size(), 20 * 18);
        QCOMPARE(Lit(spectrum.Frame(), White).size(), 20 * 100 - 20 * 18);
    }

    // Bars rise at once and sink LineFallOff pixels a frame; peaks sink PeakFallOff. Bar mode,
    // one column: the bar is white rows above the base line, the peak a yellow line, hidden
    // under the bar's top row when both are equal.
    void spectrumFalling_data() {
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<int>("lineFall");
        QTest::addColumn<int>("peakFall");
        QTest::addColumn<QList<int>>("bars");
        QTest::addColumn<QList<int>>("peaks");
        QList<float> drop{0.05f};
        for (int i = 0; i < 22; ++i)
            drop << 0.0f;
        QList<int> bars{20, 17, 14, 11, 8, 5, 2};
        QList<int> peaks;
        for (int p = 20; p >= 0; --p)
            peaks << p;
        while (bars.size() < drop.size())
            bars << 0;
        peaks << 0 << 0;
        QTest::newRow("to silence") << drop << 3 << 1 << bars << peaks;
        QTest::newRow("other fall-offs")
            << QList<float>{0.05f, 0, 0, 0, 0, 0} << 5 << 2 << QList<int>{20, 15, 10, 5, 0, 0}
            << QList<int>{20, 18, 16, 14, 12, 10};
        QTest::newRow("a lower value does not stop the fall, a higher one lifts at once")
            << QList<float>{0.0625f, 0, 0.03125f, 0.0625f} << 3 << 1 << QList<int>{20, 17, 14, 20}
            << QList<int>{20, 19, 18, 20};
    }
    void spectrumFalling() {
        QFETCH(QList<float>, values);
        QFETCH(int, lineFall);
        QFETCH(int, peakFall);
        QFETCH(QList<int>, bars);
        QFETCH(QList<int>, peaks);
        TSpectrum spectrum(20, 40);
        spectrum.SetMode(1);
        spectrum.SetHeight(20);
        spectrum.SetLineFallOff(lineFall);
        spectrum.SetPeakFallOff(peakFall);
        const int base = 35; // origin 5 rows up
        auto fft = Spectrum();
        for (int frame = 0; frame < values.size(); ++frame) {
            (*fft)[5] = values[frame];
            spectrum.Render(*fft, 0, -5);
            const int bar = bars[frame];
            const int peak = peaks[frame];
            const QString where = QStringLiteral("frame %1").arg(frame);
            QVERIFY2(RowsOf(spectrum.Frame(), 2, White) == (bar ? Run(base - 1, base - bar) : QList<int>()),
                     qPrintable(where));
            const QList<int> peakRows = peak > bar || bar == 0 ? QList<int>{base - peak} : QList<int>();
            QVERIFY2(RowsOf(spectrum.Frame(), 2, Yellow) == peakRows, qPrintable(where));
        }
    }

    // Column i starts at X + i x (Width + 1): bars Width pixels wide with a one-pixel gap, their
    // right and bottom edges left out. Line mode puts column i at X + i.
    void spectrumColumns_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<int>("drawn");
        QTest::newRow("bars of 5: X + 6i") << 1 << 5 << 3 << 6 << 5;
        QTest::newRow("bars of 3: X + 4i") << 1 << 3 << 0 << 4 << 3;
        QTest::newRow("bars of 1: X + 2i") << 1 << 1 << 7 << 2 << 1;
        QTest::newRow("lines: X + i") << 0 << 5 << 11 << 1 << 1;
    }
    void spectrumColumns() {
        QFETCH(int, mode);
        QFETCH(int, barWidth);
        QFETCH(int, x);
        QFETCH(int, pitch);
        QFETCH(int, drawn);
        TSpectrum spectrum(800, 30);
        spectrum.SetMode(mode);
        spectrum.SetWidth(barWidth);
        spectrum.SetHeight(20);
        spectrum.SetDrawPeak(false);
        spectrum.Render(*Spectrum(0.05f), x, -5);
        const QImage& frame = spectrum.Frame();
        const int base = 25;
        QSet<QPoint> expected;
        for (int i = 0; i < TSpectrum::Columns; ++i) {
            const int top = mode == 1 ? base - 20 : base - 19;
            const int bottom = mode == 1 ? base - 1 : base;
            expected += Block(x + pitch * i, top, x + pitch * i + drawn - 1, bottom);
        }
        QCOMPARE(Lit(frame), expected);
    }

    // Column i shows the FFT value i x Res + 5; Res is held within 0..3, so no frame reads past
    // the data (AddressSanitizer watches the heap copy).
    void spectrumRes_data() {
        QTest::addColumn<int>("res");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("column"); // -1: every column, -2: none
        QTest::newRow("res 1, first shown value") << 1 << 5 << 0;
        QTest::newRow("res 1, last") << 1 << 133 << 128;
        QTest::newRow("res 1, past the last") << 1 << 134 << -2;
        QTest::newRow("values 0..4 never shown") << 1 << 4 << -2;
        QTest::newRow("res 2") << 2 << 7 << 1;
        QTest::newRow("res 2, last") << 2 << 261 << 128;
        QTest::newRow("res 2, odd value skipped") << 2 << 8 << -2;
        QTest::newRow("res 3, last") << 3 << 389 << 128;
        QTest::newRow("res 0: every column shows value 5") << 0 << 5 << -1;
        QTest::newRow("res 4 held at 3") << 4 << 389 << 128;
        QTest::newRow("res 1000 held at 3") << 1000 << 389 << 128;
        QTest::newRow("res -1 held at 0") << -1 << 5 << -1;
        QTest::newRow("res INT_MIN held at 0") << INT_MIN << 5 << -1;
    }
    void spectrumRes() {
        QFETCH(int, res);
        QFETCH(int, index);
        QFETCH(int, column);
        TSpectrum spectrum(200, 30);
        spectrum.SetRes(res);
        spectrum.SetDrawPeak(false);
        auto fft = Spectrum();
        (*fft)[std::size_t(index)] = 0.05f;
        spectrum.Render(*fft, 0, -5);
        QSet<QPoint> expected;
        for (int i = 0; i < TSpectrum::Columns; ++i)
            if (column == -1 || i == column)
                expected += Block(i, 25 - 24, i, 25);
        QCOMPARE(Lit(spectrum.Frame()), expected);
    }

    // Modes other than 0 and 1 clear the frame and draw no columns, yet the heights go on
    // falling behind the scenes.
    void spectrumOtherModes_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("2") << 2;
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
    }
    void spectrumOtherModes() {
        QFETCH(int, mode);
        TSpectrum spectrum(20, 40);
        spectrum.SetHeight(20);
        spectrum.SetMode(1);
        spectrum.Render(*Spectrum(0.05f), 0, -5);
        QCOMPARE(RowsOf(spectrum.Frame(), 0, White).size(), 20);

        spectrum.SetMode(mode);
        spectrum.Render(*Spectrum(), 0, -5);
        QVERIFY(Lit(spectrum.Frame()).isEmpty());

        spectrum.SetMode(1);
        spectrum.Render(*Spectrum(), 0, -5);
        QCOMPARE(RowsOf(spectrum.Frame(), 0, White), Run(34, 21)); // 14: two falls, not one
    }

    // Start values, seen where they show: a new circle scope of 335 x 98 swings with a third of
    // the shorter side (32), a new oscilloscope with 50, a new spectrum is 100 high.
    void startValues() {
        const auto full = Wave(Entry(32767, 32767));

        TCircleScope circle(335, 98);
        QCOMPARE(circle.Offset(), 32);
        QCOMPARE(circle.Radius(), 30);
        QCOMPARE(circle.Res(), 2);
        circle.Render(*full, 167, 49);
        QCOMPARE(Lowest(circle.Frame(), 167), 49 + 30 + 15); // trunc(65534 / 131070 x 32)

        TOcilloScope scope(335, 98);
        QCOMPARE(scope.Offset(), 50);
        QCOMPARE(scope.Res(), 1);
        scope.Render(*full, 10, 40);
        QCOMPARE(Lit(scope.Frame()), Block(10, 40 + 24, 265, 40 + 24));

        TSpectrum spectrum(20, 200);
        QCOMPARE(spectrum.Height(), 100);
        QCOMPARE(spectrum.Width(), 5);
        QCOMPARE(spectrum.Res(), 1);
        QCOMPARE(spectrum.Mode(), 0);
        spectrum.Render(*Spectrum(0.5f), 0, -50);
        QCOMPARE(RowsOf(spectrum.Frame(), 0, White), Run(150, 50)); // bar 100 and the peak dot
        QCOMPARE(spectrum.Frame().pixel(0, 49), Black);

        // Each new object starts from the floor, whatever an earlier one showed.
        TSpectrum second(20, 200);
        second.Render(*Spectrum(), 0, -50);
        QCOMPARE(RowsOf(second.Frame(), 0, White), QList<int>{150}); // only the peak dot at 0
    }

    // Draw copies the finished frame to the target's (0, 0) and leaves the rest of the target.
    void drawCopiesToTarget_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("circle") << int(Circle);
        QTest::newRow("oscilloscope") << int(Oscilloscope);
        QTest::newRow("spectrum lines") << int(SpectrumLines);
        QTest::newRow("spectrum bars") << int(SpectrumBars);
    }
    void drawCopiesToTarget() {
        QFETCH(int, kind);
        QImage target(400, 300, QImage::Format_RGB32);
        target.fill(Qt::red);
        QImage frame;
        {
            QPainter painter(&target);
            const auto wave = Wave(Entry(20000, -3000));
            const auto fft = Spectrum(0.03f);
            if (kind == Circle) {
                TCircleScope vis(300, 120);
                vis.Draw(painter, *wave, 150, 60);
                frame = vis.Frame().copy();
            } else if (kind == Oscilloscope) {
                TOcilloScope vis(300, 120);
                vis.Draw(painter, *wave, 20, 60);
                frame = vis.Frame().copy();
            } else {
                TSpectrum vis(300, 120);
                vis.SetMode(kind == SpectrumBars ? 1 : 0);
                vis.SetWidth(1);
                vis.Draw(painter, *fft, 10, -20);
                frame = vis.Frame().copy();
            }
        }
        QVERIFY(!Lit(frame).isEmpty());
        QCOMPARE(target.copy(0, 0, 300, 120), frame);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                if (x >= 300 || y >= 120)
                    QCOMPARE(target.pixel(x, y), qRgb(255, 0, 0));
    }

    // Without FrameClear a frame is drawn over the last one; with it, over the background
    // colour, or over the background picture once one is set.
    void clearing_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("circle") << int(Circle);
        QTest::newRow("oscilloscope") << int(Oscilloscope);
        QTest::newRow("spectrum") << int(SpectrumLines);
    }
    void clearing() {
        QFETCH(int, kind);
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QRgb green = picture.pixel(0, 0);
        const auto wave = Wave();
        const auto fft = Spectrum(0.05f);
        TCircleScope circle(200, 100);
        TOcilloScope scope(200, 100);
        TSpectrum spectrum(200, 100);
        spectrum.SetHeight(20);
        // Two frames at two places, then the pixels of the first place.
        const auto drawAt = [&](int at) {
            if (kind == Circle)
                circle.Render(*wave, at, 50);
            else if (kind == Oscilloscope)
                scope.Render(*wave, at - 100, 50);
            else
                spectrum.Render(*fft, at - 100, 0);
        };
        const auto frame = [&]() -> const QImage& {
            return kind == Circle ? circle.Frame() : kind == Oscilloscope ? scope.Frame() : spectrum.Frame();
        };
        const auto setFrameClear = [&](bool on) {
            circle.SetFrameClear(on);
            scope.SetFrameClear(on);
            spectrum.SetFrameClear(on);
        };
        const auto setBackground = [&](bool on) {
            circle.SetBackGround(on, picture);
            scope.SetBackGround(on, picture);
            spectrum.SetBackGround(on, picture);
        };

        drawAt(100);
        const QSet<QPoint> first = Lit(frame());
        QVERIFY(!first.isEmpty());
        drawAt(105);
        const QSet<QPoint> second = Lit(frame());
        QSet<QPoint> moved;
        for (const QPoint& p : first)
            if (p.x() + 5 < 200)
                moved.insert(p + QPoint(5, 0));
        QCOMPARE(second, moved);
        QVERIFY(!second.contains(first));

        setFrameClear(false);
        drawAt(100);
        QCOMPARE(Lit(frame()), first + second);

        setFrameClear(true);
        setBackground(true);
        drawAt(100);
        QCOMPARE(frame().pixel(0, 0), green);
        QCOMPARE(Lit(frame(), green), first);

        // The picture covered the whole frame: the next plain clear has to repaint it all.
        setBackground(false);
        drawAt(100);
        QCOMPARE(Lit(frame()), first);

        circle.SetBackColor(0xFF0000); // blue
        scope.SetBackColor(0xFF0000);
        spectrum.SetBackColor(0xFF0000);
        drawAt(100);
        QCOMPARE(frame().pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(Lit(frame(), qRgb(0, 0, 255)), first);
    }

    // A cleared frame keeps nothing of the last one, wherever that one drew (clearing repaints
    // only where the last frames drew), and a new background colour reaches every pixel.
    void clearingLeavesNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("origin");
        for (int mode = 0; mode <= 2; ++mode) {
            QTest::addRow("circle, mode %d", mode) << int(Circle) << mode << QPoint(100, 60);
            QTest::addRow("circle, mode %d, over the corner", mode) << int(Circle) << mode << QPoint(190, 5);
            QTest::addRow("oscilloscope, mode %d", mode) << int(Oscilloscope) << mode << QPoint(-40, 60);
            QTest::addRow("oscilloscope, mode %d, over the top", mode)
                << int(Oscilloscope) << mode << QPoint(5, 2);
        }
        QTest::newRow("spectrum, lines") << int(SpectrumLines) << 0 << QPoint(60, -60);
        QTest::newRow("spectrum, bars") << int(SpectrumBars) << 1 << QPoint(-100, -30);
    }
    void clearingLeavesNothing() {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(QPoint, origin);
        auto wave = Wave();
        for (std::size_t k = 0; k < wave->size(); ++k)
            (*wave)[k] = Entry(int(30000 * std::sin(double(k) / 7)), int(30000 * std::sin(double(k) / 3)));
        auto fft = Spectrum();
        for (std::size_t k = 0; k < fft->size(); ++k)
            (*fft)[k] = float(k % 13) / 100.0f;
        TCircleScope circle(200, 120);
        TOcilloScope scope(200, 120);
        TSpectrum spectrum(200, 120);
        const auto draw = [&](int drawMode) -> const QImage& {
            if (kind == Circle) {
                circle.SetMode(drawMode);
                circle.Render(*wave, origin.x(), origin.y());
                return circle.Frame();
            }
            if (kind == Oscilloscope) {
                scope.SetMode(drawMode);
                scope.Render(*wave, origin.x(), origin.y());
                return scope.Frame();
            }
            spectrum.SetMode(drawMode);
            spectrum.Render(*fft, origin.x(), origin.y());
            return spectrum.Frame();
        };
        QVERIFY(!Lit(draw(mode)).isEmpty());
        QVERIFY(!Lit(draw(mode)).isEmpty());
        QVERIFY(Lit(draw(kind == Circle || kind == Oscilloscope ? 3 : 2)).isEmpty());
        QVERIFY(!Lit(draw(mode)).isEmpty());
        circle.SetBackColor(0x00FF00);
        scope.SetBackColor(0x00FF00);
        spectrum.SetBackColor(0x00FF00);
        QVERIFY(Lit(draw(kind == Circle || kind == Oscilloscope ? 3 : 2), qRgb(0, 255, 0)).isEmpty());
    }

    // Lines keep to the pixels of the exact line however far outside the frame their ends lie.
    void canvasClipsLines_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<QPoint>>("pixels");
        QList<QPoint> diagonal, column, row, shallow, steep;
        for (int i = 0; i < 50; ++i) {
            diagonal << QPoint(i, i);
            column << QPoint(20, i);
            row << QPoint(i, 7);
        }
        for (int i = 0; i < 50; ++i) { // i / 4 rounded half up
            shallow << QPoint(i, (i + 2) / 4);
            steep << QPoint((i + 2) / 4, i);
        }
        QTest::newRow("diagonal through the frame")
            << QPoint(-1000000, -1000000) << QPoint(1000000, 1000000) << diagonal;
        QTest::newRow("vertical from far above to far below")
            << QPoint(20, -2000000000) << QPoint(20, 2000000000) << column;
        QTest::newRow("horizontal, right to left") << QPoint(1000000, 7) << QPoint(-1000000, 7) << row;
        QTest::newRow("shallow, leaving through the right") << QPoint(0, 0) << QPoint(400, 100) << shallow;
        QTest::newRow("steep, leaving through the bottom") << QPoint(0, 0) << QPoint(100, 400) << steep;
        QList<QPoint> fromAbove, fromBelow;
        for (int x = 0; x < 50; ++x) { // x / 2 rounded half up, from 10 rows above or below
            if (x >= 19)
                fromAbove << QPoint(x, -10 + (x + 1) / 2);
            if (x >= 21)
                fromBelow << QPoint(x, 60 - (x + 1) / 2);
        }
        QTest::newRow("shallow, entering through the top") << QPoint(0, -10) << QPoint(100, 40) << fromAbove;
        QTest::newRow("shallow, entering through the bottom")
            << QPoint(0, 60) << QPoint(100, 10) << fromBelow;
        QTest::newRow("entirely outside") << QPoint(-10, -10) << QPoint(60, -1) << QList<QPoint>();
        QTest::newRow("end point left out") << QPoint(3, 3) << QPoint(3, 4) << QList<QPoint>{QPoint(3, 3)};
        QTest::newRow("zero length draws nothing") << QPoint(3, 3) << QPoint(3, 3) << QList<QPoint>();
    }
    void canvasClipsLines() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QList<QPoint>, pixels);
        VisCanvas canvas(50, 50);
        canvas.SetPen(0xFFFFFF);
        canvas.MoveTo(from.x(), from.y());
        canvas.LineTo(to.x(), to.y());
        QCOMPARE(Lit(canvas.Image()), QSet<QPoint>(pixels.begin(), pixels.end()));
    }

    // Res beyond what the data holds draws as the largest step that stays inside it.
    void resHeldInRange_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("res");
        QTest::addColumn<int>("sameAs");
        QTest::newRow("oscilloscope 9 as 8") << int(Oscilloscope) << 9 << 8;
        QTest::newRow("oscilloscope INT_MAX as 8") << int(Oscilloscope) << INT_MAX << 8;
        QTest::newRow("oscilloscope -3 as 0") << int(Oscilloscope) << -3 << 0;
        QTest::newRow("circle 9 as 8") << int(Circle) << 9 << 8;
        QTest::newRow("circle -1 as 0") << int(Circle) << -1 << 0;
        QTest::newRow("spectrum 4 as 3") << int(SpectrumLines) << 4 << 3;
    }
    void resHeldInRange() {
        QFETCH(int, kind);
        QFETCH(int, res);
        QFETCH(int, sameAs);
        // A different value in every entry, so that every step shows differently.
        auto wave = Wave();
        for (std::size_t k = 0; k < wave->size(); ++k)
            (*wave)[k] = Entry(int((k * 7919) % 65536) - 32768, int((k * 104729) % 65536) - 32768);
        auto fft = Spectrum();
        for (std::size_t k = 0; k < fft->size(); ++k)
            (*fft)[k] = float(k % 9) / 200.0f;
        const auto draw = [&](int r) {
            if (kind == Circle) {
                TCircleScope vis(300, 300);
                vis.SetRes(r);
                vis.Render(*wave, 150, 150);
                return vis.Frame().copy();
            }
            if (kind == Oscilloscope) {
                TOcilloScope vis(300, 100);
                vis.SetRes(r);
                vis.Render(*wave, 10, 50);
                return vis.Frame().copy();
            }
            TSpectrum vis(150, 60);
            vis.SetRes(r);
            vis.Render(*fft, 0, -10);
            return vis.Frame().copy();
        };
        const QImage held = draw(res);
        QCOMPARE(held, draw(sameAs));
        QVERIFY(held != draw(sameAs == 0 ? 1 : sameAs - 1));
    }

    // Sizes down to nothing and settings at the ends of their range: every frame is drawn
    // without a crash or a read outside the data (the sanitizer builds watch both).
    void oddSizesAndSettings_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("0 x 0") << QSize(0, 0);
        QTest::newRow("negative") << QSize(-5, 10);
        QTest::newRow("0 wide") << QSize(0, 40);
        QTest::newRow("1 x 1") << QSize(1, 1);
        QTest::newRow("3 x 2") << QSize(3, 2);
        QTest::newRow("1 x 300") << QSize(1, 300);
        QTest::newRow("64 x 48") << QSize(64, 48);
    }
    void oddSizesAndSettings() {
        QFETCH(QSize, size);
        const QSize expected = size.width() > 0 && size.height() > 0 ? size : QSize(0, 0);
        const auto loud = Wave(Entry(-32768, -32768));
        const auto fft = Spectrum(std::numeric_limits<float>::max());
        const int ints[] = {INT_MIN, -1, 0, 1, 9, INT_MAX};
        QImage target(80, 60, QImage::Format_RGB32);
        QPainter painter(&target);

        TCircleScope circle(size.width(), size.height());
        TOcilloScope scope(size.width(), size.height());
        TSpectrum spectrum(size.width(), size.height());
        QCOMPARE(circle.Frame().size(), expected);
        QCOMPARE(scope.Frame().size(), expected);
        QCOMPARE(spectrum.Frame().size(), expected);
        for (int mode = -1; mode <= 3; ++mode) {
            for (int value : ints) {
                circle.SetMode(mode);
                circle.SetRes(value);
                circle.SetRadius(value);
                circle.SetOffset(value);
                scope.SetMode(mode);
                scope.SetRes(value);
                scope.SetOffset(value);
                spectrum.SetMode(mode);
                spectrum.SetRes(value);
                spectrum.SetHeight(value);
                spectrum.SetWidth(value);
                spectrum.SetLineFallOff(value);
                spectrum.SetPeakFallOff(Opposite(value));
                for (int origin : ints) {
                    circle.Draw(painter, *loud, origin, Opposite(origin));
                    scope.Draw(painter, *loud, origin, origin);
                    spectrum.Draw(painter, *fft, Opposite(origin), origin);
                }
            }
        }
        QCOMPARE(circle.Frame().size(), expected);
        QCOMPARE(spectrum.Frame().size(), expected);
    }

    // Once drawing has started, a frame of any display in any mode allocates nothing.
    void frameAllocatesNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        for (int mode = 0; mode <= 2; ++mode) {
            QTest::addRow("circle, mode %d", mode) << int(Circle) << mode;
            QTest::addRow("oscilloscope, mode %d", mode) << int(Oscilloscope) << mode;
            QTest::addRow("spectrum, mode %d", mode) << int(SpectrumLines) << mode;
        }
    }
    void frameAllocatesNothing() {
#if GIP_COUNTS_ALLOCATIONS
        QFETCH(int, kind);
        QFETCH(int, mode);
        QImage target(640, 360, QImage::Format_RGB32);
        QPainter painter(&target);
        const auto wave = Wave(Entry(12000, 9000));
        const auto fft = Spectrum(0.02f);
        TCircleScope circle(640, 360);
        TOcilloScope scope(640, 360);
        TSpectrum spectrum(640, 360);
        circle.SetMode(mode);
        scope.SetMode(mode);
        spectrum.SetMode(mode);
        const auto frame = [&] {
            if (kind == Circle)
                circle.Draw(painter, *wave, 320, 180);
            else if (kind == Oscilloscope)
                scope.Draw(painter, *wave, 192, 180);
            else
                spectrum.Draw(painter, *fft, 255, -120);
        };
        frame(); // the target's painter may set itself up on first use
        tAllocations = 0;
        tCounting = true;
        frame();
        frame();
        tCounting = false;
        QCOMPARE(tAllocations, 0L);
        // The count sees what it should: a painter's own state is allocated.
        tCounting = true;
        { const QImage probe(8, 8, QImage::Format_RGB32); }
        tCounting = false;
        QVERIFY(tAllocations > 0);
#else
        QSKIP("the sanitizer's allocator is not counted");
#endif
    }
};

QTEST_GUILESS_MAIN(TestVisual)
#include "tst_visual.moc"
