#include "platform/audio/Bass.h"
#include "platform/audio/Decoder.h"
#include "support/AudioTestKit.h"
#include "support/TestFolders.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

Decoder::Container containerFor(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("flac"))
        return Decoder::Container::Flac;
    if (extension == QLatin1String("wma"))
        return Decoder::Container::Asf;
    if (extension == QLatin1String("webm"))
        return Decoder::Container::Webm;
    return Decoder::Container::Any;
}

std::unique_ptr<Decoder> openFile(const QString& path, int& error) {
    return Decoder::Open(path.toStdString(), containerFor(path), 0, error);
}

std::unique_ptr<Decoder> openFile(const QString& path) {
    int error = 0;
    return openFile(path, error);
}

// Reads on until the end, or until `limit` frames have come.
std::vector<float> readAll(Decoder& decoder, int64_t limit = INT64_MAX) {
    std::vector<float> all;
    std::vector<float> chunk(size_t(1000) * size_t(decoder.Channels()));
    int64_t frames = 0;
    while (frames < limit) {
        const int got = decoder.Read(chunk.data(), 1000);
        if (got <= 0)
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * decoder.Channels());
        frames += got;
    }
    return all;
}

double peak(const std::vector<float>& pcm, int channels, int channel, int64_t from, int64_t to) {
    double largest = 0;
    for (int64_t i = from; i < to && (i + 1) * channels <= int64_t(pcm.size()); ++i)
        largest = std::max(largest, double(std::abs(pcm[size_t(i * channels + channel)])));
    return largest;
}

// The frequency of a steady tone, from its rising zero crossings between two times.
double toneFrequency(const std::vector<float>& pcm, int channels, int rate, double from, double to) {
    const int64_t first = int64_t(from * rate), last = int64_t(to * rate);
    int64_t crossings = 0, firstCrossing = -1, lastCrossing = -1;
    for (int64_t i = first + 1; i < last && (i + 1) * channels <= int64_t(pcm.size()); ++i) {
        if (pcm[size_t((i - 1) * channels)] < 0 && pcm[size_t(i * channels)] >= 0) {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / double(lastCrossing - firstCrossing);
}

QString describe(const AVChannelLayout& layout) {
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return QString::fromLatin1(text);
}

// A WAV file written here, so each case shows exactly the format it is about. Channel c carries
// amplitudes[c] with its sign flipping every frame, so every frame of a channel has its level.
struct Wav {
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    bool isFloat = false;
    uint32_t mask = 0; // nonzero: WAVE_FORMAT_EXTENSIBLE with this channel mask
    int frames = 1000;
    std::vector<double> amplitudes;

    QByteArray Bytes() const {
        QByteArray data;
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const double value = amplitudes[size_t(c)] * (i % 2 ? -1 : 1);
                if (isFloat) {
                    const float f = float(value);
                    data.append(reinterpret_cast<const char*>(&f), 4);
                } else if (bits == 8) {
                    data.append(char(uint8_t(std::lround(128 + value * 127))));
                } else {
                    const int32_t scaled = int32_t(std::lround(value * ((1 << (bits - 1)) - 1)));
                    data.append(reinterpret_cast<const char*>(&scaled), bits / 8);
                }
            }
        }
        QByteArray format;
        const auto u16 = [&format](uint16_t v) { format.append(reinterpret_cast<const char*>(&v), 2); };
        const auto u32 = [&format](uint32_t v) { format.append(reinterpret_cast<const char*>(&v), 4); };
        const uint16_t tag = isFloat ? 3 : 1;
        const uint16_t blockAlign = uint16_t(channels * bits / 8);
        u16(mask ? 0xFFFE : tag);
        u16(uint16_t(channels));
        u32(uint32_t(rate));
        u32(uint32_t(rate) * blockAlign);
        u16(blockAlign);
        u16(uint16_t(bits));
        if (mask) {
            u16(22);
            u16(uint16_t(bits));
            u32(mask);
            u32(tag); // the format's GUID: tag, then the fixed tail every WAVE subformat shares
            format.append("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
        }
        QByteArray body = "WAVEfmt ";
        const uint32_t formatSize = uint32_t(format.size()), dataSize = uint32_t(data.size());
        body.append(reinterpret_cast<const char*>(&formatSize), 4);
        body += format;
        body += "data";
        body.append(reinterpret_cast<const char*>(&dataSize), 4);
        body += data;
        const uint32_t riffSize = uint32_t(body.size());
        return "RIFF" + QByteArray(reinterpret_cast<const char*>(&riffSize), 4) + body;
    }
};

// What a straight read from the start gave, to compare a read after a seek with.
struct Straight {
    std::vector<float> pcm;
    int channels = 0;
    int64_t frames() const { return int64_t(pcm.size()) / channels; }
};

// Largest difference between `got` and the straight read from `frame` on, shifted by `lag`.
double difference(const std::vector<float>& got, const Straight& straight, int64_t frame, int lag) {
    double largest = 0;
    const int64_t n = int64_t(got.size()) / straight.channels;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t j = frame + lag + i;
        for (int c = 0; c < straight.channels; ++c) {
            const float expected =
                j >= 0 && j < straight.frames() ? straight.pcm[size_t(j * straight.channels + c)] : 0.0f;
            largest = std::max(largest, double(std::abs(got[size_t(i * straight.channels + c)] - expected)));
        }
    }
    return largest;
}

} // namespace

