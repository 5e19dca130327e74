/*
 * Implements an off-screen RGB32 frame that writes pixels directly into the image, clipping every
 * line, pixel and rectangle to it. Each drawing call reports its clipped area to Touch, which
 * grows one dirty box. Fill repaints only that box when the previous fill used the same colour;
 * otherwise it repaints the whole image. CopyFrom writes without reporting, so it clears uniform_
 * and the next fill repaints everything. Lines pass through Held and then Walk, which clips the
 * range of steps before its loop, so a line's work is bounded by the image size.
 */
#include "visual/vis_canvas.h"

#include <QPainter>
#include <algorithm>

namespace {

// Ends of lines are held within this distance of the origin, so that the stepping below
// cannot overflow 64 bits. No image comes near; a line only changes where one of its ends
// lies beyond it, which takes settings far outside any sensible range.
constexpr std::int64_t CoordinateLimit = std::int64_t(1) << 29;

// With ends held to ±2^29, each run is at most 2^30, so 2 * first * minorRun in Walk stays near
// 2^61.
std::int64_t Held(std::int64_t v) {
    return std::clamp(v, -CoordinateLimit, CoordinateLimit);
}

// Steps t = 0 .. steps - 1 along the major axis; the minor coordinate is the exact line's,
// rounded half up: minor0 + minorSign * floor((2 t minorRun + steps) / (2 steps)). Only the
// steps whose major coordinate lies inside [0, majorSize) are visited, and the walk stops once
// the minor coordinate has left [0, minorSize) for good.
template <typename Plot>
void Walk(std::int64_t major0, std::int64_t minor0, std::int64_t steps, int majorSign, int minorSign,
          std::int64_t minorRun, std::int64_t majorSize, std::int64_t minorSize, Plot plot) {
    // For majorSign > 0 the major coordinate is major0 + t, and keeping it in [0, majorSize - 1]
    // gives t >= -major0 and t <= majorSize - 1 - major0. For majorSign < 0 it is major0 - t,
    // which gives the mirrored bounds.
    std::int64_t first = 0;
    std::int64_t last = steps - 1;
    if (majorSign > 0) {
        first = std::max(first, -major0);
        last = std::min(last, majorSize - 1 - major0);
    } else {
        first = std::max(first, major0 - (majorSize - 1));
        last = std::min(last, major0);
    }
    if (first > last)
        return;
    // A flat line stays on its one row or column, so if that lies outside nothing can ever be
    // plotted; without this check the loop would still run every clipped step.
    if (minorRun == 0 && (minor0 < 0 || minor0 >= minorSize))
        return;
    // The running quotient starts at first rather than 0, so a clipped start costs one division.
    // For (0,0) to (4,2): den = 8 and num = 4, and the loop yields minors 0, 1, 1, 2 for t = 0..3,
    // with 0.5 and 1.5 rounding up.
    const std::int64_t den = 2 * steps;
    const std::int64_t num = 2 * first * minorRun + steps;
    std::int64_t whole = num / den;
    std::int64_t rest = num % den;
    for (std::int64_t t = first; t <= last; ++t) {
        const std::int64_t minor = minor0 + minorSign * whole;
        if (minor >= 0 && minor < minorSize)
            plot(major0 + majorSign * t, minor);
        else if (minorSign > 0 ? minor >= minorSize : minor < 0)
            return;
        rest += 2 * minorRun;
        if (rest >= den) {
            rest -= den;
            ++whole;
        }
    }
}

} // namespace

// A failed allocation leaves image_ null, and every later call then returns early. The first fill
// is black and equals ToRgb(0), so an early Fill(0) with nothing drawn writes no pixels.
VisCanvas::VisCanvas(int width, int height) {
    if (width > 0 && height > 0)
        image_ = QImage(width, height, QImage::Format_RGB32);
    if (!image_.isNull()) {
        image_.fill(QColor(Qt::black));
        uniform_ = true;
        filled_ = ToRgb(0);
    }
}

// Swaps the 0x00BBGGRR layout into Qt's order with full alpha; 0x0000FF gives pure red.
QRgb VisCanvas::ToRgb(TColor color) {
    return qRgb(int(color & 0xffu), int((color >> 8) & 0xffu), int((color >> 16) & 0xffu));
}

void VisCanvas::Fill(TColor color) {
    if (image_.isNull())
        return;
    const QRgb rgb = ToRgb(color);
    // A different colour, or pixels written since without being reported, means the dirty box
    // alone is not enough, so the box becomes the whole image. After the repaint the box is
    // emptied.
    if (!uniform_ || filled_ != rgb) {
        dirtyLeft_ = dirtyTop_ = 0;
        dirtyRight_ = image_.width();
        dirtyBottom_ = image_.height();
    }
    for (int y = dirtyTop_; y < dirtyBottom_; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + dirtyLeft_, row + dirtyRight_, rgb);
    }
    uniform_ = true;
    filled_ = rgb;
    dirtyLeft_ = dirtyTop_ = dirtyRight_ = dirtyBottom_ = 0;
}

