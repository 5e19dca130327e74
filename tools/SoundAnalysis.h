#pragma once

// Reads a recording of what the player sent to a sound server and tells what a listener heard:
// which songs, in what order (each test song is a tone of its own frequency), where the sound
// dropped out inside a song, and how long the silence between two songs lasted.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct AnalysisOptions {
    int rate = 44100;
    // Below this peak level, in dB of full scale, a stretch counts as silent.
    double silenceDbfs = -50;
    // A silence must last this long; a sine's zero crossings stay far below it.
    double minSilenceMs = 1;
    // Silences inside a song from this length on are dropouts.
    double minDropoutMs = 2;
    // Two stretches of sound are the same song when their frequencies differ by less than this share.
    double frequencyTolerance = 0.03;
    // Treats all the sound as one song, for material without one steady frequency (music, noise).
    bool oneSong = false;
};

struct Dropout {
    std::size_t segment = 0; // the song it interrupted
    double atMs = 0;
    double lengthMs = 0;
};

struct Segment {
    double startMs = 0;
    double endMs = 0;
    double frequencyHz = 0; // 0 when the song has no steady frequency (oneSong)
    std::size_t dropouts = 0;
};

struct Gap {
    std::size_t from = 0; // segment indexes
    std::size_t to = 0;
    double atMs = 0;
    double lengthMs = 0; // 0 when the next song follows without any silence
};

struct Analysis {
    double lengthMs = 0;
    double leadingSilenceMs = 0;  // before the first sound (all of it when there is none)
    double trailingSilenceMs = 0; // after the last sound
    std::vector<Segment> segments;
    std::vector<Dropout> dropouts;
    std::vector<Gap> gaps;
};

// samples: frames × 2 interleaved 16-bit values.
Analysis AnalyseStereo(const int16_t* samples, std::size_t frames, const AnalysisOptions& options);

// One line per finding, "KIND key=value ...", in time order, then one "summary" line.
void PrintAnalysis(std::FILE* out, const Analysis& analysis);
