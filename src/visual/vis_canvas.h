#pragma once

#include "visual/vis_data.h"

#include <QImage>
#include <cstdint>

class QPainter;

// An off-screen frame with the drawing rules the renderers are written for: a line runs from
// the pen's position to its end point and leaves the end point undrawn, a rectangle leaves out
// its right and bottom edge, and whatever falls outside the image is dropped. Coordinates are
// 64-bit so that no sum of settings overflows; a line's work is bounded by the image, not by
// how far outside it its ends lie.
//
// Drawing writes straight into the image's pixels: no painter, pen or path is made, so a frame
// allocates nothing as long as nobody holds a copy of Image() (a copy would make the next
// write detach). A fill in the colour of the last fill only repaints the box that was drawn
// into since: at full-screen sizes clearing the whole frame would cost more than the drawing.
class VisCanvas {
public:
    // Negative sizes count as 0. A size the machine cannot hold leaves the canvas empty; every
    // operation on an empty canvas does nothing.
    VisCanvas(int width, int height);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage& Image() const { return image_; }

    static QRgb ToRgb(TColor color);

    void Fill(TColor color);
    // Copies picture's pixels at (0, 0); the part that does not fit is dropped. Pixels the
    // picture does not cover keep what they held.
    void CopyFrom(const QImage& picture);

    void SetPen(TColor color) { pen_ = ToRgb(color); }
    void MoveTo(std::int64_t x, std::int64_t y);
    // Draws from the pen's position up to, not including, (x, y) and leaves the pen there.
    void LineTo(std::int64_t x, std::int64_t y);
    void SetPixel(std::int64_t x, std::int64_t y, TColor color);
    // Fills the pixels with left <= x < right and top <= y < bottom (corners in any order).
    void FillRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, TColor color);

    // One block copy of the whole frame to the target's (0, 0).
    void BlitTo(QPainter& target) const;

private:
    void Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    void Touch(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);

    QImage image_;
    // True while every pixel outside the dirty box holds filled_: the state a fill leaves.
    bool uniform_ = false;
    QRgb filled_ = 0;
    // Pixels left <= x < right, top <= y < bottom, inside the image; empty when left >= right.
    int dirtyLeft_ = 0;
    int dirtyTop_ = 0;
    int dirtyRight_ = 0;
    int dirtyBottom_ = 0;
    QRgb pen_ = 0xff000000u;
    std::int64_t penX_ = 0;
    std::int64_t penY_ = 0;
};

// Copies a background picture into a renderer's background image (nothing into an empty one).
void LoadBackground(QImage& background, const QImage& picture);
