#pragma once

#include <memory>

// Magnitudes of a Hann-windowed 1024-point FFT, scaled so that a full-scale sine gives about
// 1.0 in its peak bin. Thread: one caller at a time.
class Spectrum {
public:
    static constexpr int Size = 1024;
    static constexpr int Bins = Size / 2;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // samples: Size mono samples, oldest first; bins: Bins magnitudes out.
    void Compute(const float* samples, float* bins);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};
