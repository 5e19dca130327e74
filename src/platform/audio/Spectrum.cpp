#include "Spectrum.h"

#include <cmath>

Spectrum::Spectrum()
    : input_(fftwf_alloc_real(Size)), output_(fftwf_alloc_complex(Size / 2 + 1)),
      plan_(fftwf_plan_dft_r2c_1d(Size, input_, output_, FFTW_ESTIMATE)) {
    for (int i = 0; i < Size; ++i)
        window_[i] = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / float(Size));
}

Spectrum::~Spectrum() {
    fftwf_destroy_plan(plan_);
    fftwf_free(output_);
    fftwf_free(input_);
}

void Spectrum::Compute(const float* samples, float* bins) {
    for (int i = 0; i < Size; ++i)
        input_[i] = samples[i] * window_[i];
    fftwf_execute(plan_);
    // A Hann window keeps half of a sine's amplitude, and a real FFT puts half of it in each
    // of the two mirrored bins: 4 / Size brings a full-scale peak back to 1.
    constexpr float scale = 4.0f / float(Size);
    for (int i = 0; i < Bins; ++i)
        bins[i] = std::hypot(output_[i][0], output_[i][1]) * scale;
}
