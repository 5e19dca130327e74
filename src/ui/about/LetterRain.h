#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <array>

class QPainter;

// One falling letter of the rain.
struct TDrop {
    qint32 column = 0;    // 0 .. matrixWidth - 1
    qint32 row = 0;       // 0 .. matrixHeight + 1
    qint32 speed = 1;     // moves on every speed-th frame, 1 .. 3
    qint32 intensity = 0; // brightness, 0 .. 99
    char16_t lastLetter = 0;
};

// The about box's rain of green letters on black: a fixed set of drops, two per column, each
// redrawing its head letter every frame and falling at its own pace. It draws into an image
// the size of the window, kept from frame to frame, which the window paints.
class LetterRain {
public:
    static constexpr int MaxDrops = 5000;

    explicit LetterRain(const QString& letters = QStringLiteral("gip"));

    // Blackens the image at the given size and sets the drops up anew for that many cells.
    void SetupMatrix(int bitmapWidth, int bitmapHeight);
    void InitDrops();
    // A new drop, in the next column; none once there are MaxDrops.
    void AddDrop();
    // One frame: every drop draws a random letter and the slow ones wait.
    void StepMatrix();
    void DrawLetter(TDrop& drop, char16_t letter);

    static QColor HeadColour(int intensity);
    static QColor TrailColour(int intensity);

    const QImage& Image() const { return outCanvas; }
    QRandomGenerator& Random() { return random_; }

    QString Letters;
    int matrixWidth = 0;
    int matrixHeight = 0;
    int charWidth = 8;
    int charHeight = 12;
    int DropCount = 0;
    int FrameCount = 0;
    std::array<TDrop, MaxDrops> Drops{};

private:
    void DrawLetter(QPainter& painter, TDrop& drop, char16_t letter);
    void FillCell(QPainter& painter, int x, int row, const QColor& colour, char16_t letter);

    QImage outCanvas;
    QFont font_;
    QRandomGenerator random_;
};
