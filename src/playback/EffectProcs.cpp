#include "EffectProcs.h"

#include <cmath>

namespace {

using Extended = long double;

// The rotation wraps at the single-precision pi, a little above the real one.
constexpr float SinglePi = std::bit_cast<float>(uint32_t(0x40490FDB));
constexpr Extended RotateStep = 0.00003L;

// Complete pairs only: an odd last sample is left as it is.
DWORD PairCount(DWORD length) {
    return length / sizeof(float) / 2;
}

} // namespace

bool RoundsAlike(double value, float rounded) {
    if (value == double(rounded))
        return true; // exact, silence among them
    const auto bits = std::bit_cast<uint32_t>(rounded);
    if ((bits & 0x7F800000u) == 0x7F800000u || (bits & 0x7FFFFFFFu) == 0)
        return false; // out of range: let the exact way decide
    // What rounds to `rounded` lies between the midpoints to its two float neighbours, which
    // are exact in double.
    const double margin = std::fabs(value) * 0x1p-50;
    const double toOne = (double(rounded) + double(std::bit_cast<float>(bits - 1))) / 2 - value;
    const double toOther = (double(rounded) + double(std::bit_cast<float>(bits + 1))) / 2 - value;
    return std::fabs(toOne) > margin && std::fabs(toOther) > margin;
}

float FloatMod(float d, float x) {
    if (std::fabs(x) < std::fabs(d))
        return x; // the quotient truncates to 0: the usual case, without the division
    // Dividing by 1 changes nothing, and the flanger asks for that on every pair.
    const auto whole = d == 1.0f ? int64_t(x) : int64_t(Extended(x) / Extended(d));
    return float(Extended(x) - Extended(whole) * Extended(d));
}

namespace {

// sample × |sin φ| (or |cos φ|), in long double, rounded to float. The long double sine
// costs most of the effect's time, so the product is first taken with the double one, which
// is within about 2^-52 of it: only a product that close to a point where the float rounding changes
// needs the long double sine to round the same way.
template <class Exact> float Scaled(float sample, double gain, Extended phase, Exact exact) {
    // Within 2^-51 of the long double product: the double sine's error and one rounding.
    const double product = double(sample) * std::fabs(gain);
    const float rounded = float(product);
    if (RoundsAlike(product, rounded))
        return rounded;
    return float(sample * std::fabs(exact(phase)));
}

} // namespace

void RotateProc(HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto& state = *static_cast<RotateState*>(user);
    auto* samples = static_cast<float*>(buffer);
    const DWORD count = PairCount(length);
    float phase = state.RotatePhase;
    for (DWORD i = 0; i < count; ++i) {
        double sine = 0, cosine = 0;
        sincos(double(phase), &sine, &cosine);
        float& left = samples[2 * i];
        float& right = samples[2 * i + 1];
        left = Scaled(left, sine, phase, [](Extended x) { return std::sin(x); });
        right = Scaled(right, cosine, phase, [](Extended x) { return std::cos(x); });
        phase = FloatMod(SinglePi, float(phase + RotateStep));
    }
    state.RotatePhase = phase;
}

void EchoProc(HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto& state = *static_cast<EchoState*>(user);
    auto* samples = static_cast<float*>(buffer);
    const DWORD count = PairCount(length);
    for (DWORD i = 0; i < count; ++i) {
        // Each side hears the other's output of one history ago, at half its level.
        SamplePair& slot = state.EchoBuffer[size_t(state.EchoPos)];
        float& left = samples[2 * i];
        float& right = samples[2 * i + 1];
        left = float(left + Extended(slot.second) / 2.0L);
        right = float(right + Extended(slot.first) / 2.0L);
        slot = {left, right};
        state.EchoPos = state.EchoPos + 1 == EchoState::Slots ? 0 : state.EchoPos + 1;
    }
}

void FlangerProc(HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto& state = *static_cast<FlangerState*>(user);
    auto* samples = static_cast<float*>(buffer);
    const DWORD count = PairCount(length);
    auto& ring = state.FlangerBuffer;
    for (DWORD i = 0; i < count; ++i) {
        const int32_t w = state.FlangerPos;
        const float s = state.FlangerSweep;
        const int64_t p1 = int64_t(Extended(w) + Extended(s)) % FlangerState::Slots;
        const int64_t p2 = (p1 + 1) % FlangerState::Slots;
        const Extended f = FloatMod(1.0f, s);
        const auto flange = [&](float in, float SamplePair::*side) {
            const float out = float(
                in + ((1 - f) * Extended(ring[size_t(p1)].*side) + Extended(ring[size_t(p2)].*side) * f));
            ring[size_t(w)].*side = in; // the history holds the dry input
            return out;
        };
        samples[2 * i] = flange(samples[2 * i], &SamplePair::first);
        samples[2 * i + 1] = flange(samples[2 * i + 1], &SamplePair::second);
        state.FlangerPos = w + 1 == FlangerState::Slots ? 0 : w + 1;
        state.FlangerSweep = float(s + state.FlangerSweepStep);
        if (state.FlangerSweep < 0 || state.FlangerSweep > 350.0f)
            state.FlangerSweepStep = -state.FlangerSweepStep;
    }
}
