#include "Decoder.h"

#include "Bass.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// FFmpeg's AV_TIME_BASE_Q is a C compound literal, which clang rejects in C++ under -Wpedantic.
constexpr AVRational MicrosecondBase{1, AV_TIME_BASE};

bool containerMatches(const AVFormatContext* format, Decoder::Container container) {
    const std::string name = format->iformat ? format->iformat->name : "";
    switch (container) {
    case Decoder::Container::Any:
        return true;
    case Decoder::Container::Flac:
        return name == "flac";
    case Decoder::Container::Asf:
        return name == "asf";
    case Decoder::Container::Webm:
        return name.find("webm") != std::string::npos || name.find("matroska") != std::string::npos;
    }
    return false;
}

// The layout of a file that does not name one. A guess never holds LFE: a downmix leaves LFE
// out, so a full-range channel guessed to be LFE would go silent. That is why 3 channels are
// 3.0 (FFmpeg would say 2.1) and 6 are hexagonal, not 5.1; past 8 the order stays unknown.
void guessLayout(AVChannelLayout& layout, int channels) {
    static constexpr uint64_t masks[] = {
        0,
        AV_CH_LAYOUT_MONO,
        AV_CH_LAYOUT_STEREO,
        AV_CH_LAYOUT_SURROUND,
        AV_CH_LAYOUT_QUAD,
        AV_CH_LAYOUT_5POINT0_BACK,
        AV_CH_LAYOUT_HEXAGONAL,
        AV_CH_LAYOUT_7POINT0,
        AV_CH_LAYOUT_OCTAGONAL,
    };
    av_channel_layout_uninit(&layout);
    if (channels > 0 && channels < int(std::size(masks)))
        av_channel_layout_from_mask(&layout, masks[channels]);
    else {
        layout.order = AV_CHANNEL_ORDER_UNSPEC;
        layout.nb_channels = channels;
    }
}

// The layout frames with the given one are read as.
bool layoutOf(const AVChannelLayout& from, AVChannelLayout& to) {
    if (from.order == AV_CHANNEL_ORDER_UNSPEC) {
        guessLayout(to, from.nb_channels);
        return true;
    }
    av_channel_layout_uninit(&to);
    return av_channel_layout_copy(&to, &from) == 0;
}

bool subtract(int64_t a, int64_t b, int64_t& difference) {
    return a != AV_NOPTS_VALUE && b != AV_NOPTS_VALUE && !__builtin_sub_overflow(a, b, &difference);
}

// What a LAME-style Xing/Info tag in an MP3's first frame says: the frames that follow it and the
// encoder's delay and padding in samples.
struct Mp3Tag {
    int64_t frames = 0;
    int samplesPerFrame = 0;
    int delay = 0;
    int padding = 0;
};

uint32_t bigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool readMp3Tag(const std::string& path, Mp3Tag& tag) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    unsigned char head[10];
    long at = 0;
    // Any ID3v2 tags come first; their size is stored 7 bits a byte.
    for (;;) {
        if (std::fseek(file.get(), at, SEEK_SET) != 0 || std::fread(head, 1, 10, file.get()) != 10)
            return false;
        if (std::memcmp(head, "ID3", 3) != 0)
            break;
        const long size = long(head[6] & 0x7f) << 21 | long(head[7] & 0x7f) << 14 |
                          long(head[8] & 0x7f) << 7 | long(head[9] & 0x7f);
        at += 10 + size + ((head[5] & 0x10) ? 10 : 0);
    }
    unsigned char frame[256] = {};
    if (std::fseek(file.get(), at, SEEK_SET) != 0 || std::fread(frame, 1, sizeof frame, file.get()) < 64)
        return false;
    const uint32_t header = bigEndian(frame);
    const int version = int(header >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    if ((header & 0xffe00000u) != 0xffe00000u || version == 1 || ((header >> 17) & 3) != 1)
        return false; // not a Layer III frame
    const bool mono = ((header >> 6) & 3) == 3;
    size_t p = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (std::memcmp(frame + p, "Xing", 4) != 0 && std::memcmp(frame + p, "Info", 4) != 0)
        return false;
    const uint32_t flags = bigEndian(frame + p + 4);
    p += 8;
    if (!(flags & 1))
        return false;
    tag.frames = bigEndian(frame + p);
    p += 4;
    p += (flags & 2) ? 4 : 0;   // byte count
    p += (flags & 4) ? 100 : 0; // seek table
    p += (flags & 8) ? 4 : 0;   // quality
    if (p + 24 > sizeof frame)
        return false;
    const unsigned char* encoder = frame + p;
    if (std::memcmp(encoder, "LAME", 4) != 0 && std::memcmp(encoder, "Lavf", 4) != 0 &&
        std::memcmp(encoder, "Lavc", 4) != 0)
        return false;
    const unsigned char* delays = encoder + 21;
    tag.delay = delays[0] << 4 | delays[1] >> 4;
    tag.padding = (delays[1] & 0x0f) << 8 | delays[2];
    tag.samplesPerFrame = version == 3 ? 1152 : 576;
    return true;
}

