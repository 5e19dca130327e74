#pragma once

#include "visual/vis_canvas.h"
#include "visual/vis_data.h"

#include <QImage>

class QPainter;

// The waveform as a closed figure around (X, Y) whose radius swings with the sound: 255 points
// from straight below the centre round through the right, the top and the left, and a closing
// line back to the first. Keeps nothing between frames but its settings.
//
// Thread: GUI thread. Not a QObject: the driver owns it, renders on its timer and blits from
// the paint event.
class TCircleScope {
public:
    static constexpr int Points = 255;
    // The largest data step whose last point stays inside TWaveData.
    static constexpr int MaxRes = 8;

    // The frame is Width x Height pixels (negative counts as 0); the amplitude starts at a third
    // of the shorter side.
    TCircleScope(int Width, int Height);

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
    // Base radius in pixels.
    int Radius() const { return ScopeRad; }
    void SetRadius(int value) { ScopeRad = value; }
    // Amplitude scale in pixels: full scale moves the radius about Offset / 2 either way.
    int Offset() const { return ScopeOff; }
    void SetOffset(int value) { ScopeOff = value; }
    TColor Pen() const { return PenColor; }
    void SetPen(TColor value) { PenColor = value; }
    // 0 closed outline, 1 spokes from the centre, 2 dots; any other value draws no points.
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
    int ScopeRad = 30;
    int ScopeOff;
    TColor PenColor = 0xFFFFFF;
    int DrawType = 0;
    int DrawRes = 2;
    bool FrmClear = true;
    bool UseBkg = false;
};
