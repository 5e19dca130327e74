#include "visual/spectrum_vis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// v x 500 truncated, no higher than top. The product is not rounded to single precision first:
// 0.01f shows as 4, not 5. A value that is not a number shows nothing.
int ColumnHeight(float value, int top) {
    const double scaled = double(std::fabs(value)) * 500.0;
    if (scaled > double(top))
        return top;
    if (scaled >= 0.0)
        return int(scaled);
    return 0;
}

// A height that rises to the new value at once and otherwise sinks by fall per frame, never
// below 0. Held within int so that odd fall settings cannot overflow it.
int Follow(int current, int target, int fall) {
    std::int64_t next = target >= current ? target : std::int64_t(current) - fall;
    next = std::min<std::int64_t>(next, std::numeric_limits<int>::max());
    return next < 0 ? 0 : int(next);
}

} // namespace

TSpectrum::TSpectrum(int Width, int Height) : VisBuff(Width, Height), BackBmp(VisBuff.Image().copy()) {}

void TSpectrum::SetRes(int value) {
    DrawRes = std::clamp(value, 0, MaxRes);
}

void TSpectrum::SetBackGround(bool Active, const QImage& BkgCanvas) {
    UseBkg = Active;
    LoadBackground(BackBmp, BkgCanvas);
}

void TSpectrum::Draw(QPainter& target, const TFFTData& FFTData, int X, int Y) {
    Render(FFTData, X, Y);
    Blit(target);
}

void TSpectrum::Render(const TFFTData& FFTData, int X, int Y) {
    const std::int64_t base = std::int64_t(Y) + VisBuff.Height();
    if (FrmClear) {
        VisBuff.Fill(BkgColor);
        if (UseBkg)
            VisBuff.CopyFrom(BackBmp);
    }
    VisBuff.SetPen(PenColor);
    for (int i = 0; i < Columns; ++i) {
        const int y = ColumnHeight(FFTData[std::size_t(i * DrawRes + FirstValue)], SpecHeight);
        FFTPeacks[i] = Follow(FFTPeacks[i], y, PeakFall);
        FFTFallOff[i] = Follow(FFTFallOff[i], y, LineFall);
        const int peak = FFTPeacks[i];
        const int bar = FFTFallOff[i];
        if (DrawType == 0) {
            const std::int64_t x = std::int64_t(X) + i;
            VisBuff.MoveTo(x, base);
            VisBuff.LineTo(x, base - bar);
            if (ShowPeak)
                VisBuff.SetPixel(x, base - peak, PenColor);
        } else if (DrawType == 1) {
            const std::int64_t x0 = std::int64_t(X) + std::int64_t(i) * (std::int64_t(ColWidth) + 1);
            if (ShowPeak) {
                VisBuff.SetPen(PeakColor);
                VisBuff.MoveTo(x0, base - peak);
                VisBuff.LineTo(x0 + ColWidth, base - peak);
            }
            VisBuff.SetPen(PenColor);
            VisBuff.FillRect(x0, base - bar, x0 + ColWidth, base, PenColor);
        }
    }
}