void VisCanvas::Touch(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, image_.width());
    bottom = std::min<std::int64_t>(bottom, image_.height());
    if (left >= right || top >= bottom)
        return;
    // An empty box is replaced instead of merged: taking the min with its zeros would pull left
    // and top to 0.
    if (dirtyLeft_ >= dirtyRight_) {
        dirtyLeft_ = int(left);
        dirtyTop_ = int(top);
        dirtyRight_ = int(right);
        dirtyBottom_ = int(bottom);
        return;
    }
    dirtyLeft_ = std::min(dirtyLeft_, int(left));
    dirtyTop_ = std::min(dirtyTop_, int(top));
    dirtyRight_ = std::max(dirtyRight_, int(right));
    dirtyBottom_ = std::max(dirtyBottom_, int(bottom));
}

void VisCanvas::CopyFrom(const QImage& picture) {
    // The copy moves raw bytes, which is only valid between identical formats; bytes is the
    // narrower width times 4 bytes per pixel.
    if (image_.isNull() || picture.format() != image_.format())
        return;
    const int rows = std::min(image_.height(), picture.height());
    const qsizetype bytes = qsizetype(std::min(image_.width(), picture.width())) * qsizetype(sizeof(QRgb));
    for (int y = 0; y < rows; ++y)
        std::copy_n(picture.constScanLine(y), bytes, image_.scanLine(y));
    // The copied pixels lie outside the dirty box, so the frame can no longer count as one colour.
    uniform_ = false;
}

void VisCanvas::MoveTo(std::int64_t x, std::int64_t y) {
    penX_ = x;
    penY_ = y;
}

// The end point is excluded from the segment, so in a chain of LineTo calls each shared vertex is
// drawn once, as the start of the next segment.
void VisCanvas::LineTo(std::int64_t x, std::int64_t y) {
    Line(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

void VisCanvas::Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (image_.isNull())
        return;
    x0 = Held(x0);
    y0 = Held(y0);
    x1 = Held(x1);
    y1 = Held(y1);
    const std::int64_t runX = x1 >= x0 ? x1 - x0 : x0 - x1;
    const std::int64_t runY = y1 >= y0 ? y1 - y0 : y0 - y1;
    // A zero-length line would only draw its excluded end point, so it draws nothing.
    if (runX == 0 && runY == 0)
        return;
    // Right and bottom are exclusive, hence + 1; Touch clips the box to the image.
    Touch(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    const int signX = x1 >= x0 ? 1 : -1;
    const int signY = y1 >= y0 ? 1 : -1;
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const QRgb pen = pen_;
    // The longer run becomes the major axis, and diagonals go along x. For y-major lines the
    // arguments are swapped, so the plot callback receives (y, x).
    if (runX >= runY) {
        Walk(x0, y0, runX, signX, signY, runY, image_.width(), image_.height(),
             [&](std::int64_t x, std::int64_t y) { reinterpret_cast<QRgb*>(bits + y * stride)[x] = pen; });
    } else {
        Walk(y0, x0, runY, signY, signX, runX, image_.height(), image_.width(),
             [&](std::int64_t y, std::int64_t x) { reinterpret_cast<QRgb*>(bits + y * stride)[x] = pen; });
    }
}

void VisCanvas::SetPixel(std::int64_t x, std::int64_t y, TColor color) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(int(y)))[x] = ToRgb(color);
    Touch(x, y, x + 1, y + 1);
}

void VisCanvas::FillRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                         TColor color) {
    // Swapping first lets the corners come in any order, and clipping follows.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, image_.width());
    bottom = std::min<std::int64_t>(bottom, image_.height());
    if (left >= right || top >= bottom)
        return;
    Touch(left, top, right, bottom);
    const QRgb rgb = ToRgb(color);
    for (std::int64_t y = top; y < bottom; ++y)
        std::fill(reinterpret_cast<QRgb*>(image_.scanLine(int(y))) + left,
                  reinterpret_cast<QRgb*>(image_.scanLine(int(y))) + right, rgb);
}

void VisCanvas::BlitTo(QPainter& target) const {
    if (!image_.isNull())
        target.drawImage(QPoint(0, 0), image_);
}

// Goes through QPainter rather than raw bytes, so a picture in any format is converted.
void LoadBackground(QImage& background, const QImage& picture) {
    if (background.isNull())
        return;
    QPainter painter(&background);
    painter.drawImage(QPoint(0, 0), picture);
}
