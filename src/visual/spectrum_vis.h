#pragma once

#include "visual/vis_canvas.h"
#include "visual/vis_data.h"

#include <QImage>
#include <array>

class QPainter;

// A 129-column spectrum analyser with falling bars and falling peak marks. Between frames it
// keeps each column's bar and peak height, which is what makes them sink smoothly; a new
// object starts with both at 0, so bars grow from the floor.
//
// Thread: GUI thread. Not a QObject: the driver owns it, renders on its timer and blits from
// the paint event.
class TSpectrum {
public:
    static constexpr int Columns = 129;
    // The first FFT values (the lowest frequencies) are never shown.
    static constexpr int FirstValue = 5;
    // The largest data step whose last column stays inside the values a 1024-point FFT fills.
    static constexpr int MaxRes = 3;

    // The frame is Width x Height pixels (negative counts as 0).
    TSpectrum(int Width, int Height);

    // Draws one frame into the off-screen image and copies it to the target's (0, 0) in one
    // block. X, Y: origin inside the image; the columns stand on the line Y + image height.
    void Draw(QPainter& target, const TFFTData& FFTData, int X, int Y);
    // The same two halves apart, for a driver that draws on its timer and copies when painted.
    void Render(const TFFTData& FFTData, int X, int Y);
    void Blit(QPainter& target) const { VisBuff.BlitTo(target); }
    const QImage& Frame() const { return VisBuff.Image(); }

    // Draws picture onto the background image at (0, 0) and makes cleared frames start from
    // it when Active.
    void SetBackGround(bool Active, const QImage& BkgCanvas);

    TColor BackColor() const { return BkgColor; }
    void SetBackColor(TColor value) { BkgColor = value; }
    // The highest bar, in pixels.
    int Height() const { return SpecHeight; }
    void SetHeight(int value) { SpecHeight = value; }
    // A bar's width in bar mode, in pixels.
    int Width() const { return ColWidth; }
    void SetWidth(int value) { ColWidth = value; }
    TColor Pen() const { return PenColor; }
    void SetPen(TColor value) { PenColor = value; }
    TColor Peak() const { return PeakColor; }
    void SetPeak(TColor value) { PeakColor = value; }
    // 0 lines, 1 bars; any other value draws no columns (their heights still move).
    int Mode() const { return DrawType; }
    void SetMode(int value) { DrawType = value; }
    // Step between the FFT values of neighbouring columns, held within 0..MaxRes so that no
    // frame reads past the data.
    int Res() const { return DrawRes; }
    void SetRes(int value);
    bool FrameClear() const { return FrmClear; }
    void SetFrameClear(bool value) { FrmClear = value; }
    int PeakFallOff() const { return PeakFall; }
    void SetPeakFallOff(int value) { PeakFall = value; }
    int LineFallOff() const { return LineFall; }
    void SetLineFallOff(int value) { LineFall = value; }
    bool DrawPeak() const { return ShowPeak; }
    void SetDrawPeak(bool value) { ShowPeak = value; }

private:
    VisCanvas VisBuff;
    QImage BackBmp;
    TColor BkgColor = 0;
    int SpecHeight = 100;
    TColor PenColor = 0xFFFFFF;
    TColor PeakColor = 0x00FFFF;
    int DrawType = 0;
    int DrawRes = 1;
    bool FrmClear = true;
    bool UseBkg = false;
    int PeakFall = 1;
    int LineFall = 3;
    int ColWidth = 5;
    bool ShowPeak = true;
    std::array<int, Columns> FFTPeacks{};
    std::array<int, Columns> FFTFallOff{};
};
