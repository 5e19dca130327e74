/*
 * Draws a waveform trace into an off-screen canvas: Render clears the frame, then walks the points
 * rightward from X, point i reading entry i × DrawRes; Blit copies the image out, and Draw does
 * both.
 */
#include "visual/osc_vis.h"

#include <QPainter>
#include <algorithm>

TOcilloScope::TOcilloScope(int Width, int Height) : VisBuff(Width, Height), BackBmp(VisBuff.Image().copy()) {}

void TOcilloScope::SetRes(int value) {
    DrawRes = std::clamp(value, 0, MaxRes);
}

void TOcilloScope::SetBackGround(bool Active, const QImage& BkgCanvas) {
    UseBkg = Active;
    LoadBackground(BackBmp, BkgCanvas);
}

void TOcilloScope::Draw(QPainter& target, const TWaveData& WaveData, int X, int Y) {
    Render(WaveData, X, Y);
    Blit(target);
}

void TOcilloScope::Render(const TWaveData& WaveData, int X, int Y) {
    if (FrmClear) {
        // With a background the colour fill is skipped and the image is copied in instead.
        if (UseBkg)
            VisBuff.CopyFrom(BackBmp);
        else
            VisBuff.Fill(BkgColor);
    }
    VisBuff.SetPen(PenColor);
    // The first point is only moved to; mode 0 draws its first segment from here.
    VisBuff.MoveTo(X, std::int64_t(Y) + ScaledAmplitude(WaveData[0], ScopeOff));
    // At the default Res 1 point 256 reads entry 256, at MaxRes 8 entry 2048; Res 0 reads entry 0
    // for every point, giving a flat trace.
    for (int i = 1; i < Points; ++i) {
        const std::int64_t x = std::int64_t(X) + i;
        const std::int64_t y =
            std::int64_t(Y) + ScaledAmplitude(WaveData[std::size_t(i * DrawRes)], ScopeOff);
        switch (DrawType) {
        case 0:
            VisBuff.LineTo(x, y);
            break;
        case 1:
            // Each bar runs from the centre line y = Y to the sample's height.
            VisBuff.MoveTo(x, Y);
            VisBuff.LineTo(x, y);
            break;
        case 2:
            VisBuff.SetPixel(x, y, PenColor);
            break;
        default:
            break;
        }
    }
}
