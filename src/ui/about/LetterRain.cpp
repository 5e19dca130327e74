/*
 * Paints a rain of letters into an image kept from frame to frame. SetupMatrix sizes and blackens
 * the image, cuts it into 8 by 12 pixel cells and has InitDrops and AddDrop make two drops per
 * column. After that, each StepMatrix call has every drop draw a random letter at its head, a
 * trail-coloured cell above it and a black cell far above. Drops then move down on the frames
 * their speed allows.
 */
#include "LetterRain.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// The green channel is c, red is 150/255 of it and blue 100/255, so 255 gives (150, 255, 100).
QColor Shade(int c) {
    return QColor(c * 150 / 255, c, c * 100 / 255);
}

} // namespace

LetterRain::LetterRain(const QString& letters)
    : Letters(letters), random_(QRandomGenerator::global()->generate()) {
    font_.setStyleStrategy(QFont::NoAntialias); // crisp cells in exactly the drop's colours
    // A 12-pixel cell holds a whole letter, descender included, as the letters are 12 high.
    int size = 12;
    font_.setPixelSize(size);
    // Shrinks the font one pixel at a time until its line height fits the 12-pixel cell, stopping
    // at 6.
    while (size > 6 && QFontMetrics(font_).height() > 12)
        font_.setPixelSize(--size);
}

QColor LetterRain::HeadColour(int intensity) {
    return Shade(intensity * 255 / 100);
}

QColor LetterRain::TrailColour(int intensity) {
    // A third as bright as the head: intensity 99 gives 252 / 3 = 84, so (49, 84, 32).
    return Shade(intensity * 255 / 100 / 3);
}

void LetterRain::SetupMatrix(int bitmapWidth, int bitmapHeight) {
    // The image is at least 1 by 1, but the cell counts come from the raw size, so a zero width
    // gets no drops.
    outCanvas = QImage(qMax(bitmapWidth, 1), qMax(bitmapHeight, 1), QImage::Format_RGB32);
    outCanvas.fill(Qt::black);
    charWidth = 8;
    charHeight = 12;
    matrixWidth = bitmapWidth / charWidth;
    matrixHeight = bitmapHeight / charHeight;
    InitDrops();
}

void LetterRain::InitDrops() {
    DropCount = 0;
    for (int i = 0; i < 2 * matrixWidth; ++i)
        AddDrop();
}

void LetterRain::AddDrop() {
    if (DropCount >= MaxDrops || matrixWidth <= 0)
        return;
    TDrop& drop = Drops[size_t(DropCount)];
    // The column wraps around, so 2 * matrixWidth drops put two in each column.
    drop.column = DropCount % matrixWidth;
    drop.row = matrixHeight > 0 ? random_.bounded(matrixHeight) : 0;
    drop.speed = random_.bounded(1, 4);
    drop.intensity = random_.bounded(100);
    ++DropCount;
}

void LetterRain::StepMatrix() {
    if (Letters.isEmpty())
        return;
    QPainter painter(&outCanvas); // one painter for the whole frame
    painter.setFont(font_);
    for (int i = 0; i < DropCount; ++i) {
        TDrop& drop = Drops[size_t(i)];
        DrawLetter(painter, drop, Letters.at(random_.bounded(int(Letters.size()))).unicode());
        // The row only moves on frames that the speed divides. Once it passes matrixHeight + 1,
        // the drop starts again at the top with a new speed and brightness.
        if (FrameCount % drop.speed == 0 && ++drop.row > matrixHeight + 1) {
            drop.row = 0;
            drop.speed = random_.bounded(1, 4);
            drop.intensity = random_.bounded(100);
        }
    }
    ++FrameCount;
}

void LetterRain::FillCell(QPainter& painter, int x, int row, const QColor& colour, char16_t letter) {
    const QRect cell(x, row * charHeight, charWidth, charHeight);
    painter.fillRect(cell, Qt::black);
    if (letter == 0)
        return;
    painter.setPen(colour);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString(QChar(letter)));
}

void LetterRain::DrawLetter(TDrop& drop, char16_t letter) {
    QPainter painter(&outCanvas);
    painter.setFont(font_);
    DrawLetter(painter, drop, letter);
}

void LetterRain::DrawLetter(QPainter& painter, TDrop& drop, char16_t letter) {
    drop.lastLetter = letter;
    const int x = drop.column * charWidth;
    // The cell 40 rows up goes black, which keeps the trails short on a window this size.
    int erased = drop.row - 40;
    // Wraps around the matrixHeight + 1 rows: row 5 with matrixHeight 30 gives -35, then -4, then
    // 27.
    while (erased < 0)
        erased += matrixHeight + 1;
    FillCell(painter, x, erased, Qt::black, 0);
    if (drop.row > 0)
        FillCell(painter, x, drop.row - 1, TrailColour(drop.intensity), drop.lastLetter);
    FillCell(painter, x, drop.row, HeadColour(drop.intensity), letter);
}
