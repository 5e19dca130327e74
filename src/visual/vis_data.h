#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>

// What the three renderers take each frame, as the audio library hands it over.

// A colour as 0x00BBGGRR: red in the lowest byte.
using TColor = quint32;

// Sample data: every entry holds two signed 16-bit samples, the first (a stereo stream's left
// channel) in the low half and the second in the high half. A fetch fills only the first 512,
// so a buffer is made zeroed (TWaveData buffer{}) and the rest read as silence. The renderers
// hold their data step within the array, so a frame never reads past it.
using TWaveData = std::array<quint32, 2049>;

// Magnitudes of a 1024-point FFT; a fetch fills the first 512 (make it zeroed, as above).
using TFFTData = std::array<float, 513>;

// The two samples of an entry added, scaled so that a full-scale stereo signal swings about
// offset / 2 pixels to either side, and truncated toward zero.
inline std::int64_t ScaledAmplitude(quint32 entry, int offset) {
    const int sum = int(qint16(quint16(entry & 0xffffu))) + int(qint16(quint16(entry >> 16)));
    return std::int64_t(double(sum) / 131070.0 * double(offset));
}