Q_DECLARE_METATYPE(Wav)

class TestDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file whose rate, channels or layer change part-way plays each part at its own speed,
    // converted to the first part's rate and channels.
    void formatChangesPartWayKeepTheFirstPartsFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("secondTone");
        QTest::addColumn<double>("secondLevel"); // the second part's peak, on every channel
        QTest::newRow("layer III, then layer I at 48 kHz mono")
            << Fixture("joined-layer1.mp3") << 44100 << 2 << 1500.0 << 0.66;
        QTest::newRow("stereo, then mono") << Fixture("stereo-then-mono.mp3") << 44100 << 2 << 1500.0 << 0.5;
        QTest::newRow("mono 22 kHz, then stereo 44 kHz")
            << Fixture("mono22-then-stereo44.mp3") << 22050 << 1 << 1500.0 << 0.5;
        QTest::newRow("chained ogg: stereo 44 kHz, then mono 22 kHz")
            << Fixture("chained.ogg") << 44100 << 2 << 1500.0 << 0.5;
    }
    void formatChangesPartWayKeepTheFirstPartsFormat() {
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, secondTone);
        QFETCH(double, secondLevel);
        auto decoder = openFile(file);
        QVERIFY(decoder);
        QCOMPARE(decoder->Rate(), rate);
        QCOMPARE(decoder->Channels(), channels);
        const std::vector<float> pcm = readAll(*decoder, int64_t(rate) * 60);
        // Two halves of 0.5 s; each part of a joined file keeps its own encoder delay and padding.
        const double seconds = double(pcm.size()) / channels / rate;
        QVERIFY2(seconds > 0.98 && seconds < 1.1, qPrintable(QString::number(seconds)));
        const double first = toneFrequency(pcm, channels, rate, 0.1, 0.4);
        const double second = toneFrequency(pcm, channels, rate, seconds - 0.35, seconds - 0.05);
        QVERIFY2(std::abs(first - 1000) < 10, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(second - secondTone) < 15, qPrintable(QString::number(second)));
        // A mono part reaches every channel at the level it has.
        const int64_t end = int64_t(pcm.size()) / channels;
        for (int c = 0; c < channels; ++c) {
            const double level = peak(pcm, channels, c, end - rate / 3, end - rate / 10);
            QVERIFY2(std::abs(level - secondLevel) < 0.08,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(level)));
        }
    }

    // Generated WAVs of each sample format and layout: what Read returns keeps every channel's
    // level, and the layout tells the mixer where each channel goes.
    void wavFormatsAndLayouts_data() {
        QTest::addColumn<Wav>("wav");
        QTest::addColumn<QString>("layout");
        QTest::newRow("3 channels, level in the third only: 3.0, not 2.1")
            << Wav{3, 44100, 16, false, 0, 4410, {0, 0, 0.5}} << "3.0";
        QTest::newRow("5.1 named by its channel mask")
            << Wav{6, 48000, 16, false, 0x3F, 4800, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}} << "5.1";
        QTest::newRow("6 channels without a mask: no LFE guessed")
            << Wav{6, 48000, 16, false, 0, 4800, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}} << "hexagonal";
        QTest::newRow("4 channels without a mask")
            << Wav{4, 44100, 16, false, 0, 441, {0.1, 0.2, 0.3, 0.4}} << "quad";
        QTest::newRow("10 channels: no layout known")
            << Wav{10, 44100, 16, false, 0, 441, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.05}}
            << "10 channels";
        QTest::newRow("8-bit mono") << Wav{1, 8000, 8, false, 0, 800, {0.5}} << "mono";
        QTest::newRow("24-bit 96 kHz") << Wav{2, 96000, 24, false, 0, 9600, {0.25, 0.75}} << "stereo";
        QTest::newRow("32-bit float") << Wav{2, 44100, 32, true, 0, 4410, {0.9, 0.125}} << "stereo";
        QTest::newRow("1 frame") << Wav{2, 44100, 16, false, 0, 1, {0.5, 0.25}} << "stereo";
        QTest::newRow("0 frames") << Wav{2, 22050, 16, false, 0, 0, {0.5, 0.5}} << "stereo";
    }
    void wavFormatsAndLayouts() {
        QFETCH(Wav, wav);
        QFETCH(QString, layout);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("generated.wav"));
        WriteBytes(path, wav.Bytes());
        int error = -1;
        auto decoder = openFile(path, error);
        QVERIFY2(decoder, qPrintable(QString::number(error)));
        QCOMPARE(error, BASS_OK);
        QCOMPARE(decoder->Rate(), wav.rate);
        QCOMPARE(decoder->Channels(), wav.channels);
        QCOMPARE(describe(decoder->Layout()), layout);
        QCOMPARE(decoder->LengthFrames(), int64_t(wav.frames));
        const std::vector<float> pcm = readAll(*decoder);
        QCOMPARE(int64_t(pcm.size()), int64_t(wav.frames) * wav.channels);
        const double step =
            2.0 / (wav.bits == 8 ? 127 : 32767); // the scale here is 2^(bits-1) - 1, the decoder's 2^(bits-1)
        for (int c = 0; c < wav.channels && wav.frames > 0; ++c) {
            const double level = peak(pcm, wav.channels, c, 0, wav.frames);
            QVERIFY2(std::abs(level - wav.amplitudes[size_t(c)]) <= step,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(level)));
        }
        float none[8];
        QCOMPARE(decoder->Read(none, 1), 0);

        // Mixed down to stereo by the layout the decoder gives, no channel with a level goes silent.
        // (Past 8 channels no order is guessed, and FFmpeg mixes no unordered channels.)
        if (wav.channels < 3 || wav.frames == 0 || decoder->Layout().order == AV_CHANNEL_ORDER_UNSPEC)
            return;
        SwrContext* downmix = nullptr;
        AVChannelLayout stereo{}, layoutIn{};
        av_channel_layout_default(&stereo, 2);
        QVERIFY(av_channel_layout_copy(&layoutIn, &decoder->Layout()) == 0);
        QVERIFY(swr_alloc_set_opts2(&downmix, &stereo, AV_SAMPLE_FMT_FLT, wav.rate, &layoutIn,
                                    AV_SAMPLE_FMT_FLT, wav.rate, 0, nullptr) == 0);
        QVERIFY(swr_init(downmix) == 0);
        for (int c = 0; c < wav.channels; ++c) {
            std::vector<float> alone(pcm.size(), 0.0f), out(size_t(wav.frames) * 2 + 64);
            for (int i = 0; i < wav.frames; ++i)
                alone[size_t(i * wav.channels + c)] = pcm[size_t(i * wav.channels + c)];
            const auto* in = reinterpret_cast<const uint8_t*>(alone.data());
            auto* to = reinterpret_cast<uint8_t*>(out.data());
            const int got = swr_convert(downmix, &to, wav.frames + 32, &in, wav.frames);
            const double heard = std::max(peak(out, 2, 0, 0, got), peak(out, 2, 1, 0, got));
            const bool lfe = av_channel_layout_channel_from_index(&decoder->Layout(), unsigned(c)) ==
                             AV_CHAN_LOW_FREQUENCY;
            if (!lfe && wav.amplitudes[size_t(c)] >
                            0) // a named LFE is the file's own choice; the downmix may leave it out
                QVERIFY2(heard > 0.2 * wav.amplitudes[size_t(c)],
                         qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(heard)));
        }
        swr_free(&downmix);
        av_channel_layout_uninit(&layoutIn);
    }

    // LengthFrames() is what a full read returns, without encoder delay and padding; exact
    // where the container knows, within a stated tolerance where it cannot.
    void lengthIsWhatAFullReadReturns_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("content"); // frames the encoder was given, where a read returns them
        QTest::addColumn<int>("tolerance");
        QTest::newRow("wav") << Fixture("tone.wav") << 22050 << 0;
        QTest::newRow("aiff") << Fixture("tone.aiff") << 11025 << 0;
        QTest::newRow("flac") << Fixture("tone.flac") << 22050 << 0;
        QTest::newRow("mp3 with a LAME tag") << Fixture("tone.mp3") << 44100 << 0;
        QTest::newRow("mp3 with a LAME tag, 1.5 s") << Fixture("sweep.mp3") << 66150 << 0;
        QTest::newRow("mp1, constant bit rate") << Fixture("tone.mp1") << 48000 << 0;
        // Granule positions are exact; FFmpeg's Vorbis decoder starts 128 frames in.
        QTest::newRow("ogg vorbis") << Fixture("tone.ogg") << -1 << 0;
        QTest::newRow("ogg opus") << Fixture("tone-opus.ogg") << 48000 << 0;
        // No tag: the demuxer estimates from the bit rate, to within a frame.
        QTest::newRow("mp2") << Fixture("tone.mp2") << -1 << 1152;
        // Millisecond timestamps and durations; WMA's frame delay is in none of them.
        QTest::newRow("wma") << Fixture("tone.wma") << -1 << 2 * 2048;
        QTest::newRow("webm opus") << Fixture("tone.webm") << 48000 << 96;
        // Matroska keeps no end trim for Vorbis: the last block's padding is read too.
        QTest::newRow("webm vorbis") << Fixture("tone-vorbis.webm") << -1 << 1024;
    }
    void lengthIsWhatAFullReadReturns() {
        QFETCH(QString, file);
        QFETCH(int, content);
        QFETCH(int, tolerance);
        auto decoder = openFile(file);
        QVERIFY(decoder);
        const int64_t read = int64_t(readAll(*decoder).size()) / decoder->Channels();
        const int64_t length = decoder->LengthFrames();
        QVERIFY2(std::abs(read - length) <= tolerance,
                 qPrintable(QStringLiteral("read %1, length %2").arg(read).arg(length)));
        if (content >= 0)
            QCOMPARE(read, int64_t(content));
        if (tolerance > 0)
            return;
        // The last frames are where the length says.
        QVERIFY(decoder->Seek(read - 10));
        float tail[64 * 8];
        QCOMPARE(decoder->Read(tail, 64), 10);
        QCOMPARE(decoder->Read(tail, 64), 0);
    }

    // After a seek the decoder gives the very samples a straight read gave from that frame on.
    void seekLandsOnTheSamplesOfAStraightRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("tolerance"); // largest difference from the straight read
        QTest::addColumn<int>("lag");          // frames a landing may be off where timestamps are coarse
        QTest::newRow("wav") << Fixture("sweep.wav") << 0.0 << 0;
        QTest::newRow("flac") << Fixture("sweep.flac") << 0.0 << 0;
        QTest::newRow("mp3") << Fixture("sweep.mp3") << 1e-6 << 0;
        // Its fixed-point synthesis dithers from its history: one least 16-bit step.
        QTest::newRow("mp2") << Fixture("sweep.mp2") << 4e-5 << 0;
        QTest::newRow("ogg vorbis") << Fixture("sweep.ogg") << 1e-6 << 0;
        // Opus predicts each frame's energy from the one before; 80 ms of pre-roll bring it close.
        QTest::newRow("ogg opus") << Fixture("sweep-opus.ogg") << 1e-4 << 0;
        QTest::newRow("wma") << Fixture("sweep.wma") << 1e-6 << 0;
        QTest::newRow("webm opus") << Fixture("sweep.webm") << 1e-4 << 0;
        // Matroska stamps in whole milliseconds, and Vorbis' two block sizes leave no even grid
        // of frames to put a stamp on: within half a millisecond.
        QTest::newRow("webm vorbis") << Fixture("clicks-vorbis.webm") << 1e-6 << 23;
    }
    void seekLandsOnTheSamplesOfAStraightRead() {
        QFETCH(QString, file);
        QFETCH(double, tolerance);
        QFETCH(int, lag);
        auto decoder = openFile(file);
        QVERIFY(decoder);
        Straight straight{readAll(*decoder), decoder->Channels()};
        const int64_t frames = straight.frames();
        const int64_t rate = decoder->Rate();
        // Near the end first, while the demuxer still holds what the straight read taught it;
        // then back and forth, into the first frames, on and off packet edges.
        const int64_t targets[] = {frames - 3000, frames / 2 + 17, 0, 100, 1, rate * 3 / 10 + 1, 1152, 4096,
                                   rate};
        for (const int64_t target : targets) {
            QVERIFY2(decoder->Seek(target), qPrintable(QString::number(target)));
            std::vector<float> got(size_t(3000 * straight.channels));
            const int n = decoder->Read(got.data(), 3000);
            QCOMPARE(int64_t(n), std::min<int64_t>(3000, frames - target));
            got.resize(size_t(n * straight.channels));
            int best = 0;
            double bestDifference = difference(got, straight, target, 0);
            for (int shift = -lag; shift <= lag; ++shift) {
                const double d = difference(got, straight, target, shift);
                if (d < bestDifference) {
                    best = shift;
                    bestDifference = d;
                }
            }
            QVERIFY2(bestDifference <= tolerance,
                     qPrintable(QStringLiteral("frame %1: off by %2 at best (lag %3), %4 in place")
                                    .arg(target)
                                    .arg(bestDifference)
                                    .arg(best)
                                    .arg(difference(got, straight, target, 0))));
        }
    }

    // A seek that cannot land leaves the decoder reading on from where it was.
    void failedSeekReadsOnFromWhereItWas_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav") << Fixture("sweep.wav");
        QTest::newRow("mp3") << Fixture("sweep.mp3");
        QTest::newRow("ogg opus") << Fixture("sweep-opus.ogg");
    }
    void failedSeekReadsOnFromWhereItWas() {
        QFETCH(QString, file);
        auto decoder = openFile(file);
        QVERIFY(decoder);
        Straight straight{readAll(*decoder), decoder->Channels()};
        QVERIFY(decoder->Seek(0));
        std::vector<float> got(size_t(2000 * straight.channels));
        QCOMPARE(decoder->Read(got.data(), 1000), 1000);
        QVERIFY(!decoder->Seek(straight.frames() + 500));
        QVERIFY(!decoder->Seek(-1));
        QCOMPARE(decoder->Read(got.data(), 2000), 2000);
        QVERIFY(difference(got, straight, 1000, 0) < 1e-6);
    }

    // A well-formed file of no frames opens and ends at once; a broken one is refused.
    void emptyFilesOpenBrokenOnesDoNot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("error");
        const QByteArray empty = Wav{2, 44100, 16, false, 0, 0, {0, 0}}.Bytes();
        QTest::newRow("empty data chunk") << "x.wav" << empty << BASS_OK;
        QTest::newRow("header cut off") << "x.wav" << empty.left(30) << BASS_ERROR_FILEFORM;
        QTest::newRow("no bytes") << "x.wav" << QByteArray() << BASS_ERROR_FILEFORM;
        // Packets that decode to nothing: broken, even where no length is claimed.
        QByteArray flac = ReadBytes(Fixture("tone.flac"));
        int frames = 4; // past "fLaC", then metadata blocks up to the one marked last
        for (bool last = false; !last && frames + 4 <= flac.size();) {
            last = uchar(flac[frames]) & 0x80;
            frames +=
                4 + (uchar(flac[frames + 1]) << 16 | uchar(flac[frames + 2]) << 8 | uchar(flac[frames + 3]));
        }
        // The first frame's header stays, so the demuxer finds a packet; all it holds is zeros.
        frames += 16;
        flac.replace(frames, flac.size() - frames, QByteArray(flac.size() - frames, '\0'));
        QTest::newRow("flac of zeroed frames") << "x.flac" << flac << BASS_ERROR_FILEFORM;
        flac[21] = char(uchar(flac[21]) & 0xf0); // and its total sample count unknown
        flac.replace(22, 4, QByteArray(4, '\0'));
        QTest::newRow("flac of zeroed frames, length unknown") << "x.flac" << flac << BASS_ERROR_FILEFORM;
    }
    void emptyFilesOpenBrokenOnesDoNot() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WriteBytes(path, content);
        int got = -1;
        auto decoder = openFile(path, got);
        QCOMPARE(got, error);
        QCOMPARE(bool(decoder), error == BASS_OK);
        if (!decoder)
            return;
        QCOMPARE(decoder->LengthFrames(), int64_t(0));
        float none[8];
        QCOMPARE(decoder->Read(none, 4), 0);
        QVERIFY(decoder->Seek(0));
        QCOMPARE(decoder->Read(none, 4), 0);
    }

    // Mutated copies of the fixtures, made here from a fixed seed: cut short, bit-flipped, runs
    // overwritten, parts of two files joined, empty, under another type's name. Each is opened,
    // read to its end (or a minute of frames) and sought; no file may crash or stall the reader.
    void hostileFilesNeitherCrashNorHang() {
        const char* sources[] = {"tone.wav",         "tone.aiff",
                                 "tone.flac",        "tone.mp3",
                                 "tone.mp2",         "tone.mp1",
                                 "tone.ogg",         "tone-opus.ogg",
                                 "tone.wma",         "tone.webm",
                                 "tone-vorbis.webm", "joined-layer1.mp3",
                                 "chained.ogg",      "mono22-then-stereo44.mp3"};
        std::mt19937 random(20240613);
        const auto below = [&random](qsizetype n) {
            return qsizetype(random() % quint32(std::max<qsizetype>(n, 1)));
        };
        struct Case {
            QString name;
            QByteArray bytes;
        };
        std::vector<Case> cases;
        std::vector<QByteArray> originals;
        for (const char* source : sources)
            originals.push_back(ReadBytes(Fixture(source)));
        for (size_t i = 0; i < std::size(sources); ++i) {
            const QByteArray& original = originals[i];
            const QString name = QString::fromLatin1(sources[i]);
            const QString extension = QFileInfo(name).suffix();
            const auto add = [&](const QString& what, const QByteArray& bytes, const QString& as) {
                cases.push_back({QStringLiteral("%1 %2.%3").arg(name, what, as), bytes});
            };
            for (const qsizetype at : {qsizetype(1), qsizetype(12), qsizetype(45), qsizetype(300),
                                       below(original.size()), original.size() / 2, original.size() - 1})
                add(QStringLiteral("cut at %1").arg(at), original.left(at), extension);
            for (const int flips : {1, 1, 8, 8, 64}) {
                QByteArray bytes = original;
                // Half the flips in the first kilobyte, where the headers are.
                for (int f = 0; f < flips; ++f) {
                    const qsizetype at =
                        f % 2 ? below(std::min<qsizetype>(bytes.size(), 1024)) : below(bytes.size());
                    bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
                }
                add(QStringLiteral("%1 bits flipped").arg(flips), bytes, extension);
            }
            // A header field (a count, a size, a rate) at an extreme.
            for (const quint32 extreme : {0u, 1u, 0xffffu, 0x7fffffffu, 0xffffffffu}) {
                QByteArray bytes = original;
                const qsizetype at = below(std::min<qsizetype>(bytes.size(), 128) - 4);
                bytes.replace(at, 4, QByteArray(reinterpret_cast<const char*>(&extreme), 4));
                add(QStringLiteral("%1 at %2").arg(extreme).arg(at), bytes, extension);
            }
            for (const char fill : {'\0', '\0', '\xff'}) {
                QByteArray bytes = original;
                const qsizetype at = below(bytes.size()),
                                length = std::min<qsizetype>(16 + below(2048), bytes.size() - at);
                bytes.replace(at, length, QByteArray(length, fill));
                add(QStringLiteral("run of %1 at %2").arg(int(uchar(fill))).arg(at), bytes, extension);
            }
            const QByteArray& other =
                originals[(i + 1 + size_t(below(qsizetype(std::size(sources)) - 1))) % std::size(sources)];
            add(QStringLiteral("joined to another"),
                original.left(below(original.size())) + other.mid(below(other.size())), extension);
            for (const char* wrong : {"mp3", "flac", "wma", "webm", "ogg"})
                if (extension != QLatin1String(wrong))
                    add(QStringLiteral("named"), original, QLatin1String(wrong));
            add(QStringLiteral("empty"), QByteArray(), extension);
        }

        // A stalled reader is reported by name rather than left to the suite's timeout.
        std::atomic<size_t> current{0};
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            size_t seen = SIZE_MAX;
            auto since = std::chrono::steady_clock::now();
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (current != seen) {
                    seen = current;
                    since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(30)) {
                    std::fprintf(stderr, "stalled on %s\n", qPrintable(cases[seen].name));
                    std::abort();
                }
            }
        });
        QTemporaryDir dir;
        int opened = 0;
        for (size_t c = 0; c < cases.size(); ++c) {
            current = c;
            const Case& hostile = cases[c];
            if (qEnvironmentVariableIsSet("GIP_TRACE_HOSTILE"))
                std::fprintf(stderr, "%s\n", qPrintable(hostile.name));
            const QString path =
                dir.filePath(QStringLiteral("%1.%2").arg(c).arg(QFileInfo(hostile.name).suffix()));
            WriteBytes(path, hostile.bytes);
            int error = 0;
            auto decoder = openFile(path, error);
            if (!decoder) {
                QVERIFY2(error != BASS_OK, qPrintable(hostile.name));
                continue;
            }
            ++opened;
            QVERIFY2(decoder->Rate() > 0 && decoder->Channels() > 0 && decoder->LengthFrames() >= -1,
                     qPrintable(hostile.name));
            std::vector<float> chunk(size_t(4096) * size_t(decoder->Channels()));
            const auto readOn = [&](int64_t limit) {
                for (int64_t frames = 0; frames < limit;) {
                    const int got = decoder->Read(chunk.data(), 4096);
                    if (got < 0 || got > 4096)
                        return false;
                    if (got == 0)
                        break;
                    frames += got;
                }
                return true;
            };
            QVERIFY2(readOn(int64_t(decoder->Rate()) * 60), qPrintable(hostile.name));
            const int64_t length = decoder->LengthFrames();
            for (const int64_t target :
                 {int64_t(0), length > 0 ? length / 2 : 1000, int64_t(1) << 40, int64_t(-1)}) {
                decoder->Seek(target);
                QVERIFY2(readOn(4 * 4096), qPrintable(hostile.name));
            }
        }
        done = true;
        watchdog.join();
        // The mutations keep most files playable in part, so the reading above had work to do.
        QVERIFY2(opened > int(cases.size()) / 3,
                 qPrintable(QStringLiteral("%1 of %2").arg(opened).arg(cases.size())));
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
