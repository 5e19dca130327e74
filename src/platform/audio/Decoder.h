#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// One audio file decoded by FFmpeg into interleaved 32-bit float frames at the rate and channel
// layout of the file's first frame, whatever the file does part-way.
//
// Thread: created on the caller's thread, then used by one thread at a time.
class Decoder {
public:
    enum class Container { Any, Flac, Asf, Webm };

    ~Decoder();

    // Opens the file and decodes its first frame, so a file that opens but holds nothing
    // playable is refused; a well-formed file without any audio opens with a length of 0.
    // On failure returns null and sets error to a BASS error code. path is the file name's
    // bytes as the system takes them, not necessarily UTF-8.
    static std::unique_ptr<Decoder> Open(const std::string& path, Container container, int track, int& error);

    int Rate() const { return rate_; }
    int Channels() const { return layout_.nb_channels; }
    // The file's own layout. One the file leaves open is guessed without LFE: 1 mono, 2 stereo,
    // 3 3.0, 4 quad, 5 5.0, 6 hexagonal, 7 7.0, 8 octagonal; past 8 its order stays unspecified.
    const AVChannelLayout& Layout() const { return layout_; }
    // Frames a full read returns, encoder delay and padding left out: exact where the container
    // tells, else its estimate; 0 for an empty file, -1 when unknown.
    int64_t LengthFrames() const { return lengthFrames_; }

    // Decodes up to `frames` frames into out (frames × Channels() floats). Returns how many
    // were written; 0 means the end of the file.
    int Read(float* out, int frames);

    // Moves to the given frame, to the sample where the container's timestamps allow; the next
    // Read starts there. It decodes from a little before the target, and near the start (or
    // where the demuxer lands nowhere usable) opens the file again and decodes from its start.
    // On failure returns false and the next Read goes on from where it was, or from the start.
    bool Seek(int64_t frame);

private:
    struct Input; // one opening of the file: demuxer and decoder

    Decoder();
    bool DecodeNextFrame();
    bool ConvertFrame(const AVFrame* frame);
    bool DrainConverter();
    void ResetDecoding();
    bool Restart();
    bool SeekTo(int64_t frame);
    bool FindTimestampedFrame(int64_t& index);
    bool SkipTo(int64_t frame);
    bool FrameIndex(int64_t pts, int64_t& index) const;

    std::string path_;
    Container container_ = Container::Any;
    int track_ = 0;
    std::unique_ptr<Input> in_;
    AVFrame* frame_ = nullptr;

    // The converter and the input format it was built for.
    SwrContext* convert_ = nullptr;
    int convertRate_ = 0;
    int convertFormat_ = -1;
    AVChannelLayout convertLayout_{};

    int rate_ = 0;
    AVChannelLayout layout_{};
    int64_t lengthFrames_ = -1;
    int64_t originPts_ = 0;     // the first frame's timestamp: frame 0
    int64_t prerollFrames_ = 0; // decoded and dropped before a seek target
    int64_t position_ = 0;      // the frame the next Read returns
    int64_t framePts_ = 0;      // timestamp of the frame last converted, or AV_NOPTS_VALUE
    int frameSamples_ = 0;      // samples in the frame last converted
    int firstFrameSamples_ = 0; // samples in the file's first frame
    int receiveErrors_ = 0;     // in a row, while the decoder drains

    std::vector<float> pending_; // converted frames not yet handed out
    int pendingOffset_ = 0;      // in frames
    int pendingFrames_ = 0;
};
