#include "visual/VisualizerDriver.h"

#include "ui/control/ControlForm.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// What a sample fetch asks for: 512 stereo 16-bit frames.
constexpr DWORD WaveBytes = 2048;
// The oscilloscope's 257 points and the spectrum's 129 columns, centred.
constexpr int ScopeHalfWidth = 128;
constexpr int SpectrumHalfColumns = 65;
// The spectrum stands on a line this far below the area's middle.
constexpr int SpectrumBaseBelowMiddle = 60;

} // namespace

VisualizerDriver::VisualizerDriver(TControlForm& form, QAction& Visualizer1, QTimer& TimerVisualizer,
                                   const HSTREAM& stream, QObject* parent)
    : QObject(parent), form_(form), menuItem_(Visualizer1), timer_(TimerVisualizer), stream_(stream) {
    connect(&timer_, &QTimer::timeout, this, &VisualizerDriver::TimerVisualizerTimer);
    connect(&form_, &TControlForm::FormResize, this, &VisualizerDriver::FormResize);
    form_.PaintFrame->installEventFilter(this);
}

VisualizerDriver::~VisualizerDriver() {
    timer_.stop();
}

void VisualizerDriver::VisualizerExecute() {
    // The menu flips a checkable item's mark before its command runs: the mode is what counts.
    if (on_)
        SwitchOff();
    else
        SwitchOn();
}

void VisualizerDriver::SwitchOn() {
    on_ = true;
    menuItem_.setChecked(true);
    form_.PaintFrame->setAttribute(Qt::WA_OpaquePaintEvent, true);
    form_.SetVisualizerLayout(true);
    CreateRenderers();
    CircleVis->SetRadius(VisRadius);
    CircleVis->SetOffset(VisOffset);
    ScopeVis->SetOffset(VisOffset);
    SpectrumVis->SetHeight(VisOffset);
    CircleVis->SetRes(VisRes);
    ScopeVis->SetRes(VisRes);
    SpectrumVis->SetRes(VisRes);
    CircleVis->SetMode(VisMode);
    ScopeVis->SetMode(VisMode);
    SpectrumVis->SetMode(VisMode);
    SpectrumVis->SetWidth(VisColWidth);
    timer_.start();
}

void VisualizerDriver::SwitchOff() {
    on_ = false;
    menuItem_.setChecked(false);
    timer_.stop();
    CircleVis.reset();
    ScopeVis.reset();
    SpectrumVis.reset();
    form_.SetVisualizerLayout(false);
}

void VisualizerDriver::CreateRenderers() {
    const QSize size = AreaPixels();
    CircleVis = std::make_unique<TCircleScope>(size.width(), size.height());
    ScopeVis = std::make_unique<TOcilloScope>(size.width(), size.height());
    SpectrumVis = std::make_unique<TSpectrum>(size.width(), size.height());
}

QSize VisualizerDriver::AreaPixels() const {
    const qreal ratio = form_.PaintFrame->devicePixelRatioF();
    const QSize logical = form_.PaintFrame->size();
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

void VisualizerDriver::FormResize() {
    // Switching on lays the window out before the renderers exist; a size that did not change
    // keeps the renderers it has.
    if (!on_ || !CircleVis || AreaPixels() == CircleVis->Frame().size())
        return;
    // The new renderers keep their own start values; only the spectrum's mode and bar width
    // are handed over again.
    CreateRenderers();
    SpectrumVis->SetMode(VisMode);
    SpectrumVis->SetWidth(VisColWidth);
    form_.PaintFrame->update();
}

void VisualizerDriver::PaintFrameClick() {
    switch (VisState) {
    case 1:
        VisState = 2;
        VisKind = 2;
        VisMode = 0;
        break;
    case 2:
        VisState = 3;
        VisKind = 3;
        VisMode = 0;
        break;
    case 3:
        VisState = 4;
        VisKind = 3;
        VisMode = 1;
        break;
    default:
        VisState = 1;
        VisKind = 1;
        VisMode = 0;
        break;
    }
    if (!on_)
        return;
    CircleVis->SetMode(VisMode);
    ScopeVis->SetMode(VisMode);
    SpectrumVis->SetMode(VisMode);
    SpectrumVis->SetWidth(VisColWidth);
}

void VisualizerDriver::TimerVisualizerTimer() {
    if (!on_ || BASS_ChannelIsActive(stream_) != BASS_ACTIVE_PLAYING)
        return;
    const QSize area = AreaPixels();
    const int W = area.width();
    const int H = area.height();
    switch (VisKind) {
    case 1:
        VisRadius = H / 2 - H / 10;
        CircleVis->SetRadius(VisRadius);
        VisX = W / 2;
        VisY = H / 2;
        BASS_ChannelGetData(stream_, wave_.data(), WaveBytes);
        CircleVis->Render(wave_, VisX, VisY);
        break;
    case 2:
        VisX = W / 2 - ScopeHalfWidth;
        VisY = H / 2;
        BASS_ChannelGetData(stream_, wave_.data(), WaveBytes);
        ScopeVis->Render(wave_, VisX, VisY);
        break;
    case 3:
        VisX = VisMode == 0 ? W / 2 - SpectrumHalfColumns : W / 2 - (VisColWidth + 1) * SpectrumHalfColumns;
        VisY = SpectrumBaseBelowMiddle - H / 2;
        BASS_ChannelGetData(stream_, spectrum_.data(), BASS_DATA_FFT1024);
        SpectrumVis->Render(spectrum_, VisX, VisY);
        break;
    default:
        return;
    }
    form_.PaintFrame->update();
}

void VisualizerDriver::PaintCurrent(QWidget* area) const {
    QPainter painter(area);
    const qreal ratio = area->devicePixelRatioF();
    // The frame is in device pixels; drawn at the painter's logical scale it would be stretched.
    if (ratio != 1.0)
        painter.scale(1.0 / ratio, 1.0 / ratio);
    switch (VisKind) {
    case 1:
        CircleVis->Blit(painter);
        break;
    case 2:
        ScopeVis->Blit(painter);
        break;
    case 3:
        SpectrumVis->Blit(painter);
        break;
    default:
        painter.fillRect(QRect(QPoint(0, 0), AreaPixels()), Qt::black);
        break;
    }
}

bool VisualizerDriver::eventFilter(QObject* watched, QEvent* event) {
    if (watched != form_.PaintFrame || !on_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        PaintCurrent(form_.PaintFrame);
        return true;
    case QEvent::MouseButtonRelease: {
        // A click: pressed and let go over the area with the left button.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            form_.PaintFrame->rect().contains(mouse->position().toPoint()))
            PaintFrameClick();
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
