// The list window on 100,000 source files: opening it until its first picture is drawn, the
// once-a-second test of an unchanged list, and a filter, beside the time `sort FILE` (coreutils)
// takes for the same paths, in one run, warm cache. Makes the tree of files when the folder
// does not exist yet.
//
//   list_bench DIR
#include "MusicTree.h"
#include "library/MusicScan.h"
#include "lists/Favorites.h"
#include "platform/os/FileNames.h"
#include "playback/PlayerState.h"
#include "ui/lists/ListForm.h"
#include "ui/lists/ListRowsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Folders = 2000;
constexpr int FilesPerFolder = 50;
constexpr int Runs = 5;

double sortMilliseconds(const QByteArray& file) {
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        execlp("sort", "sort", file.constData(), "-o", "/dev/null", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return clock.nsecsElapsed() / 1e6;
}

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// Each string in storage of its own, as a new scan of the same folder hands over.
QStringList deepCopy(const QStringList& list) {
    QStringList copy;
    copy.reserve(list.size());
    for (const QString& path : list)
        copy.append(QString(path.constData(), path.size()));
    return copy;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QFile::decodeName(argv[1]);
    if (!QDir(root).exists())
        MakeMusicTree(root, Folders, 40, FilesPerFolder, {".mp3", ".flac", ".ogg", ".wma", ".wav"});

    PlayerState state;
    state.MusicList = WalkMusicFolder(root);
    QTemporaryFile pathsFile;
    if (!pathsFile.open())
        return 2;
    for (const QString& path : state.MusicList)
        pathsFile.write(FileNameToBytes(path) + '\n');
    pathsFile.flush();
    const QByteArray pathsName = QFile::encodeName(pathsFile.fileName());

    Favorites favorites;
    ListWindowLinks links;
    links.state = &state;
    links.favorites = &favorites;
    QWidget owner;

    // Opening: the window made, filled, shown and its first picture drawn, which asks for the
    // date texts of the rows in sight.
    const auto open = [&] {
        TListForm* form = TListForm::Open(TListForm::View::SourceFiles, links, &owner);
        QApplication::processEvents();
        form->grab();
        return form;
    };
    delete open(); // warm up
    sortMilliseconds(pathsName);
    double bestSort = 1e9, bestOpen = 1e9;
    for (int run = 0; run < Runs; ++run) {
        bestSort = std::min(bestSort, sortMilliseconds(pathsName));
        TListForm* form = nullptr;
        bestOpen = std::min(bestOpen, milliseconds([&] { form = open(); }));
        delete form;
    }

    TListForm* form = open();
    const int rows = form->Rows()->rowCount();
    // The refresh of an unchanged list: the list the window took, and an equal list in
    // storage of its own, as after a new scan of an unchanged folder.
    constexpr int Ticks = 100;
    const double sameMs = milliseconds([&] {
                              for (int i = 0; i < Ticks; ++i)
                                  form->Timer3Timer();
                          }) /
                          Ticks;
    state.MusicList = deepCopy(state.MusicList);
    double equalMs = 1e9;
    for (int run = 0; run < Runs; ++run)
        equalMs = std::min(equalMs, milliseconds([&] { form->Timer3Timer(); }));
    const bool rebuilt = form->Rows()->rowCount() != rows;

    // A filter typed, then cleared: the whole list back.
    double filterMs = 1e9, clearMs = 1e9;
    for (int run = 0; run < Runs; ++run) {
        filterMs = std::min(filterMs, milliseconds([&] {
                                form->Edit1->setText(QStringLiteral("track number 1"));
                                form->grab();
                            }));
        clearMs = std::min(clearMs, milliseconds([&] {
                               form->Edit1->clear();
                               form->grab();
                           }));
    }

    // A changed list: every row rebuilt. Then the clicks on the two columns; by date every
    // file's time is read.
    state.MusicList.removeLast();
    const double rebuildMs = milliseconds([&] {
        form->Timer3Timer();
        form->grab();
    });
    const double nameMs = milliseconds([&] {
        form->ListBox1ColumnClick(ListRowsModel::NameColumn);
        form->grab();
    });
    const double dateMs = milliseconds([&] {
        form->ListBox1ColumnClick(ListRowsModel::DateColumn);
        form->grab();
    });
    // Typing while sorted by date: the times read by the click serve every key.
    double dateFilterMs = 1e9;
    for (int run = 0; run < Runs; ++run)
        dateFilterMs =
            std::min(dateFilterMs, milliseconds([&] {
                         form->Edit1->setText(run % 2 ? QStringLiteral("track") : QStringLiteral("trac"));
                         form->grab();
                     }));
    delete form;

    const bool openOk = bestOpen / bestSort < 2.0;
    const bool testOk = equalMs < 50 && sameMs < 50 && !rebuilt;
    std::printf("list window on %d source files: opening %.1f ms, sort %.1f ms, ratio %.2f (goal < 2.00)\n",
                rows, bestOpen, bestSort, bestOpen / bestSort);
    std::printf(
        "unchanged-list test: %.4f ms on the list it took, %.2f ms on an equal copy (goal < 50 ms)%s\n",
        sameMs, equalMs, rebuilt ? ", REBUILT" : "");
    std::printf(
        "filter \"track number 1\": %.1f ms; cleared: %.1f ms; changed list rebuilt: %.1f ms; "
        "sort by name: %.1f ms; by date: %.1f ms; a key typed while sorted by date: %.1f ms (no goal)\n",
        filterMs, clearMs, rebuildMs, nameMs, dateMs, dateFilterMs);
    return openOk && testOk ? 0 : 1;
}
