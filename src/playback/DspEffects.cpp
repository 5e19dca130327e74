#include "DspEffects.h"

HDSP& DspEffects::Handle(Effect effect) {
    switch (effect) {
    case Effect::Rotate:
        return RotateDSP;
    case Effect::Echo:
        return EchoDSP;
    case Effect::Flanger:
        break;
    }
    return FlangerDSP;
}

void DspEffects::Load(Effect effect, HSTREAM stream) {
    HDSP& handle = Handle(effect);
    if (handle != 0)
        return;
    // Higher priorities run first: rotation, then echo, then flanger.
    switch (effect) {
    case Effect::Rotate:
        Rotate.Reset();
        handle = BASS_ChannelSetDSP(stream, &RotateProc, &Rotate, 2);
        break;
    case Effect::Echo:
        Echo.Reset();
        handle = BASS_ChannelSetDSP(stream, &EchoProc, &Echo, 1);
        break;
    case Effect::Flanger:
        Flanger.Reset();
        handle = BASS_ChannelSetDSP(stream, &FlangerProc, &Flanger, 0);
        break;
    }
}

void DspEffects::Unload(Effect effect, HSTREAM stream) {
    HDSP& handle = Handle(effect);
    if (handle == 0)
        return;
    BASS_ChannelRemoveDSP(stream, handle);
    handle = 0;
}

void DspEffects::Release(HSTREAM stream) {
    // Removing waits for a pass of the stream's DSPs that may be running (never for a file read).
    for (const Effect effect : {Effect::Rotate, Effect::Echo, Effect::Flanger})
        Unload(effect, stream);
}