// A mono part of a file plays at full level on the front pair (or the centre), as a mono file
// does; FFmpeg's own upmix lowers it by 3 dB.
bool FullLevelMono(SwrContext* convert, const AVChannelLayout& in, const AVChannelLayout& out) {
    if (in.nb_channels != 1 || out.nb_channels < 2)
        return true;
    std::vector<double> matrix(size_t(out.nb_channels), 0.0);
    const int left = av_channel_layout_index_from_channel(&out, AV_CHAN_FRONT_LEFT);
    const int right = av_channel_layout_index_from_channel(&out, AV_CHAN_FRONT_RIGHT);
    const int centre = av_channel_layout_index_from_channel(&out, AV_CHAN_FRONT_CENTER);
    if (left >= 0 && right >= 0)
        matrix[size_t(left)] = matrix[size_t(right)] = 1.0;
    else
        matrix[size_t(centre >= 0 ? centre : 0)] = 1.0;
    return swr_set_matrix(convert, matrix.data(), 1) == 0;
}

// FFmpeg's MP3 decoder delays its output by this many samples on top of the encoder's delay.
constexpr int Mp3DecoderDelay = 529;

// Frames the decoder needs before a seek target to be back in step with a straight play: the
// MP3 bit reservoir and overlap, Vorbis' and WMA's overlap, Opus' own pre-roll on top.
int64_t prerollFrames(const AVCodecParameters* codec, int rate) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
        !(descriptor->props & AV_CODEC_PROP_LOSSY))
        return 0; // each lossless packet stands alone
    int64_t frames = int64_t(rate) * 3 / 10;
    if (codec->seek_preroll > 0 && codec->sample_rate > 0)
        frames += av_rescale(codec->seek_preroll, rate, codec->sample_rate);
    return frames;
}

} // namespace

struct Decoder::Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    AVRational timeBase{0, 1};
    int64_t firstPacketPts = AV_NOPTS_VALUE;
    int packetsSent = 0;
    bool mpegAudio = false;
    bool oggPages = false;   // packet timestamps come from page granule positions
    int64_t packetPos = -1;  // where the packet last sent to the decoder lies
    int64_t landingPos = -1; // where the first packet after a seek lay
    bool packetHeld = false; // packet waits for the decoder to take it
    bool inputEnded = false;
    bool decoderEnded = false;

    ~Input() {
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    AVStream* Stream() const { return format->streams[streamIndex]; }

    static std::unique_ptr<Input> Open(const std::string& path, Container container, int track, int& error);
};

