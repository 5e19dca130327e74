#include "SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The recording is first cut at its silences (every sample of both channels below the level
// for at least minSilenceMs: a sine's zero crossings last far less). The stretches of sound
// between them are cut again where their frequency changes, because the next song may follow
// without any silence at all. Then neighbouring stretches of one frequency join into a song,
// the silences inside it being dropouts, and a change of frequency marks the gap to the next.

namespace {

struct Range {
    std::size_t begin = 0; // frames
    std::size_t end = 0;
};

// A stretch of sound and the zero crossings that give its frequency.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    double frequency = NAN; // unknown: too short to count cycles
    double cycles = 0;
    double cycleFrames = 0; // frames between its first and last crossing
};

class Analyser {
public:
    Analyser(const int16_t* samples, std::size_t frames, const AnalysisOptions& options)
        : s_(samples), frames_(frames), o_(options),
          threshold_(32768.0 * std::pow(10.0, options.silenceDbfs / 20.0)),
          blockFrames_(std::max<std::size_t>(1, std::size_t(options.rate / 50))) {}

    Analysis Run() {
        Analysis result;
        result.lengthMs = ms(double(frames_));
        const std::vector<Range> sound = soundRanges();
        if (sound.empty()) {
            result.leadingSilenceMs = result.lengthMs;
            return result;
        }
        result.leadingSilenceMs = ms(double(sound.front().begin));
        result.trailingSilenceMs = ms(double(frames_ - sound.back().end));
        std::vector<Part> parts;
        for (const Range& range : sound)
            splitAtFrequencyChanges(range, parts);
        if (o_.oneSong) {
            for (Part& part : parts)
                part.frequency = 0;
        } else {
            fillUnknownFrequencies(parts);
        }
        join(parts, result);
        return result;
    }

private:
    double ms(double frames) const { return frames * 1000.0 / o_.rate; }
    bool quiet(std::size_t frame) const {
        return std::abs(int(s_[2 * frame])) < threshold_ && std::abs(int(s_[2 * frame + 1])) < threshold_;
    }
    int mono(std::size_t frame) const { return int(s_[2 * frame]) + int(s_[2 * frame + 1]); }
    bool same(double a, double b) const { return std::abs(a - b) <= o_.frequencyTolerance * std::max(a, b); }

