#pragma once

#include "EffectProcs.h"

// The three effects, in the order the mixer runs them.
enum class Effect { Rotate, Echo, Flanger };

// Which effects are attached to the current stream, and their state. An effect is attached at
// most once per stream; attaching starts it from a fresh state.
// Thread: the GUI thread; the state belongs to the mixer while its effect is attached.
class DspEffects {
public:
    // Attaches the effect to stream unless it already is. A failed attach keeps no handle.
    void Load(Effect effect, HSTREAM stream);
    void Unload(Effect effect, HSTREAM stream);
    // Takes every effect off a stream that is about to go, so that none still runs on its
    // state when the next stream's attach resets it.
    void Release(HSTREAM stream);

    HDSP RotateDSP = 0;
    HDSP EchoDSP = 0;
    HDSP FlangerDSP = 0;
    RotateState Rotate;
    EchoState Echo;
    FlangerState Flanger;

private:
    HDSP& Handle(Effect effect);
};