std::unique_ptr<Decoder::Input> Decoder::Input::Open(const std::string& path, Container container, int track,
                                                     int& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }

    auto in = std::make_unique<Input>();
    // Only the local file protocol: a name is a path, never an address FFmpeg would fetch.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&in->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = opened == AVERROR(ENOENT) || opened == AVERROR(EACCES) ? BASS_ERROR_FILEOPEN
                                                                       : BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (avformat_find_stream_info(in->format, nullptr) < 0 || !containerMatches(in->format, container)) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }

    int audioSeen = 0;
    for (unsigned i = 0; i < in->format->nb_streams; ++i) {
        if (in->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (audioSeen++ == track) {
            in->streamIndex = int(i);
            break;
        }
    }
    if (in->streamIndex < 0) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    for (unsigned i = 0; i < in->format->nb_streams; ++i)
        in->format->streams[i]->discard = int(i) == in->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* stream = in->Stream();
    in->timeBase = stream->time_base;
    if (in->timeBase.num <= 0 || in->timeBase.den <= 0) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = BASS_ERROR_CODEC;
        return nullptr;
    }
    in->codec = avcodec_alloc_context3(codec);
    in->packet = av_packet_alloc();
    if (!in->codec || !in->packet || avcodec_parameters_to_context(in->codec, stream->codecpar) < 0) {
        error = BASS_ERROR_MEM;
        return nullptr;
    }
    in->codec->pkt_timebase = stream->time_base;
    const AVCodecID id = stream->codecpar->codec_id;
    in->mpegAudio = id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
    in->oggPages = std::strcmp(in->format->iformat->name, "ogg") == 0;
    if (avcodec_open2(in->codec, codec, nullptr) < 0) {
        error = BASS_ERROR_CODEC;
        return nullptr;
    }
    error = BASS_OK;
    return in;
}

Decoder::Decoder() = default;

Decoder::~Decoder() {
    swr_free(&convert_);
    av_channel_layout_uninit(&convertLayout_);
    av_channel_layout_uninit(&layout_);
    av_frame_free(&frame_);
}

std::unique_ptr<Decoder> Decoder::Open(const std::string& path, Container container, int track, int& error) {
    av_log_set_level(AV_LOG_FATAL);
    std::unique_ptr<Decoder> d(new Decoder);
    d->path_ = path;
    d->container_ = container;
    d->track_ = track;
    d->in_ = Input::Open(path, container, track, error);
    if (!d->in_)
        return nullptr;
    d->frame_ = av_frame_alloc();
    if (!d->frame_) {
        error = BASS_ERROR_MEM;
        return nullptr;
    }

    Input& in = *d->in_;
    const AVStream* stream = in.Stream();
    // The output format comes from the first frame (ConvertFrame); a file without one may still
    // be a well-formed empty file: its container holds no packet and claims no length.
    if (!d->DecodeNextFrame()) {
        const bool empty = in.packetsSent == 0 && in.inputEnded &&
                           (stream->duration == AV_NOPTS_VALUE || stream->duration == 0) &&
                           in.codec->sample_rate > 0 && in.codec->ch_layout.nb_channels > 0 &&
                           layoutOf(in.codec->ch_layout, d->layout_);
        if (!empty) {
            error = BASS_ERROR_FILEFORM;
            return nullptr;
        }
        d->rate_ = in.codec->sample_rate;
        d->lengthFrames_ = 0;
        error = BASS_OK;
        return d;
    }

    if (in.firstPacketPts == AV_NOPTS_VALUE)
        in.firstPacketPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    d->originPts_ = d->framePts_ != AV_NOPTS_VALUE ? d->framePts_ : in.firstPacketPts;
    d->firstFrameSamples_ = d->pendingFrames_;
    d->prerollFrames_ = prerollFrames(stream->codecpar, d->rate_);

    // Where the container says the audio ends, less the encoder's delay and padding where the
    // demuxer counts them (Ogg Opus' pre-skip), or tells FFmpeg to drop them (an MP3's LAME tag,
    // whose padding we read ourselves). Frame 0 is the first frame's timestamp.
    int64_t end = AV_NOPTS_VALUE;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : in.firstPacketPts;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        Mp3Tag tag;
        const int sampleRate = stream->codecpar->sample_rate;
        int64_t skipped = 0;
        if (std::strcmp(in.format->iformat->name, "mp3") == 0 && sampleRate > 0 && readMp3Tag(path, tag) &&
            stream->duration ==
                av_rescale_q(tag.frames * tag.samplesPerFrame, {1, sampleRate}, in.timeBase) &&
            subtract(d->originPts_, in.firstPacketPts, skipped) &&
            av_rescale_q(skipped, in.timeBase, {1, sampleRate}) == tag.delay + Mp3DecoderDelay) {
            // FFmpeg counts this file from its first packet and drops the padding past its own
            // decoder delay.
            const int dropped = std::max(0, tag.padding - Mp3DecoderDelay);
            if (__builtin_add_overflow(in.firstPacketPts, stream->duration, &end) ||
                !subtract(end, av_rescale_q(dropped, {1, sampleRate}, in.timeBase), end))
                end = AV_NOPTS_VALUE;
        } else if (__builtin_add_overflow(start, stream->duration, &end) ||
                   (sampleRate > 0 && !subtract(end,
                                                av_rescale_q(std::max(0, stream->codecpar->initial_padding),
                                                             {1, sampleRate}, in.timeBase),
                                                end))) {
            end = AV_NOPTS_VALUE;
        }
    } else if (in.format->duration > 0 && in.format->duration != AV_NOPTS_VALUE) {
        const int64_t first = in.format->start_time != AV_NOPTS_VALUE
                                  ? in.format->start_time
                                  : av_rescale_q(start, in.timeBase, MicrosecondBase);
        if (!__builtin_add_overflow(first, in.format->duration, &end))
            end = av_rescale_q(end, MicrosecondBase, in.timeBase);
        else
            end = AV_NOPTS_VALUE;
    }
    int64_t length = 0;
    if (subtract(end, d->originPts_, length)) {
        length = av_rescale_q_rnd(length, in.timeBase, {1, d->rate_}, AV_ROUND_NEAR_INF);
        if (length > 0 && length < int64_t(1) << 40)
            d->lengthFrames_ = length;
    }
    error = BASS_OK;
    return d;
}

