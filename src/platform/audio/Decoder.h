#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVChannelLayout;
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// One audio file decoded by FFmpeg into interleaved 32-bit float frames at the file's own
// rate and channel count.
//
// Thread: created on the caller's thread, then used by one thread at a time.
class Decoder {
public:
    enum class Container { Any, Flac, Asf, Webm };

    ~Decoder();

    // Opens the file and decodes its first frame, so a file that opens but holds nothing
    // playable is refused. On failure returns null and sets error to a BASS error code.
    static std::unique_ptr<Decoder> Open(const std::string& utf8Path, Container container, int track,
                                         int& error);

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    const AVChannelLayout& Layout() const;
    // Frames in the file: exact where the container tells, else an estimate; -1 when unknown.
    int64_t LengthFrames() const { return lengthFrames_; }

    // Decodes up to `frames` frames into out (frames × Channels() floats). Returns how many
    // were written; 0 means the end of the file.
    int Read(float* out, int frames);

    // Moves to the given frame; the next Read starts there.
    bool Seek(int64_t frame);

private:
    Decoder() = default;
    bool DecodeNextFrame();
    bool ConvertFrame(const AVFrame* frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* convert_ = nullptr;
    int streamIndex_ = -1;
    int rate_ = 0;
    int channels_ = 0;
    int64_t lengthFrames_ = -1;
    int64_t startPts_ = 0;
    double ptsToFrames_ = 0;
    bool inputEnded_ = false;
    bool decoderEnded_ = false;
    int64_t skipFrames_ = 0;  // frames still to drop after a seek
    int64_t seekTarget_ = -1; // frame the last seek asked for, until the first frame shows where we are

    std::vector<float> pending_; // converted frames not yet handed out
    int pendingOffset_ = 0;      // in frames
    int pendingFrames_ = 0;
};
