// The music scan (walk, name test, sort) of a large tree beside `find DIR -type f` on the same
// tree, warm cache, in one run. Makes the tree when the folder does not exist yet.
//
//   scan_bench DIR
#include "MusicTree.h"
#include "library/MusicScan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Folders = 5000;
constexpr int FilesPerFolder = 20;

double findSeconds(const QByteArray& root) {
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        execlp("find", "find", root.constData(), "-type", "f", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return clock.nsecsElapsed() / 1e9;
}

double scanSeconds(const QString& root, qsizetype& found) {
    QElapsedTimer clock;
    clock.start();
    found = WalkMusicFolder(root).size();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QString root = QFile::decodeName(argv[1]);
    if (!QDir(root).exists())
        MakeMusicTree(root, Folders, 50, FilesPerFolder, {".mp3", ".flac", ".ogg", ".wma", ".jpg"});
    qsizetype found = 0;
    findSeconds(argv[1]); // warm the cache
    scanSeconds(root, found);
    double bestFind = 1e9, bestScan = 1e9;
    for (int run = 0; run < 5; ++run) {
        bestFind = std::min(bestFind, findSeconds(argv[1]));
        bestScan = std::min(bestScan, scanSeconds(root, found));
    }
    std::printf("scan of %d files in %d folders (%lld audio files found): ours %.3f s, find -type f %.3f s, "
                "ratio %.2f (goal <= 1.50)\n",
                Folders * FilesPerFolder, Folders, static_cast<long long>(found), bestScan, bestFind,
                bestScan / bestFind);
    return bestScan / bestFind <= 1.5 ? 0 : 1;
}
