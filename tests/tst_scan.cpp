/*
 * Tests the music library's scanning side: which file names count as audio, how file name bytes
 * survive the trip through QString and into a file address, how the folder walk lists, sorts and
 * follows links, and how MusicLibrary stores a chosen or dropped folder and runs its scans. Free
 * functions are checked directly with data rows. Library behaviour goes through LibraryRig, which
 * builds a PlayerState, a settings file and fakes around one MusicLibrary and spies on its
 * ScanFinished signal. Scans finish away from the GUI thread, so tests wait with waitForScans or
 * the spy, and handle pending events before they count handovers.
 */
#include "library/MusicLibrary.h"
#include "library/MusicScan.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeShell.h"
#include "support/TestFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Makes the parent folders first, so a nested path such as sub/deep/c.WMA takes one call. The
// single byte "x" only gives the file some content.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, "x");
}

// A temporary folder that may hold names Qt cannot remove: those that are not UTF-8.
struct ScratchDir : QTemporaryDir {
    // Removes the tree through the byte form of its path, so entries whose names are not UTF-8 are
    // reached too. The error code swallows any failure, so the destructor never throws.
    // QTemporaryDir's own destructor runs afterwards and finds the folder already gone.
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FileNameToBytes(path()).toStdString(), ignored);
    }
};

// A file under a name given as bytes, which Qt's own file calls could not make when they are
// not UTF-8.
void touchBytes(const QByteArray& path) {
    // fopen takes the raw bytes, so the name reaches the file system unchanged, whatever its
    // encoding.
    std::FILE* file = std::fopen(path.constData(), "wb");
    QVERIFY2(file, path.constData());
    std::fputs("x", file);
    std::fclose(file);
}

// A library over a temporary folder, with its settings file and fakes.
struct LibraryRig {
    // Member order matters. data must exist before settings takes a path inside it. library holds
    // state, settings, dialogs and shell, which are declared above it and so outlive it. finished
    // is declared after library, so it spies from the start and is destroyed first.
    QTemporaryDir data;
    PlayerState state;
    IniFile settings{data.filePath(QStringLiteral("settings.ini"))};
    FakeDialogs dialogs;
    FakeShell shell;
    MusicLibrary library{state, settings, dialogs, shell};
    QSignalSpy finished{&library, &MusicLibrary::ScanFinished};

