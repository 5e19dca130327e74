// Tells what a recording of the player holds: songs, dropouts inside them, gaps between them.
//
//   soundcheck [--one-song] [--silence-db DB] FILE     (FILE: raw s16le stereo 44100 Hz, or -)
//
// Prints one "KIND key=value ..." line per song, dropout and gap, then a summary line.
// Exit status 0 when the file was read, 2 on bad arguments or an unreadable file.
#include "SoundAnalysis.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readAll(std::FILE* in, std::vector<char>& bytes) {
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return !std::ferror(in);
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--one-song] [--silence-db DB] FILE\n", program);
    std::fprintf(stderr,
                 "FILE holds raw signed 16-bit little-endian stereo at 44100 Hz; - reads standard input\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    AnalysisOptions options;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--one-song") {
            options.oneSong = true;
        } else if (arg == "--silence-db" && i + 1 < argc) {
            char* end = nullptr;
            options.silenceDbfs = std::strtod(argv[++i], &end);
            if (*end != '\0' || options.silenceDbfs >= 0 || options.silenceDbfs < -96)
                return usage(argv[0]);
        } else if (!file && (arg == "-" || arg[0] != '-')) {
            file = argv[i];
        } else {
            return usage(argv[0]);
        }
    }
    if (!file)
        return usage(argv[0]);

    std::FILE* in = std::strcmp(file, "-") == 0 ? stdin : std::fopen(file, "rb");
    if (!in) {
        std::fprintf(stderr, "soundcheck: cannot open %s: %s\n", file, std::strerror(errno));
        return 2;
    }
    std::vector<char> bytes;
    const bool read = readAll(in, bytes);
    if (in != stdin)
        std::fclose(in);
    if (!read) {
        std::fprintf(stderr, "soundcheck: cannot read %s\n", file);
        return 2;
    }
    const std::size_t frames = bytes.size() / 4;
    if (bytes.size() % 4 != 0)
        std::fprintf(stderr, "soundcheck: %zu bytes after the last whole frame ignored\n", bytes.size() % 4);
    // The samples are little-endian on disk; so is every machine this runs on, but say so.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    std::vector<int16_t> samples(frames * 2);
    if (frames > 0)
        std::memcpy(samples.data(), bytes.data(), frames * 4);
    PrintAnalysis(stdout, AnalyseStereo(samples.data(), frames, options));
    return 0;
}
