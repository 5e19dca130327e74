#include "visual/circle_vis.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

TCircleScope::TCircleScope(int Width, int Height)
    : VisBuff(Width, Height), BackBmp(VisBuff.Image().copy()), ScopeOff(std::min(Width, Height) / 3) {}

void TCircleScope::SetRes(int value) {
    DrawRes = std::clamp(value, 0, MaxRes);
}

void TCircleScope::SetBackGround(bool Active, const QImage& BkgCanvas) {
    UseBkg = Active;
    LoadBackground(BackBmp, BkgCanvas);
}

void TCircleScope::Draw(QPainter& target, const TWaveData& WaveData, int X, int Y) {
    Render(WaveData, X, Y);
    Blit(target);
}

void TCircleScope::Render(const TWaveData& WaveData, int X, int Y) {
    if (FrmClear) {
        VisBuff.Fill(BkgColor);
        if (UseBkg)
            VisBuff.CopyFrom(BackBmp);
    }
    VisBuff.SetPen(PenColor);
    const std::int64_t start = std::int64_t(Y) + ScaledAmplitude(WaveData[0], ScopeOff) + ScopeRad;
    VisBuff.MoveTo(X, start);
    for (int i = 1; i < Points; ++i) {
        // A full turn is 6.28 here, not 2 pi, and the angle is held in single precision: the
        // last point stops a little short of the first.
        const float angle = float(double(i) / 256.0 * 6.28);
        const std::int64_t r = ScaledAmplitude(WaveData[std::size_t(i * DrawRes)], ScopeOff) + ScopeRad;
        const std::int64_t x = std::int64_t(X) + std::int64_t(std::sin(double(angle)) * double(r));
        const std::int64_t y = std::int64_t(Y) + std::int64_t(std::cos(double(angle)) * double(r));
        switch (DrawType) {
        case 0:
            VisBuff.LineTo(x, y);
            break;
        case 1:
            VisBuff.MoveTo(X, Y);
            VisBuff.LineTo(x, y);
            break;
        case 2:
            VisBuff.SetPixel(x, y, PenColor);
            break;
        default:
            break;
        }
    }
    // Runs in every mode from wherever the pen stands: it closes the outline, joins the last
    // spoke's tip to the start, or (dots) draws nothing from the start point to itself.
    VisBuff.LineTo(X, start);
}