bool Decoder::FrameIndex(int64_t pts, int64_t& index) const {
    int64_t offset = 0;
    if (!subtract(pts, originPts_, offset))
        return false;
    index = av_rescale_q_rnd(offset, in_->timeBase, {1, rate_}, AV_ROUND_NEAR_INF);
    return index != INT64_MIN;
}

bool Decoder::DrainConverter() {
    if (!convert_)
        return true;
    const int capacity = std::max(0, swr_get_out_samples(convert_, 0));
    const size_t needed = size_t(pendingFrames_ + capacity) * size_t(Channels());
    if (needed > pending_.size())
        pending_.resize(needed);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + size_t(pendingFrames_) * size_t(Channels()));
    const int tail = capacity > 0 ? swr_convert(convert_, &out, capacity, nullptr, 0) : 0;
    if (tail > 0)
        pendingFrames_ += tail;
    return tail >= 0;
}

bool Decoder::ConvertFrame(const AVFrame* frame) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0)
        return false;
    AVChannelLayout layout{};
    if (!layoutOf(frame->ch_layout, layout))
        return false;
    if (rate_ == 0) {
        // The first frame sets what every Read returns.
        rate_ = frame->sample_rate;
        av_channel_layout_copy(&layout_, &layout);
        pending_.resize(size_t(16384) * size_t(Channels()));
    }
    pendingOffset_ = 0;
    pendingFrames_ = 0;
    const bool changed = !convert_ || frame->sample_rate != convertRate_ || frame->format != convertFormat_ ||
                         av_channel_layout_compare(&layout, &convertLayout_) != 0;
    if (changed) {
        // A joined or chained file changes format part-way: what the old converter still holds
        // comes first, then a converter for the new format.
        DrainConverter();
        swr_free(&convert_);
        if (swr_alloc_set_opts2(&convert_, &layout_, AV_SAMPLE_FMT_FLT, rate_, &layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0) {
            av_channel_layout_uninit(&layout);
            return pendingFrames_ > 0;
        }
        if (!FullLevelMono(convert_, layout, layout_) || swr_init(convert_) < 0) {
            swr_free(&convert_);
            av_channel_layout_uninit(&layout);
            return pendingFrames_ > 0;
        }
        convertRate_ = frame->sample_rate;
        convertFormat_ = frame->format;
        av_channel_layout_uninit(&convertLayout_);
        convertLayout_ = layout;
        layout = AVChannelLayout{};
    }
    av_channel_layout_uninit(&layout);

    const int capacity = swr_get_out_samples(convert_, frame->nb_samples);
    if (capacity < 0)
        return pendingFrames_ > 0;
    const size_t needed = size_t(pendingFrames_ + capacity) * size_t(Channels());
    if (needed > pending_.size())
        pending_.resize(needed);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + size_t(pendingFrames_) * size_t(Channels()));
    const int converted = swr_convert(convert_, &out, capacity,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted > 0)
        pendingFrames_ += converted;
    return pendingFrames_ > 0;
}

