#pragma once

#include "platform/audio/Bass.h"

#include <array>
#include <bit>
#include <cstdint>

// The three sound effects, as DSP procedures of the audio library. Each works on a block of
// 32-bit float samples in place, two at a time (left, right; a mono stream's neighbours pair the
// same way, and an odd last sample stays as it is). State is single precision; the products and
// sums are taken in long double and rounded to float, which is what gives the effects their
// exact periods. The procedures allocate nothing and call nothing but arithmetic.
// Thread: the audio library's mixer, once the state is attached; Reset only while it is not.

struct SamplePair {
    float first = 0;  // left
    float second = 0; // right
};

// Whether every value within 2^-50 of `value` (relatively) rounds to the float `rounded`, as
// `value` does.
bool RoundsAlike(double value, float rounded);

// x - trunc(x / d) * d, in long double, rounded to float; its sign is that of x.
float FloatMod(float d, float x);

struct RotateState {
    static constexpr float StartPhase = std::bit_cast<float>(uint32_t(0x3F490FDA)); // just below pi/4
    float RotatePhase = StartPhase;                                                 // kept in [0, pi)
    void Reset() { RotatePhase = StartPhase; }
};

struct EchoState {
    static constexpr int Slots = 1200;
    std::array<SamplePair, Slots> EchoBuffer{};
    int32_t EchoPos = 0;
    void Reset() {
        EchoBuffer.fill({});
        EchoPos = 0;
    }
};

struct FlangerState {
    static constexpr int Slots = 350;
    static constexpr float StartSweep = 175.0f;
    static constexpr float StartStep = std::bit_cast<float>(uint32_t(0x3B03126F)); // 0.002
    std::array<SamplePair, Slots> FlangerBuffer{};
    int32_t FlangerPos = 0;
    float FlangerSweep = StartSweep;
    float FlangerSweepStep = StartStep;
    void Reset() {
        FlangerBuffer.fill({});
        FlangerPos = 0;
        FlangerSweep = StartSweep;
        FlangerSweepStep = StartStep;
    }
};

// DSPPROCs: user is the effect's state.
void RotateProc(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
void EchoProc(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
void FlangerProc(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
