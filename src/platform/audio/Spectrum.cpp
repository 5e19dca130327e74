#include "Spectrum.h"

#include <cmath>
#include <fftw3.h>

struct Spectrum::Plan {
    float window[Size];
    float* input = fftwf_alloc_real(Size);
    fftwf_complex* output = fftwf_alloc_complex(Size / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(Size, input, output, FFTW_ESTIMATE);

    Plan() {
        for (int i = 0; i < Size; ++i)
            window[i] = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / float(Size));
    }
    ~Plan() {
        fftwf_destroy_plan(plan);
        fftwf_free(output);
        fftwf_free(input);
    }
};

Spectrum::Spectrum() : plan_(std::make_unique<Plan>()) {}

Spectrum::~Spectrum() = default;

void Spectrum::Compute(const float* samples, float* bins) {
    Plan& p = *plan_;
    for (int i = 0; i < Size; ++i)
        p.input[i] = samples[i] * p.window[i];
    fftwf_execute(p.plan);
    // A Hann window keeps half of a sine's amplitude, and a real FFT puts half of it in each
    // of the two mirrored bins: 4 / Size brings a full-scale peak back to 1.
    constexpr float scale = 4.0f / float(Size);
    for (int i = 0; i < Bins; ++i)
        bins[i] = std::hypot(p.output[i][0], p.output[i][1]) * scale;
}