    QString stored() const {
        return settings.ReadString(QStringLiteral("Settings"), QStringLiteral("SourceDirectory"),
                                   QStringLiteral("<none>"));
    }
    // Gives up after 10 s and returns false, so every caller wraps it in QVERIFY.
    bool waitForScans() {
        return QTest::qWaitFor([this] { return !library.Scanning(); }, 10000);
    }
};

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markerRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("upper case") << "Song.MP3" << true;
        QTest::newRow("marker inside") << "notes.mp3.txt" << true;
        QTest::newRow("marker as prefix of a longer extension") << "a.wavepack" << true;
        QTest::newRow("mixed case aiff") << "b.AiFf" << true;
        QTest::newRow("aif needs two f") << "track.aif" << false;
        QTest::newRow("m4a") << "tune.m4a" << false;
        QTest::newRow("opus") << "tune.opus" << false;
        QTest::newRow("no dot") << "mp3" << false;
        QTest::newRow("hidden flac") << ".flac" << true;
        QTest::newRow("non-ASCII capitals stay") << QStringLiteral("\u00c7AL.WMA") << true;
        QTest::newRow("full-width letters are not A to Z") << QStringLiteral("x.\uff2d\uff30\uff13") << false;
        QTest::newRow("dotless turkish I is not i") << QStringLiteral("x.W\u0130A") << false;
        QTest::newRow("every marker") << "a.mp2 b.mp1 c.ogg d.webm" << true;
    }
    void markerRule() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QCOMPARE(IsAudioFileName(name), taken);
    }

    // Names are bytes: every byte string comes back from the text it is held as, valid UTF-8
    // reads as Qt reads it, and each byte that is not UTF-8 is shown as Windows-1252.
    void fileNameBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("readable");
        QTest::newRow("ascii") << QByteArray("/m/a.mp3") << true << QStringLiteral("/m/a.mp3");
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << true << QStringLiteral("caf\u00e9");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x8e\xb5") << true << QStringLiteral("\U0001F3B5");
        // Its second half is U+DC80, which must not be taken for the byte 0x80.
        QTest::newRow("pair ending in DC80")
            << QByteArray("\xf0\x90\x82\x80") << true << QStringLiteral("\U00010080");
        // Not valid UTF-8, so each byte is shown by itself as Windows-1252, and 0xE9 reads as é.
        QTest::newRow("latin-1") << QByteArray("02 caf\xe9.flac") << false
                                 << QStringLiteral("02 caf\u00e9.flac");
        QTest::newRow("windows-1252 quotes")
            << QByteArray("\x93x\x94") << false << QStringLiteral("\u201cx\u201d");
        // A byte that Windows-1252 leaves undefined reads as U+FFFD, yet the round trip back to
        // bytes still holds.
        QTest::newRow("undefined in windows-1252") << QByteArray("\x81") << false << QStringLiteral("\ufffd");
        // An incomplete sequence is not decoded as one character: each of its bytes is shown
        // alone.
        QTest::newRow("cut short") << QByteArray("\xe2\x82x") << false << QStringLiteral("\u00e2\u201ax");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false << QStringLiteral("\u00c0\u00af");
        QTest::newRow("surrogate in utf-8")
            << QByteArray("\xed\xa0\x80") << false << QStringLiteral("\u00ed\u00a0\u20ac");
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << false << QStringLiteral("\u00f4\ufffd\u20ac\u20ac");
        // A stray byte does not spoil what follows: the lone 0xE9 shows as é, and the valid pair
        // after it decodes as UTF-8 to the same letter.
        QTest::newRow("byte before a sequence")
            << QByteArray("\xe9\xc3\xa9") << false << QStringLiteral("\u00e9\u00e9");
        // Flagged false so that the comparison with QString::fromUtf8 is skipped. The readable
        // form still keeps the U+FEFF at the front.
        QTest::newRow("mark at the start is kept") << QByteArray("\xef\xbb\xbf"
                                                                 "a")
                                                   << false << QStringLiteral("\ufeffa");
    }
    // The address handed to the desktop names the same bytes as the file.
    void fileUrlKeepsTheBytes_data() {
        // The address percent-encodes the file's own bytes: the Latin-1 é becomes %E9, while UTF-8
        // é becomes %C3%A9.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("Latin-1") << QByteArray("/m/caf\xe9.flac") << QByteArray("file:///m/caf%E9.flac");
        QTest::newRow("UTF-8, blanks, marks") << QByteArray("/m/Caf\xc3\xa9 del Mar/A & B.mp3")
                                              << QByteArray("file:///m/Caf%C3%A9%20del%20Mar/A%20&%20B.mp3");
        // '%', '#' and '?' are escaped because unescaped they would start an escape, a fragment or
        // a query. '&' and the apostrophe in other rows stay as they are.
        QTest::newRow("what ends a path in an address")
            << QByteArray("/m/100% #1?.mp3") << QByteArray("file:///m/100%25%20%231%3F.mp3");
    }
    void fileUrlKeepsTheBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, address);
        const QUrl url = FileUrlOf(FileNameFromBytes(bytes));
        QCOMPARE(url.toEncoded(), address);
        QVERIFY(url.isLocalFile());
        // Decoding the fully encoded path must give back the original bytes exactly, whatever form
        // the encoded text takes.
        QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), bytes);
    }

    void fileNameBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        QFETCH(QString, readable);
        const QString name = FileNameFromBytes(bytes);
        // Every row must round-trip, valid or not. Only the valid rows must also match Qt's own
        // UTF-8 decoding.
        QCOMPARE(FileNameToBytes(name), bytes);
        if (utf8)
            QCOMPARE(name, QString::fromUtf8(bytes));
        QCOMPARE(ReadableFileName(name), readable);
    }

    void walkFindsEveryAudioFileSorted() {
        ScratchDir dir;
        const QString root = dir.path();
        for (const char* name :
             {"b.mp3", "A.flac", "a.ogg", "C.wav", "cover.jpg", ".hidden.mp3", ".folder/x.wav",
              "sub/deep/c.WMA", "sub/notes.mp3.txt", "Rock & Roll/it's 100% \"live\".mp3"})
            touch(root + QLatin1Char('/') + QLatin1String(name));
        // A newline inside a name must not split the entry in two.
        touch(root + QStringLiteral("/sub/line\nbreak.mp3"));
        // A name that is not valid UTF-8 is listed all the same, with its own bytes.
        const QByteArray badName = FileNameToBytes(root) + "/bad-\xff-name.mp3";
        touchBytes(badName);

        const QStringList found = WalkMusicFolder(root);
        const QString r = root + QLatin1Char('/');
        // 11 = the ten audio names (".hidden.mp3", ".folder/x.wav" and "notes.mp3.txt" included)
        // plus the bad name. "cover.jpg" is the only file left out.
        QCOMPARE(found.size(), 11);
        QVERIFY(found.contains(FileNameFromBytes(badName)));
        // The listed entry converts back to exactly the bytes on disk, not merely to a name that
        // looks the same.
        QCOMPARE(FileNameToBytes(found[found.indexOf(FileNameFromBytes(badName))]), badName);
        QVERIFY(found.contains(r + QStringLiteral(".hidden.mp3")));
        QVERIFY(found.contains(r + QStringLiteral(".folder/x.wav")));
        QVERIFY(found.contains(r + QStringLiteral("sub/deep/c.WMA")));
        QVERIFY(found.contains(r + QStringLiteral("sub/line\nbreak.mp3")));
        QVERIFY(found.contains(r + QStringLiteral("Rock & Roll/it's 100% \"live\".mp3")));
        QVERIFY(!found.contains(r + QStringLiteral("cover.jpg")));
        // Letter case plays no part in the order: A, a, b, C.
        QVERIFY(found.indexOf(r + QStringLiteral("A.flac")) < found.indexOf(r + QStringLiteral("b.mp3")));
        QVERIFY(found.indexOf(r + QStringLiteral("a.ogg")) < found.indexOf(r + QStringLiteral("b.mp3")));
        QVERIFY(found.indexOf(r + QStringLiteral("b.mp3")) < found.indexOf(r + QStringLiteral("C.wav")));
    }

    void linksAreFollowedAndCyclesEnd() {
        QTemporaryDir dir, elsewhere;
        touch(dir.filePath(QStringLiteral("a/song.mp3")));
        touch(elsewhere.filePath(QStringLiteral("linked.mp3")));
        // a/loop points back at a, so the walk must notice the folder it already entered, or it
        // would descend without end.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a/loop"))));
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("outside"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a/song.mp3")),
                            dir.filePath(QStringLiteral("alias.mp3"))));
        const QStringList found = WalkMusicFolder(dir.path());
        // 3 = a/song.mp3, outside/linked.mp3 and alias.mp3. Entries are listed under the link's
        // path, not the target's, and nothing is listed again under a/loop.
        QCOMPARE(found.size(), 3);
        QVERIFY(found.contains(dir.filePath(QStringLiteral("outside/linked.mp3"))));
        QVERIFY(found.contains(dir.filePath(QStringLiteral("alias.mp3"))));
    }

    void missingAndUnreadableFoldersAddNothing() {
        QCOMPARE(WalkMusicFolder(QStringLiteral("/no/such/folder")), QStringList());
        QCOMPARE(WalkMusicFolder(QString()), QStringList());
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("open/a.mp3")));
        touch(dir.filePath(QStringLiteral("closed/b.mp3")));
        // An empty permission set makes the folder unreadable for the walk.
        QFile::setPermissions(dir.filePath(QStringLiteral("closed")), QFileDevice::Permissions());
        const QStringList found = WalkMusicFolder(dir.path());
        // Permissions are restored before any check, so the temporary folder can still be removed
        // if a check fails.
        QFile::setPermissions(dir.filePath(QStringLiteral("closed")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(found.contains(dir.filePath(QStringLiteral("open/a.mp3"))));
        // When PermissionsAreIgnored() reports true, the closed folder is read anyway and its file
        // counts as well.
        QCOMPARE(found.size(), PermissionsAreIgnored() ? 2 : 1);
    }

    // Only one trailing slash is dropped, and "/" is kept whole, so "/m//" is stored as "/m/".
    void trailingSlashes_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stored");
        QTest::newRow("root stays") << "/"
                                    << "/";
        QTest::newRow("one slash goes") << "/home/me/Music/"
                                        << "/home/me/Music";
        QTest::newRow("only one") << "/m//"
                                  << "/m/";
        QTest::newRow("none") << "/m"
                              << "/m";
    }
    void trailingSlashes() {
        QFETCH(QString, folder);
        QFETCH(QString, stored);
        LibraryRig rig;
        rig.library.AddMyFolder(folder);
        QCOMPARE(rig.stored(), stored);
        // The same trimmed folder is stored in the settings, in both state fields and in the
        // shell's hint.
        QCOMPARE(rig.state.SourceDirectory, stored);
        QCOMPARE(rig.state.BrowseFolder, stored);
        QCOMPARE(rig.shell.sourceHint, stored);
        // Each row still starts a scan, and waiting lets it end before the rig is torn down.
        QVERIFY(rig.waitForScans());
    }

    void blankFolderIsIgnored() {
        LibraryRig rig;
        // A folder made only of spaces and a tab is refused before anything is stored or scanned.
        rig.library.AddMyFolder(QStringLiteral(" \t "));
        QCOMPARE(rig.stored(), QStringLiteral("<none>"));
        QVERIFY(!rig.library.Scanning());
    }

    void scanEndArmsTheResumeTimerOrPlaysTheDrop() {
        QTemporaryDir music;
        touch(music.filePath(QStringLiteral("b.mp3")));
        touch(music.filePath(QStringLiteral("a.mp3")));
        LibraryRig rig;
        rig.shell.notifications = true;
        // A leftover drop that AddMyFolder must clear, as the empty first signal argument below
        // shows.
        rig.state.DroppedFile = QStringLiteral("stale");
        rig.library.AddMyFolder(music.path());
        QCOMPARE(rig.shell.balloonsShown,
                 QStringList{QStringLiteral("Searching music files... (") + music.path() + QLatin1Char(')')});
        QVERIFY(rig.finished.wait(10000));
        QCOMPARE(rig.finished.first().first().toString(), QString()); // AddMyFolder clears the drop
        // The files were made b first, yet the list comes out sorted.
        QCOMPARE(rig.state.MusicList, (QStringList{music.filePath(QStringLiteral("a.mp3")),
                                                   music.filePath(QStringLiteral("b.mp3"))}));

        // Dropping a file inside the current folder stores that same folder and rescans. The
        // signal carries the file, unlike the folder scan before it.
        rig.library.DropItem(music.filePath(QStringLiteral("b.mp3")));
        QCOMPARE(rig.stored(), music.path());
        QVERIFY(rig.finished.wait(10000));
        QCOMPARE(rig.finished.last().first().toString(), music.filePath(QStringLiteral("b.mp3")));
    }

    // The folder a drop makes the source, the root rule included, without scanning anything.
    void droppedItemFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("folder");
        QTest::newRow("file in the root") << "/song.mp3" << false << "/";
        QTest::newRow("the root itself") << "/" << true << "/";
        QTest::newRow("file in a folder") << "/music/a.mp3" << false << "/music";
        QTest::newRow("folder") << "/music/rock" << true << "/music/rock";
        QTest::newRow("folder with its slash") << "/music/" << true << "/music";
        QTest::newRow("only one slash goes") << "/music//" << true << "/music/";
        QTest::newRow("file after a doubled slash") << "/music//a.mp3" << false << "/music/";
        QTest::newRow("a folder named like a song") << "/music/a.mp3" << true << "/music/a.mp3";
    }
    void droppedItemFolder() {
        QFETCH(QString, path);
        QFETCH(bool, isFolder);
        QFETCH(QString, folder);
        QCOMPARE(DroppedItemFolder(path, isFolder), folder);
    }

    // Drops into a temporary tree; each drop's scan must end and hand over its own list.
    void droppingAFolderOrAFile() {
        // ScratchDir rather than QTemporaryDir, because the folder made below has a name that is
        // not UTF-8.
        ScratchDir music;
        touch(music.filePath(QStringLiteral("a.mp3")));
        // A folder whose name is not UTF-8 is still found to be a folder.
        const QByteArray odd = FileNameToBytes(music.path()) + "/caf\xe9";
        // Made through the raw bytes, since Qt's calls could not name it.
        QCOMPARE(::mkdir(odd.constData(), 0700), 0);
        touchBytes(odd + "/b.mp3");
        const QString oddFolder = FileNameFromBytes(odd);
        LibraryRig rig;

        rig.library.DropItem(music.path() + QLatin1Char('/'));
        QCOMPARE(rig.stored(), music.path());
        // The drop is kept exactly as given, slash included, while the stored folder loses the
        // slash.
        QCOMPARE(rig.state.DroppedFile, music.path() + QLatin1Char('/'));
        QVERIFY(rig.waitForScans());
        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finished.last().first().toString(), music.path() + QLatin1Char('/'));
        // 2 = a.mp3 and the odd folder's b.mp3, because the walk goes into subfolders.
        QCOMPARE(rig.state.MusicList.size(), 2);

        rig.library.DropItem(oddFolder);
        QCOMPARE(rig.state.SourceDirectory, oddFolder);
        QCOMPARE(rig.stored(), oddFolder);
        QVERIFY(rig.waitForScans());
        QCOMPARE(rig.finished.size(), 2);
        QCOMPARE(rig.state.MusicList, QStringList{oddFolder + QStringLiteral("/b.mp3")});

        rig.library.DropItem(oddFolder + QStringLiteral("/b.mp3"));
        QCOMPARE(rig.stored(), oddFolder);
        QCOMPARE(rig.state.DroppedFile, oddFolder + QStringLiteral("/b.mp3"));
        QVERIFY(rig.waitForScans());
        QCOMPARE(rig.finished.size(), 3);
        QCOMPARE(rig.finished.last().first().toString(), oddFolder + QStringLiteral("/b.mp3"));
        // Unlike AddMyFolder, a drop leaves the hint alone, so no drop here sets it.
        QVERIFY(rig.shell.sourceHint.isEmpty()); // a drop leaves the hint alone
    }

    void folderDialog() {
        LibraryRig rig;
        rig.library.SelectSource1Click();
        // No answer is queued, so the dialog comes back cancelled and nothing is stored.
        QCOMPARE(rig.dialogs.folderTitles, QStringList{QStringLiteral("Select folder:")});
        QCOMPARE(rig.stored(), QStringLiteral("<none>"));
        QTemporaryDir music;
        // The chosen folder's trailing slash is trimmed as in AddMyFolder.
        rig.dialogs.folderAnswers = {music.path() + QLatin1Char('/')};
        rig.library.SelectSource1Click();
        QCOMPARE(rig.stored(), music.path());
        QVERIFY(rig.finished.wait(10000));
    }

    void newestScanWins() {
        QTemporaryDir big, small;
        // 3000 files in 50 folders, so the big walk is still running when the small one starts.
        for (int i = 0; i < 3000; ++i)
            touch(big.filePath(QStringLiteral("f%1/s%2.mp3").arg(i % 50).arg(i)));
        touch(small.filePath(QStringLiteral("only.mp3")));
        LibraryRig rig;
        rig.library.AddMyFolder(big.path());
        rig.library.AddMyFolder(small.path());
        QVERIFY(rig.waitForScans());
        // Lets any handover the big scan queued be delivered before the signal count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.state.MusicList, QStringList{small.filePath(QStringLiteral("only.mp3"))});
    }

    // Part of the tree goes while it is walked: the scan still ends and hands over once, the
    // rest of the tree is all there, and nothing is listed that was never made or twice.
    void folderVanishingWhileScanned() {
        QTemporaryDir root;
        QStringList staying;
        QSet<QString> made;
        for (int i = 0; i < 200; ++i) {
            staying.append(root.filePath(QStringLiteral("stay/d%1/s%2.mp3").arg(i % 10).arg(i)));
            touch(staying.last());
            made.insert(staying.last());
        }
        for (int i = 0; i < 2000; ++i) {
            const QString path = root.filePath(QStringLiteral("gone/d%1/s%2.mp3").arg(i % 40).arg(i));
            touch(path);
            made.insert(path);
        }
        LibraryRig rig;
        // A stale list that the scan must replace rather than add to.
        rig.state.MusicList = {QStringLiteral("/stale/list.mp3")};
        rig.library.AddMyFolder(root.path());
        // The removal races the walk, so any part of "gone" may or may not be listed. That is why
        // only the "stay" files must all appear.
        QVERIFY(QDir(root.filePath(QStringLiteral("gone"))).removeRecursively());
        QVERIFY(rig.waitForScans());

        QCOMPARE(rig.finished.size(), 1);
        const QStringList& found = rig.state.MusicList;
        for (const QString& path : staying)
            QVERIFY2(found.contains(path), qPrintable(path));
        for (const QString& path : found)
            QVERIFY2(made.contains(path), qPrintable(path));
        // Converting to a set and comparing sizes shows that no path is listed twice.
        QCOMPARE(QSet<QString>(found.begin(), found.end()).size(), found.size());
        // Sorted as every scan is: in the locale's collation (these names have no capitals).
        QVERIFY(std::is_sorted(found.begin(), found.end(), [](const QString& a, const QString& b) {
            // strcoll follows the locale and the names are all lower case, so capital letters
            // cannot change the order here.
            return std::strcoll(a.toUtf8().constData(), b.toUtf8().constData()) < 0;
        }));
    }

    // Starting a scan cancels the one still running; the newest wins whichever ends first.
    void aSupersededScanIsCancelled() {
        LibraryRig rig;
        std::atomic<bool> firstCancelled{false}, firstEnded{false};
        // SetWalk swaps in a fake walk that gets the root and the scan's cancel flag, so the test
        // controls timing and results.
        rig.library.SetWalk([&](const QString& root, const std::atomic<bool>* cancelled) {
            if (root == QStringLiteral("/first")) {
                // A tree too large to finish: the walk ends only when it is cancelled.
                QDeadlineTimer deadline(20000);
                while (!cancelled->load() && !deadline.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                firstCancelled = cancelled->load();
                firstEnded = true;
                return QStringList{QStringLiteral("/first/part.mp3")};
            }
            // The newer scan ends last, after the cancelled one has handed over its part.
            QDeadlineTimer deadline(20000);
            // The second walk waits for the first to finish, so the cancelled scan's result is
            // ready before the newest one's. The library must drop it even though it arrives
            // first.
            while (!firstEnded.load() && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QStringList{root + QStringLiteral("/only.mp3")};
        });
        rig.library.AddMyFolder(QStringLiteral("/first"));
        rig.library.AddMyFolder(QStringLiteral("/second"));
        // 30 s covers both 20 s deadlines in the fake walk.
        QVERIFY(QTest::qWaitFor([&] { return !rig.library.Scanning(); }, 30000));
        QVERIFY(firstCancelled);
        QCoreApplication::processEvents();
        // Exactly one handover, the second scan's, even though the first also returned a list.
        QCOMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.state.MusicList, QStringList{QStringLiteral("/second/only.mp3")});
    }

    // "Exit" while scans run, or while a finished scan's list waits for the GUI thread: the
    // library goes without a scan thread touching what is already gone (seen by
    // ThreadSanitizer) and without waiting for a walk to finish.
    void theLibraryGoesWhileItsScansRunOrWaitToBeTaken() {
        QTemporaryDir small, big;
        touch(small.filePath(QStringLiteral("a.mp3")));
        for (int i = 0; i < 1000; ++i)
            touch(big.filePath(QStringLiteral("f%1/s%2.mp3").arg(i % 20).arg(i)));
        // Rounds 0, 3, 6 and 9 reset at once. The others wait 10 ms per round, for example 50 ms
        // in round 5. This lands the reset at different points: while walking, or with results
        // already queued. A failure here shows as a crash, a hang or a sanitizer report, since
        // nothing is asserted.
        for (int round = 0; round < 12; ++round) {
            auto rig = std::make_unique<LibraryRig>();
            rig->library.AddMyFolder(big.path());
            rig->library.AddMyFolder(small.path());
            // No events are handled meanwhile: what the scans hand over stays untaken.
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 0 : 10 * round));
            rig.reset();
        }
    }

    void refusedWriteStopsBeforeTheScan() {
        LibraryRig rig;
        // A folder at the settings file's name makes the write fail.
        QDir().mkdir(rig.settings.fileName());
        try {
            rig.library.AddMyFolder(QStringLiteral("/music"));
            QFAIL("the write should have been refused");
        } catch (const GipError& error) {
            // The message names the file that could not be written.
            QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + rig.settings.fileName());
        }
        // No hint was set and no scan started, so the write comes before both.
        QVERIFY(rig.shell.sourceHint.isEmpty());
        QVERIFY(!rig.library.Scanning());
    }
};

// A QCoreApplication without a GUI is enough. Its event loop delivers the scans' handovers during
// the waits.
QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
