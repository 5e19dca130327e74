#pragma once

#include "visual/vis_canvas.h"
#include "visual/vis_data.h"

#include <QImage>

class QPainter;

// The waveform as a horizontal trace of 257 points, x from X to X + 256 around the line y = Y.
// Keeps nothing between frames but its settings.
//
// Thread: GUI thread. Not a QObject: the driver owns it, renders on its timer and blits from
// the paint event.
class TOcilloScope {
public:
    static constexpr int Points = 257;
    // The largest data step whose last point stays inside TWaveData.
    static constexpr int MaxRes = 8;

    // The frame is Width x Height pixels (negative counts as 0).
    TOcilloScope(int Width, int Height);

    // Draws one frame into the off-screen image and copies it to the target's (0, 0) in one block.
    void Draw(QPainter& target, const TWaveData& WaveData, int X, int Y);
    // The same two halves apart, for a driver that draws on its timer and copies when painted.
    void Render(const TWaveData& WaveData, int X, int Y);
    void Blit(QPainter& target) const { VisBuff.BlitTo(target); }
    const QImage& Frame() const { return VisBuff.Image(); }

    // Draws picture onto the background image at (0, 0) and makes cleared frames start from
    // it when Active.
    void SetBackGround(bool Active, const QImage& BkgCanvas);

    TColor BackColor() const { return BkgColor; }
    void SetBackColor(TColor value) { BkgColor = value; }
    // Amplitude scale in pixels: full scale swings about Offset / 2 to either side.
    int Offset() const { return ScopeOff; }
    void SetOffset(int value) { ScopeOff = value; }
    TColor Pen() const { return PenColor; }
    void SetPen(TColor value) { PenColor = value; }
    // 0 connected line, 1 bars from the centre line, 2 dots; any other value draws nothing.
    int Mode() const { return DrawType; }
    void SetMode(int value) { DrawType = value; }
    // Step between the entries of neighbouring points, held within 0..MaxRes so that no frame
    // reads past the data.
    int Res() const { return DrawRes; }
    void SetRes(int value);
    bool FrameClear() const { return FrmClear; }
    void SetFrameClear(bool value) { FrmClear = value; }

private:
    VisCanvas VisBuff;
    QImage BackBmp;
    TColor BkgColor = 0;
    int ScopeOff = 50;
    TColor PenColor = 0xFFFFFF;
    int DrawType = 0;
    int DrawRes = 1;
    bool FrmClear = true;
    bool UseBkg = false;
};