    // Sound is whatever lies between silences of at least minSilenceMs.
    std::vector<Range> soundRanges() const {
        const auto minSilence = std::size_t(std::lround(o_.minSilenceMs * o_.rate / 1000.0));
        std::vector<Range> sound;
        std::size_t soundBegin = 0;
        std::size_t i = 0;
        while (i < frames_) {
            if (!quiet(i)) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < frames_ && quiet(j))
                ++j;
            if (j - i >= std::max<std::size_t>(minSilence, 1)) {
                if (i > soundBegin)
                    sound.push_back({soundBegin, i});
                soundBegin = j;
            }
            i = j;
        }
        if (frames_ > soundBegin)
            sound.push_back({soundBegin, frames_});
        return sound;
    }

    // Upward zero crossings of the channels' sum, interpolated between frames. The sum must
    // swing past an eighth of its peak both ways between two crossings, so hiss riding on a
    // tone adds none.
    std::vector<double> crossings(std::size_t begin, std::size_t end) const {
        std::vector<double> times;
        if (end - begin < 2)
            return times;
        int peak = 0;
        for (std::size_t i = begin; i < end; ++i)
            peak = std::max(peak, std::abs(mono(i)));
        const double hysteresis = std::max(threshold_, peak / 8.0);
        bool armed = false;
        double lastZero = -1;
        int previous = mono(begin);
        for (std::size_t i = begin + 1; i < end; ++i) {
            const int x = mono(i);
            if (previous < 0 && x >= 0)
                lastZero = double(i - 1) + double(-previous) / double(x - previous);
            if (x <= -hysteresis) {
                armed = true;
            } else if (armed && x >= hysteresis && lastZero >= 0) {
                times.push_back(lastZero);
                armed = false;
            }
            previous = x;
        }
        return times;
    }

    static double frequencyOf(const std::vector<double>& times, std::size_t first, std::size_t last,
                              int rate) {
        if (last < first + 2 || times[last] <= times[first])
            return NAN;
        return double(last - first) * rate / (times[last] - times[first]);
    }

    Part makePart(const std::vector<double>& times, std::size_t begin, std::size_t end) const {
        Part part{begin, end};
        std::size_t first = 0;
        while (first < times.size() && times[first] < double(begin))
            ++first;
        std::size_t last = first;
        while (last < times.size() && times[last] < double(end))
            ++last;
        if (last > first + 2) {
            part.cycles = double(last - 1 - first);
            part.cycleFrames = times[last - 1] - times[first];
            part.frequency = frequencyOf(times, first, last - 1, o_.rate);
        }
        return part;
    }

    // Cuts a stretch of sound where its frequency changes, judged over 20 ms blocks.
    void splitAtFrequencyChanges(const Range& range, std::vector<Part>& parts) const {
        const std::vector<double> times = crossings(range.begin, range.end);
        if (o_.oneSong) {
            parts.push_back(makePart(times, range.begin, range.end));
            return;
        }
        const std::size_t blocks = (range.end - range.begin + blockFrames_ - 1) / blockFrames_;
        std::vector<double> blockFrequency(blocks, NAN);
        {
            std::size_t k = 0;
            for (std::size_t b = 0; b < blocks; ++b) {
                const double blockEnd = double(range.begin + (b + 1) * blockFrames_);
                const std::size_t first = k;
                while (k < times.size() && times[k] < blockEnd)
                    ++k;
                if (k > first)
                    blockFrequency[b] = frequencyOf(times, first, k - 1, o_.rate);
            }
        }
        auto nextKnown = [&](std::size_t from) {
            while (from < blocks && std::isnan(blockFrequency[from]))
                ++from;
            return from;
        };
        std::size_t partBegin = range.begin;
        double reference = NAN;
        for (std::size_t b = nextKnown(0); b < blocks; b = nextKnown(b + 1)) {
            const double f = blockFrequency[b];
            if (std::isnan(reference) || same(f, reference)) {
                reference = std::isnan(reference) ? f : reference;
                continue;
            }
            // A block that holds the end of one tone and the start of the next measures neither;
            // the next block's tone makes the cut, searched from this block on.
            const std::size_t following = nextKnown(b + 1);
            if (following < blocks && following == b + 1 && !same(f, blockFrequency[following]))
                continue;
            // The change may have begun in the block before; a scrap the cut leaves is told its
            // song by its own crossings.
            const std::size_t blockBegin = range.begin + b * blockFrames_;
            const std::size_t cut = refineCut(times, std::max(partBegin + 1, blockBegin - blockFrames_),
                                              blockBegin + blockFrames_, f, blockBegin);
            if (cut > partBegin) {
                parts.push_back(makePart(times, partBegin, cut));
                partBegin = cut;
            }
            reference = f;
        }
        parts.push_back(makePart(times, partBegin, range.end));
    }

    // The first crossing in [from, to) after which two whole cycles run at the new frequency.
    std::size_t refineCut(const std::vector<double>& times, std::size_t from, std::size_t to,
                          double newFrequency, std::size_t fallback) const {
        for (std::size_t k = 0; k + 2 < times.size(); ++k) {
            if (times[k] < double(from))
                continue;
            if (times[k] >= double(to))
                break;
            if (same(o_.rate / (times[k + 1] - times[k]), newFrequency) &&
                same(o_.rate / (times[k + 2] - times[k + 1]), newFrequency))
                return std::size_t(std::ceil(times[k]));
        }
        return fallback;
    }

    // A stretch too short to count cycles in belongs to the song nearest to it in time.
    static void fillUnknownFrequencies(std::vector<Part>& parts) {
        const std::vector<Part> known = parts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!std::isnan(parts[i].frequency))
                continue;
            std::size_t before = i, after = i + 1;
            while (before > 0 && std::isnan(known[before - 1].frequency))
                --before;
            while (after < known.size() && std::isnan(known[after].frequency))
                ++after;
            const bool hasBefore = before > 0, hasAfter = after < known.size();
            if (hasBefore &&
                (!hasAfter || parts[i].begin - known[before - 1].end <= known[after].begin - parts[i].end))
                parts[i].frequency = known[before - 1].frequency;
            else
                parts[i].frequency = hasAfter ? known[after].frequency : 0;
        }
    }

    void join(const std::vector<Part>& parts, Analysis& result) const {
        const auto minDropout = std::size_t(std::lround(o_.minDropoutMs * o_.rate / 1000.0));
        double cycles = 0, cycleFrames = 0;
        auto close = [&] {
            Segment& segment = result.segments.back();
            if (cycleFrames > 0 && !o_.oneSong)
                segment.frequencyHz = cycles * o_.rate / cycleFrames;
        };
        double reference = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Part& part = parts[i];
            const bool newSong = i == 0 || !same(part.frequency, reference);
            if (newSong) {
                if (i > 0) {
                    close();
                    result.gaps.push_back({result.segments.size() - 1, result.segments.size(),
                                           ms(double(parts[i - 1].end)),
                                           ms(double(part.begin - parts[i - 1].end))});
                }
                result.segments.push_back({ms(double(part.begin)), ms(double(part.end)), part.frequency, 0});
                reference = part.frequency;
                cycles = cycleFrames = 0;
            } else if (part.begin - parts[i - 1].end >= std::max<std::size_t>(minDropout, 1)) {
                result.dropouts.push_back({result.segments.size() - 1, ms(double(parts[i - 1].end)),
                                           ms(double(part.begin - parts[i - 1].end))});
                ++result.segments.back().dropouts;
            }
            result.segments.back().endMs = ms(double(part.end));
            cycles += part.cycles;
            cycleFrames += part.cycleFrames;
        }
        close();
    }

    const int16_t* s_;
    std::size_t frames_;
    AnalysisOptions o_;
    double threshold_;
    std::size_t blockFrames_;
};

} // namespace