bool Decoder::DecodeNextFrame() {
    Input& in = *in_;
    pendingOffset_ = 0;
    pendingFrames_ = 0;
    int refusals = 0;
    while (!in.decoderEnded) {
        const int received = avcodec_receive_frame(in.codec, frame_);
        if (received == 0) {
            receiveErrors_ = 0;
            framePts_ = frame_->best_effort_timestamp;
            frameSamples_ = frame_->nb_samples;
            // FFmpeg's MPEG audio decoder stamps a frame with the rate of the frame before it; the
            // context already holds the one just decoded. Without this the first frame after a
            // change of rate in a joined file plays at the wrong speed.
            if (in.mpegAudio && in.codec->sample_rate > 0)
                frame_->sample_rate = in.codec->sample_rate;
            const bool converted = ConvertFrame(frame_);
            av_frame_unref(frame_);
            if (converted)
                return true;
            continue;
        }
        if (received == AVERROR_EOF) {
            in.decoderEnded = true;
            break;
        }
        if (in.inputEnded) {
            // Draining: the decoder owes its last frames, then the end. One that answers
            // neither is given up on rather than asked forever.
            if (received == AVERROR(EAGAIN))
                avcodec_send_packet(in.codec, nullptr);
            if (++receiveErrors_ > 64) {
                in.decoderEnded = true;
                break;
            }
            continue;
        }
        // The decoder wants more input, or dropped a broken frame: either way the next packet follows.
        if (!in.packetHeld) {
            const int read = av_read_frame(in.format, in.packet);
            if (read < 0) {
                // The end of the file, or a part no demuxer can read on from.
                in.inputEnded = true;
                avcodec_send_packet(in.codec, nullptr);
                continue;
            }
            if (in.packet->stream_index != in.streamIndex) {
                av_packet_unref(in.packet);
                continue;
            }
            if (in.firstPacketPts == AV_NOPTS_VALUE)
                in.firstPacketPts = in.packet->pts != AV_NOPTS_VALUE ? in.packet->pts : in.packet->dts;
            if (in.landingPos < 0)
                in.landingPos = in.packet->pos;
            in.packetPos = in.packet->pos;
        }
        const int sent = avcodec_send_packet(in.codec, in.packet);
        // A full decoder takes the packet once a frame is out; a broken packet is skipped, and
        // so is one a decoder keeps refusing while it gives no frame either.
        in.packetHeld = sent == AVERROR(EAGAIN) && ++refusals <= 64;
        if (!in.packetHeld) {
            av_packet_unref(in.packet);
            ++in.packetsSent;
            refusals = 0;
        }
    }
    // Whatever the converter still holds belongs to the end of the file.
    framePts_ = AV_NOPTS_VALUE;
    DrainConverter();
    swr_free(&convert_);
    return pendingFrames_ > 0;
}

int Decoder::Read(float* out, int frames) {
    int written = 0;
    while (written < frames) {
        if (pendingFrames_ == 0 && !DecodeNextFrame())
            break;
        const int n = std::min(frames - written, pendingFrames_);
        std::memcpy(out + size_t(written) * size_t(Channels()),
                    pending_.data() + size_t(pendingOffset_) * size_t(Channels()),
                    sizeof(float) * size_t(n) * size_t(Channels()));
        written += n;
        pendingOffset_ += n;
        pendingFrames_ -= n;
    }
    position_ += written;
    return written;
}

