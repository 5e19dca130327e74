#include "Decoder.h"

#include "Bass.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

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

} // namespace

Decoder::~Decoder() {
    swr_free(&convert_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

std::unique_ptr<Decoder> Decoder::Open(const std::string& utf8Path, Container container, int track,
                                       int& error) {
    av_log_set_level(AV_LOG_FATAL);
    struct stat info {};
    if (stat(utf8Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }

    std::unique_ptr<Decoder> d(new Decoder);
    // Only the local file protocol: a name is a path, never an address FFmpeg would fetch.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + utf8Path;
    const int opened = avformat_open_input(&d->format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = opened == AVERROR(ENOENT) || opened == AVERROR(EACCES) ? BASS_ERROR_FILEOPEN
                                                                       : BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (avformat_find_stream_info(d->format_, nullptr) < 0 || !containerMatches(d->format_, container)) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }

    int audioSeen = 0;
    for (unsigned i = 0; i < d->format_->nb_streams; ++i) {
        if (d->format_->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (audioSeen++ == track) {
            d->streamIndex_ = int(i);
            break;
        }
    }
    if (d->streamIndex_ < 0) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    for (unsigned i = 0; i < d->format_->nb_streams; ++i)
        d->format_->streams[i]->discard = int(i) == d->streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* stream = d->format_->streams[d->streamIndex_];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = BASS_ERROR_CODEC;
        return nullptr;
    }
    d->codec_ = avcodec_alloc_context3(codec);
    if (!d->codec_ || avcodec_parameters_to_context(d->codec_, stream->codecpar) < 0) {
        error = BASS_ERROR_MEM;
        return nullptr;
    }
    d->codec_->pkt_timebase = stream->time_base;
    if (avcodec_open2(d->codec_, codec, nullptr) < 0) {
        error = BASS_ERROR_CODEC;
        return nullptr;
    }
    if (d->codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&d->codec_->ch_layout, d->codec_->ch_layout.nb_channels);
    d->rate_ = d->codec_->sample_rate;
    d->channels_ = d->codec_->ch_layout.nb_channels;
    if (d->rate_ <= 0 || d->channels_ <= 0) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }

    d->frame_ = av_frame_alloc();
    d->packet_ = av_packet_alloc();
    if (!d->frame_ || !d->packet_) {
        error = BASS_ERROR_MEM;
        return nullptr;
    }

    d->ptsToFrames_ = av_q2d(stream->time_base) * d->rate_;
    d->startPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d->lengthFrames_ = int64_t(double(stream->duration) * d->ptsToFrames_ + 0.5);
    else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0)
        d->lengthFrames_ = av_rescale(d->format_->duration, d->rate_, AV_TIME_BASE);

    // Room for a typical frame; a larger one grows it once.
    d->pending_.resize(size_t(16384) * size_t(d->channels_));
    if (!d->DecodeNextFrame()) {
        error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    error = BASS_OK;
    return d;
}

const AVChannelLayout& Decoder::Layout() const {
    return codec_->ch_layout;
}

bool Decoder::ConvertFrame(const AVFrame* frame) {
    if (!convert_) {
        AVChannelLayout layout = frame->ch_layout;
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        if (swr_alloc_set_opts2(&convert_, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(convert_) < 0)
            return false;
    }
    const int capacity = swr_get_out_samples(convert_, frame->nb_samples);
    if (size_t(capacity) * size_t(channels_) > pending_.size())
        pending_.resize(size_t(capacity) * size_t(channels_));
    auto* out = reinterpret_cast<uint8_t*>(pending_.data());
    const int converted = swr_convert(convert_, &out, capacity,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0)
        return false;
    pendingOffset_ = 0;
    pendingFrames_ = converted;
    return true;
}

bool Decoder::DecodeNextFrame() {
    while (!decoderEnded_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            if (seekTarget_ >= 0) {
                const int64_t pts = frame_->best_effort_timestamp;
                const int64_t at = pts == AV_NOPTS_VALUE
                                       ? seekTarget_
                                       : int64_t(double(pts - startPts_) * ptsToFrames_ + 0.5);
                skipFrames_ = std::max<int64_t>(0, seekTarget_ - at);
                seekTarget_ = -1;
            }
            const bool ok = ConvertFrame(frame_);
            av_frame_unref(frame_);
            if (!ok)
                continue;
            if (skipFrames_ > 0) {
                const int64_t drop = std::min<int64_t>(skipFrames_, pendingFrames_);
                skipFrames_ -= drop;
                pendingOffset_ += int(drop);
                pendingFrames_ -= int(drop);
            }
            if (pendingFrames_ > 0)
                return true;
            continue;
        }
        if (received == AVERROR_EOF) {
            decoderEnded_ = true;
            break;
        }
        // The decoder wants more input, or a frame was broken: either way the next packet follows.
        if (inputEnded_) {
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            inputEnded_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_)
            avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
    // Whatever the converter still holds belongs to the end of the file.
    if (convert_) {
        auto* out = reinterpret_cast<uint8_t*>(pending_.data());
        const int tail = swr_convert(convert_, &out, int(pending_.size() / size_t(channels_)), nullptr, 0);
        pendingOffset_ = 0;
        pendingFrames_ = std::max(0, tail);
    }
    return pendingFrames_ > 0;
}

int Decoder::Read(float* out, int frames) {
    int written = 0;
    while (written < frames) {
        if (pendingFrames_ == 0 && !DecodeNextFrame())
            break;
        const int n = std::min(frames - written, pendingFrames_);
        std::memcpy(out + size_t(written) * size_t(channels_),
                    pending_.data() + size_t(pendingOffset_) * size_t(channels_),
                    sizeof(float) * size_t(n) * size_t(channels_));
        written += n;
        pendingOffset_ += n;
        pendingFrames_ -= n;
    }
    return written;
}

bool Decoder::Seek(int64_t frame) {
    const AVStream* stream = format_->streams[streamIndex_];
    const int64_t timestamp = startPts_ + int64_t(double(frame) / ptsToFrames_);
    if (av_seek_frame(format_, streamIndex_, timestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, streamIndex_, stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0,
                      AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(codec_);
    swr_free(&convert_);
    inputEnded_ = false;
    decoderEnded_ = false;
    pendingFrames_ = 0;
    pendingOffset_ = 0;
    skipFrames_ = 0;
    seekTarget_ = frame;
    return true;
}