Analysis AnalyseStereo(const int16_t* samples, std::size_t frames, const AnalysisOptions& options) {
    return Analyser(samples, frames, options).Run();
}

void PrintAnalysis(std::FILE* out, const Analysis& a) {
    std::fprintf(out, "audio length_ms=%.1f\n", a.lengthMs);
    std::size_t d = 0;
    double dropoutMs = 0, longestDropout = 0, longestGap = 0;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const Segment& s = a.segments[i];
        std::fprintf(out,
                     "segment index=%zu start_ms=%.1f end_ms=%.1f length_ms=%.1f freq_hz=%.1f dropouts=%zu\n",
                     i, s.startMs, s.endMs, s.endMs - s.startMs, s.frequencyHz, s.dropouts);
        for (; d < a.dropouts.size() && a.dropouts[d].segment == i; ++d) {
            std::fprintf(out, "dropout segment=%zu at_ms=%.1f length_ms=%.1f\n", i, a.dropouts[d].atMs,
                         a.dropouts[d].lengthMs);
            dropoutMs += a.dropouts[d].lengthMs;
            longestDropout = std::max(longestDropout, a.dropouts[d].lengthMs);
        }
        if (i < a.gaps.size()) {
            const Gap& g = a.gaps[i];
            std::fprintf(out, "gap from=%zu to=%zu at_ms=%.1f length_ms=%.1f\n", g.from, g.to, g.atMs,
                         g.lengthMs);
            longestGap = std::max(longestGap, g.lengthMs);
        }
    }
    std::fprintf(out,
                 "summary segments=%zu dropouts=%zu dropout_ms=%.1f longest_dropout_ms=%.1f gaps=%zu "
                 "longest_gap_ms=%.1f leading_silence_ms=%.1f trailing_silence_ms=%.1f\n",
                 a.segments.size(), a.dropouts.size(), dropoutMs, longestDropout, a.gaps.size(), longestGap,
                 a.leadingSilenceMs, a.trailingSilenceMs);
}