void Decoder::ResetDecoding() {
    Input& in = *in_;
    avcodec_flush_buffers(in.codec);
    av_packet_unref(in.packet);
    in.packetHeld = false;
    in.landingPos = -1;
    in.inputEnded = false;
    in.decoderEnded = false;
    swr_free(&convert_);
    receiveErrors_ = 0;
    pendingFrames_ = 0;
    pendingOffset_ = 0;
}

bool Decoder::Restart() {
    int error = 0;
    auto fresh = Input::Open(path_, container_, track_, error);
    if (fresh && fresh->streamIndex == in_->streamIndex) {
        fresh->firstPacketPts = in_->firstPacketPts;
        in_ = std::move(fresh);
    } else if (av_seek_frame(in_->format, in_->streamIndex, in_->firstPacketPts, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    ResetDecoding();
    position_ = 0;
    return true;
}

bool Decoder::FindTimestampedFrame(int64_t& index) {
    const Input& in = *in_;
    for (int frames = 0; frames < 4096; ++frames) {
        if (!DecodeNextFrame())
            return false;
        // Frames without a timestamp are passed over: they lie before the one that has it. In
        // Ogg, FFmpeg stamps the packets of the page a seek lands on from a guess (after earlier
        // reads it can be packets off); from the next page on, each stamp is that page's granule.
        if (framePts_ == AV_NOPTS_VALUE || (in.oggPages && in.packetPos == in.landingPos))
            continue;
        if (!FrameIndex(framePts_, index))
            return false;
        // Stamps coarser than a sample (ASF's and Matroska's milliseconds) name the nearest
        // frame edge, which lies a whole number of decoder frames after the first one where
        // frames keep one length. Where they do not (Vorbis' two block sizes) an edge seldom
        // lies within half a tick, and the stamp stands.
        const int64_t tick = av_rescale_q(1, in.timeBase, {1, rate_});
        const int64_t step = frameSamples_, first = firstFrameSamples_;
        if (tick > 1 && step > 0 && first > 0 && index > first / 2 && index < int64_t(1) << 48) {
            const int64_t edge = index < first ? first : first + (index - first + step / 2) / step * step;
            if (std::abs(edge - index) <= tick / 2 + 1)
                index = edge;
        }
        return true;
    }
    return false;
}

bool Decoder::SkipTo(int64_t frame) {
    while (position_ < frame) {
        if (pendingFrames_ == 0 && !DecodeNextFrame())
            return false;
        const int n = int(std::min<int64_t>(pendingFrames_, frame - position_));
        pendingOffset_ += n;
        pendingFrames_ -= n;
        position_ += n;
    }
    return true;
}

bool Decoder::SeekTo(int64_t frame) {
    Input& in = *in_;
    // The demuxer's seek is trusted only as far as the timestamps of the frames it leads to: a
    // landing after the target is tried again further back. Near the start, and when nothing
    // else lands, the file is read again from its start, counting frames: a fresh start is
    // the one place every format stamps as a straight read does.
    for (const int64_t preroll : {prerollFrames_, prerollFrames_ + 3 * int64_t(rate_)}) {
        const int64_t from = frame - preroll;
        int64_t timestamp = 0;
        if (from <= 0 ||
            __builtin_add_overflow(originPts_, av_rescale_q(from, {1, rate_}, in.timeBase), &timestamp) ||
            avformat_seek_file(in.format, in.streamIndex, INT64_MIN, timestamp, timestamp, 0) < 0)
            break;
        ResetDecoding();
        int64_t landed = 0;
        if (FindTimestampedFrame(landed) && landed <= frame) {
            position_ = landed;
            return SkipTo(frame);
        }
    }
    return Restart() && SkipTo(frame);
}

bool Decoder::Seek(int64_t frame) {
    if (frame < 0 || rate_ <= 0)
        return false;
    if (frame == position_)
        return true; // a replay of a song just opened costs no second opening
    const int64_t from = position_;
    if (SeekTo(frame))
        return true;
    if (!SeekTo(from))
        Restart();
    return false;
}
