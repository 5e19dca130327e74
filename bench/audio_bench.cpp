// Speed of the audio library against ffmpeg on the same file, measured in one run.
//
//   audio_bench decode FILE...     CPU time to decode and mix each file through the manual
//                                  output as fast as possible, beside `ffmpeg -f null` on it
//   audio_bench realtime FILE SEC  CPU share of real-time playback on the no-sound output
//   audio_bench bare FILE...       decode and mix through the library against a bare libavcodec
//                                  decode loop of the same file, in this process
#include "ProgramCpuTime.h"
#include "platform/audio/Bass.h"
#include "platform/audio/ManualOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Picks the stream maker from the text after the last dot, so "song.flac" gives "flac". With no
// dot, rfind gives npos, and npos+1 wraps to 0, so the whole name is compared and the general
// maker is used.
HSTREAM open(const char* file) {
    const std::string name = file;
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "flac")
        return BASS_FLAC_StreamCreateFile(BASS_FALSE, file, 0, 0, 0);
    if (ext == "wma")
        return BASS_WMA_StreamCreateFile(BASS_FALSE, file, 0, 0, 0);
    if (ext == "webm")
        return BASS_WEBM_StreamCreateFile(BASS_FALSE, file, 0, 0, 0, 0);
    return BASS_StreamCreateFile(BASS_FALSE, file, 0, 0, 0);
}

// Sets up the manual output at 44.1 kHz stereo, then pulls 8192-frame blocks until the stream
// stops playing. Returns the CPU time of that loop, and the file's length in seconds through
// audioSeconds. The library is freed on every path, so each call starts from a fresh init.
double decodeCpuSeconds(const char* file, double& audioSeconds) {
    GipAudio_InitManual(44100, 2);
    const HSTREAM stream = open(file);
    if (!stream) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", file, BASS_ErrorGetCode());
        BASS_Free();
        return -1;
    }
    audioSeconds = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    // Two channels of 8192 frames is 16384 floats, the frame count passed to each render call.
    std::vector<float> buffer(8192 * 2);
    // The clock starts after opening, so opening the file and reading its length are not counted.
    const double start = processCpuSeconds();
    BASS_ChannelPlay(stream, BASS_FALSE);
    while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING)
        GipAudio_RenderManual(buffer.data(), 8192);
    const double used = processCpuSeconds() - start;
    BASS_Free();
    return used;
}

// For each file ffmpeg runs first, timed by its child's resource usage, then ours runs once.
// Returns 1 at the first file either side fails on.
int decode(int count, char** files) {
    int worst = 0;
    for (int i = 0; i < count; ++i) {
        const double peer =
            ProgramCpuSeconds({"ffmpeg", "-nostdin", "-v", "error", "-i", files[i], "-f", "null", "-"});
        double audioSeconds = 0;
        const double ours = decodeCpuSeconds(files[i], audioSeconds);
        if (peer <= 0 || ours < 0)
            return 1;
        const double ratio = ours / peer;
        std::printf("decode+mix %-28s %6.0f s of audio: ours %.3f s CPU, ffmpeg -f null %.3f s CPU, ratio "
                    "%.2f (goal <= 1.30)\n",
                    files[i], audioSeconds, ours, peer, ratio);
        // A ratio over 1.3 marks the whole run failed, and later files cannot clear it. For
        // example, ours 1.4 s against ffmpeg 1.0 s gives 1.40 and exit status 1.
        worst = ratio > 1.3 ? 1 : worst;
    }
    return worst;
}

int realtime(const char* file, double seconds) {
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        return 1;
    HSTREAM stream = open(file);
    if (!stream)
        return 1;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    BASS_ChannelPlay(stream, BASS_FALSE);
    // Checked once a second. A stream that has stopped is restarted from its start, so a file
    // shorter than the requested time keeps playing throughout.
    while (std::chrono::steady_clock::now() - wallStart < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (BASS_ChannelIsActive(stream) != BASS_ACTIVE_PLAYING)
            BASS_ChannelPlay(stream, BASS_TRUE);
    }
    const double cpu = processCpuSeconds() - cpuStart;
    // Wall time runs to the end of the loop, which may overrun the request by up to one second of
    // sleep; the CPU figure covers the same span.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    BASS_Free();
    std::printf("real-time playback on the no-sound output, %s: %.3f s CPU in %.1f s, %.2f%% of one core "
                "(goal < 1%%)\n",
                file, cpu, wall, 100.0 * cpu / wall);
    // Passes under 1 % of one core: 0.25 s CPU in 30 s is 0.83 %.
    return cpu / wall < 0.01 ? 0 : 1;
}

// Only what any player must do: read packets and decode them. No conversion, no mixing.
double bareDecodeCpuSeconds(const char* file) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file, nullptr, nullptr) < 0)
        return -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Stays -1 unless every opening step below succeeds; the frees at the end run on both paths.
    double used = -1;
    const AVCodec* decoder = nullptr;
    // Stream info is read first; av_find_best_stream then also hands back the decoder for the
    // chosen audio stream.
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index >= 0 && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        codec->pkt_timebase = format->streams[index]->time_base;
        // Timing starts after opening, as in decodeCpuSeconds, so only reading and decoding are
        // compared.
        const double start = processCpuSeconds();
        // One packet may yield several frames; they are taken and dropped until the decoder wants
        // more input.
        auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0)
                av_frame_unref(frame);
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        // A null packet puts the decoder in drain mode, so frames it still holds come out before
        // the clock stops.
        avcodec_send_packet(codec, nullptr);
        drain();
        used = processCpuSeconds() - start;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return used;
}

// Best of three each, alternating, so a busy moment of the machine hurts neither side alone.
int bare(int count, char** files) {
    int worst = 0;
    for (int i = 0; i < count; ++i) {
        // Each minimum starts at 1e9 so the first round always replaces it; audioSeconds is
        // rewritten by every round.
        double ours = 1e9, peer = 1e9, audioSeconds = 0;
        for (int round = 0; round < 3; ++round) {
            const double b = bareDecodeCpuSeconds(files[i]);
            const double o = decodeCpuSeconds(files[i], audioSeconds);
            if (b < 0 || o < 0) {
                std::fprintf(stderr, "cannot decode %s\n", files[i]);
                return 1;
            }
            peer = std::min(peer, b);
            ours = std::min(ours, o);
        }
        const double ratio = ours / peer;
        std::printf(
            "decode+mix %-28s %6.0f s of audio: ours %.3f s CPU, bare libavcodec loop %.3f s CPU, ratio "
            "%.3f (goal <= 1.05)\n",
            files[i], audioSeconds, ours, peer, ratio);
        // A stricter goal than against ffmpeg: ours 1.04 s against 1.00 s passes, 1.06 s fails.
        worst = ratio > 1.05 ? 1 : worst;
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    // Dispatch on the first word: decode and bare need at least one file, realtime exactly a file
    // and a number of seconds. Anything else prints usage and returns 2, apart from the 1 a failed
    // goal returns.
    if (argc >= 3 && std::strcmp(argv[1], "decode") == 0)
        return decode(argc - 2, argv + 2);
    if (argc == 4 && std::strcmp(argv[1], "realtime") == 0)
        return realtime(argv[2], std::atof(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "bare") == 0)
        return bare(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: %s decode FILE... | realtime FILE SECONDS | bare FILE...\n", argv[0]);
    return 2;
}
