// The recording analyser, fed generated recordings whose songs, dropouts and gaps are known,
// through its command line as the end-to-end test and the benchmarks use it.
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// Frames per second. Every millisecond length in a script becomes ms * Rate / 1000 frames, so 500
// ms is 22050 frames.
constexpr int Rate = 44100;

// Writes a recording from a script of steps, each "KIND[:ARGS]" separated by spaces:
//   S<ms>             digital silence
//   T<hz>:<ms>[:<db>[:<hiss db>]]  a sine on both channels (default -6 dBFS), with white noise
//                     added if asked; R<hz>:<ms> on the right only
//   N<ms>:<db>        white noise at that peak level
// Every tone keeps one running phase, as a stream that stalls and resumes would.
QByteArray Recording(const QString& script) {
    // Interleaved stereo frames of two 16-bit samples in host byte order, 4 bytes per frame.
    QByteArray raw;
    double phase = 0;
    // A fixed seed makes the noise, and so every expected result, the same on every run.
    QRandomGenerator random(7);
    auto frame = [&](double left, double right) {
        // Scales the range -1..1 to -32767..32767, rounding to the nearest step.
        const qint16 l = qint16(std::lround(left * 32767)), r = qint16(std::lround(right * 32767));
        raw.append(reinterpret_cast<const char*>(&l), 2).append(reinterpret_cast<const char*>(&r), 2);
    };
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Splits off the arguments after the kind letter: "T440:500:-35" gives kind T and the
        // arguments 440, 500 and -35.
        const QStringList a = step.mid(1).split(QLatin1Char(':'));
        const QChar kind = step.at(0);
        if (kind == QLatin1Char('S')) {
            // Lengths are rounded to whole frames: S2.5 gives 110.25, which becomes 110 frames.
            for (long i = 0, n = std::lround(a[0].toDouble() * Rate / 1000); i < n; ++i)
                frame(0, 0);
        } else if (kind == QLatin1Char('T') || kind == QLatin1Char('R')) {
            // Converts decibels to linear amplitude: the default -6 gives about 0.501, and -35
            // gives about 0.0178.
            const double amplitude = std::pow(10.0, (a.size() > 2 ? a[2].toDouble() : -6) / 20);
            // Without a fourth argument hiss is 0, so noise() adds nothing.
            const double hiss = a.size() > 3 ? std::pow(10.0, a[3].toDouble() / 20) : 0;
            auto noise = [&] { return hiss * (2 * random.generateDouble() - 1); };
            for (long i = 0, n = std::lround(a[1].toDouble() * Rate / 1000); i < n; ++i) {
                const double v = amplitude * std::sin(phase);
                // Phase is never reset between steps, so T440 followed directly by T660 joins
                // without a jump, as in "the next song without any silence".
                phase += 2 * M_PI * a[0].toDouble() / Rate;
                // An R step leaves the left channel at zero; hiss is drawn separately for each
                // channel.
                frame(kind == QLatin1Char('T') ? v + noise() : 0, v + noise());
            }
        } else if (kind == QLatin1Char('N')) {
            // Unlike tones, noise steps give the length first and the level second.
            const double amplitude = std::pow(10.0, a[1].toDouble() / 20);
            for (long i = 0, n = std::lround(a[0].toDouble() * Rate / 1000); i < n; ++i)
                frame(amplitude * (2 * random.generateDouble() - 1),
                      amplitude * (2 * random.generateDouble() - 1));
        } else {
            // qFatal aborts the whole test run on an unknown step letter instead of producing a
            // recording that doesn't match its script.
            qFatal("bad step %s", qPrintable(step));
        }
    }
    return raw;
}

struct Run {
    // Stays -1 when the analyser times out or does not exit normally, so checks for 0 or 2 fail.
    int exitCode = -1;
    QString out, err;
    // Collects every stdout line whose first word is kind, turning each later "key=value" word
    // into a map entry. For example "gap length_ms=15" gives {length_ms: 15}. A word without '='
    // gets the value 0, and reading a key that is missing from a const map also gives 0.
    QList<QMap<QString, double>> lines(const QString& kind) const {
        QList<QMap<QString, double>> found;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty() || words[0] != kind)
                continue;
            QMap<QString, double> values;
            for (const QString& word : words.mid(1))
                values[word.section(QLatin1Char('='), 0, 0)] = word.section(QLatin1Char('='), 1).toDouble();
            found.append(values);
        }
        return found;
    }
};

Run Soundcheck(const QStringList& arguments) {
    QProcess process;
    // The analyser's path comes from the GIP_SOUNDCHECK macro, set at build time.
    process.start(QStringLiteral(GIP_SOUNDCHECK), arguments);
    Run run;
    // After 30 seconds without finishing, the Run is returned with exit code -1 and empty output.
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run Analyse(const QByteArray& raw, const QStringList& options = {}) {
    // The temporary directory and its file last only until Analyse returns, which is after the
    // analyser has finished.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recording.raw"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
        qFatal("cannot write %s", qPrintable(file));
    f.close();
    // Options are placed before the file path, the order the bad-input rows also use.
    return Soundcheck(options + QStringList{file});
}

// "a b c" → the numbers.
QList<double> Numbers(const QString& text) {
    // An empty string gives an empty list, which the tests read as "none expected".
    QList<double> numbers;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        numbers.append(word.toDouble());
    return numbers;
}

// Positions within 0.3 ms: a quiet sine lingers below the level for a few frames at a zero crossing.
bool Near(double a, double b, double tolerance) {
    // The comparison is inclusive, so a difference of exactly the tolerance passes.
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TestSoundcheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A silence between two tones of the same frequency is expected as a dropout, while a change
    // of frequency is a gap. In the second row, T440:400 S2.5 gives a dropout at 400 ms lasting
    // 2.5 ms, and the 30 ms silence follows at 400 + 2.5 + 300 = 702.5. The 1.5 ms silence is too
    // short to count, and the 10 ms silence before T660 is a gap.
    void findsSongsDropoutsAndGaps_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("songs");    // frequencies in order
        QTest::addColumn<QString>("dropouts"); // at_ms length_ms pairs
        QTest::addColumn<QString>("gaps");     // lengths in ms
        QTest::addColumn<double>("leading");

        QTest::newRow("songs with gaps after leading silence")
            << "S300 T440:500 S15 T660:500 S40 T990:500 S200" << QStringList{} << "440 660 990"
            << ""
            << "15 40" << 300.0;
        QTest::newRow("dropouts inside a song; shorter silences are none")
            << "T440:400 S2.5 T440:300 S30 T440:200 S1.5 T440:200 S10 T660:300" << QStringList{} << "440 660"
            << "400 2.5 702.5 30"
            << "10" << 0.0;
        // Too short to tell its frequency, a scrap of sound goes with the song nearest in time.
        QTest::newRow("dropouts right before a song's end and after its start")
            << "S100 T440:300 S5 T440:300 S3 T440:4 S20 T660:10 S4 T660:300" << QStringList{} << "440 660"
            << "400 5 705 3 742 4"
            << "20" << 100.0;
        // Two frequency changes with no silence are expected as two zero-length gaps; the 8 ms
        // silence between the two 440 Hz tones is a dropout at 900 ms.
        QTest::newRow("the next song without any silence")
            << "T440:300 T660:300 T440:300 S8 T440:300" << QStringList{} << "440 660 440"
            << "900 8"
            << "0 0" << 0.0;
        QTest::newRow("sound from the first frame to the last") << "T523:1000" << QStringList{} << "523"
                                                                << ""
                                                                << "" << 0.0;
        QTest::newRow("quiet low tones are not silence at their zero crossings")
            << "T220:500:-35 S5 T330:500:-35" << QStringList{} << "220 330"
            << ""
            << "5" << 0.0;
        QTest::newRow("hiss on a tone does not change its frequency")
            << "T440:400:-20:-40 S5 T660:400:-20:-40 S3 T660:400:-20:-40" << QStringList{} << "440 660"
            << "805 3"
            << "5" << 0.0;
        QTest::newRow("hiss below the level is silence")
            << "T440:300 N50:-60 T660:300" << QStringList{} << "440 660"
            << ""
            << "50" << 0.0;
        QTest::newRow("sound on one channel") << "R440:300 S3 R440:300" << QStringList{} << "440"
                                              << "300 3"
                                              << "" << 0.0;
        // With --one-song the noise forms a single segment of frequency 0. The 4 ms silence is a
        // dropout at 20 + 500 = 520 ms, and the 1 ms silence does not count.
        QTest::newRow("music as one song")
            << "S20 N500:-12 S4 N500:-12 S1 N300:-12" << QStringList{"--one-song"} << "0"
            << "520 4"
            << "" << 20.0;
        QTest::newRow("nothing but silence") << "S500" << QStringList{} << ""
                                             << ""
                                             << "" << 500.0;
    }

    // Frequencies must match within 1 percent and positions within 0.3 ms. On a failure the
    // analyser's stdout is printed with it.
    void findsSongsDropoutsAndGaps() {
        QFETCH(QString, script);
        QFETCH(QStringList, options);
        QFETCH(QString, songs);
        QFETCH(QString, dropouts);
        QFETCH(QString, gaps);
        QFETCH(double, leading);

        const Run run = Analyse(Recording(script), options);
        QCOMPARE(run.exitCode, 0);
        const auto segments = run.lines(QStringLiteral("segment"));
        const QList<double> wantedSongs = Numbers(songs);
        QCOMPARE(segments.size(), wantedSongs.size());
        for (int i = 0; i < segments.size(); ++i)
            QVERIFY2(Near(segments[i][QStringLiteral("freq_hz")], wantedSongs[i], wantedSongs[i] * 0.01),
                     qPrintable(run.out));

        const auto foundDropouts = run.lines(QStringLiteral("dropout"));
        const QList<double> wantedDropouts = Numbers(dropouts);
        QCOMPARE(foundDropouts.size(), wantedDropouts.size() / 2);
        for (int i = 0; i < foundDropouts.size(); ++i) {
            QVERIFY2(Near(foundDropouts[i][QStringLiteral("at_ms")], wantedDropouts[2 * i], 0.3),
                     qPrintable(run.out));
            QVERIFY2(Near(foundDropouts[i][QStringLiteral("length_ms")], wantedDropouts[2 * i + 1], 0.3),
                     qPrintable(run.out));
        }

        const auto foundGaps = run.lines(QStringLiteral("gap"));
        const QList<double> wantedGaps = Numbers(gaps);
        QCOMPARE(foundGaps.size(), wantedGaps.size());
        for (int i = 0; i < foundGaps.size(); ++i)
            QVERIFY2(Near(foundGaps[i][QStringLiteral("length_ms")], wantedGaps[i], 0.3),
                     qPrintable(run.out));

        const auto summary = run.lines(QStringLiteral("summary"));
        QCOMPARE(summary.size(), 1);
        QVERIFY2(Near(summary[0][QStringLiteral("leading_silence_ms")], leading, 0.3), qPrintable(run.out));
        // The summary's dropout count must equal the number of expected at/length pairs.
        QCOMPARE(summary[0][QStringLiteral("dropouts")], double(wantedDropouts.size() / 2));
    }

    void songBoundariesFollowTheSound() {
        // Where one song ends and the next begins, with and without silence between them.
        const Run run = Analyse(Recording(QStringLiteral("S250 T440:500 S12 T660:410 T880:300 S100")));
        const auto segments = run.lines(QStringLiteral("segment"));
        QCOMPARE(segments.size(), 3);
        // Worked from the script: 250 + 500 = 750; 750 + 12 = 762; 762 + 410 = 1172; 1172 + 300 =
        // 1472. Boundaries are checked within 2 ms.
        const double starts[] = {250, 762, 1172}, ends[] = {750, 1172, 1472};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(Near(segments[i][QStringLiteral("start_ms")], starts[i], 2), qPrintable(run.out));
            QVERIFY2(Near(segments[i][QStringLiteral("end_ms")], ends[i], 2), qPrintable(run.out));
        }
        QVERIFY(
            Near(run.lines(QStringLiteral("summary"))[0][QStringLiteral("trailing_silence_ms")], 100, 0.3));
    }

    void aSongChangeInsideABlockIsOneCut_data() {
        QTest::addColumn<double>("offsetMs");
        // Sixteen rows, with offsets 0, 1.25, and so on up to 18.75 ms.
        for (double offset = 0; offset < 20; offset += 1.25)
            QTest::newRow(qPrintable(QStringLiteral("%1 ms into a block").arg(offset))) << offset;
    }

    void aSongChangeInsideABlockIsOneCut() {
        // The block that holds both tones measures a frequency of neither.
        QFETCH(double, offsetMs);
        // Shifting the first change by the offset moves it across every position within an
        // analysis block; at 2.5 ms, 990 Hz starts at 1002.5 ms and 660 Hz returns at 1502.5 ms.
        const Run run = Analyse(
            Recording(QStringLiteral("T660:%1 T990:500 T660:%2").arg(1000 + offsetMs).arg(500 - offsetMs)));
        const auto segments = run.lines(QStringLiteral("segment"));
        // Exactly three segments, so the mixed block must not form a segment of its own or split
        // the change in two.
        QCOMPARE(segments.size(), 3);
        const double wanted[] = {660, 990, 660}, starts[] = {0, 1000 + offsetMs, 1500 + offsetMs};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(Near(segments[i][QStringLiteral("freq_hz")], wanted[i], wanted[i] * 0.01),
                     qPrintable(run.out));
            QVERIFY2(Near(segments[i][QStringLiteral("start_ms")], starts[i], 2), qPrintable(run.out));
        }
    }

    void badInputGetsAClearError_data() {
        // Every bad input must exit with code 2, print the expected text on stderr and leave
        // stdout empty.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("/no/such/recording.raw")} << "cannot open /no/such/recording.raw";
        QTest::newRow("no file") << QStringList{} << "usage:";
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--loud"), QStringLiteral("x.raw")} << "usage:";
        // A level of 3 dB is above full scale, so it must be rejected with the usage text.
        QTest::newRow("level not below full scale")
            << QStringList{QStringLiteral("--silence-db"), QStringLiteral("3"), QStringLiteral("x.raw")}
            << "usage:";
    }

    void badInputGetsAClearError() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = Soundcheck(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    void aCutLastFrameIsIgnoredAndAnEmptyFileHasNoSongs() {
        // 100 ms is 4410 frames, or 17640 bytes; the three extra bytes cannot form a 4-byte frame.
        // They must only be reported on stderr, while the run still succeeds.
        Run run = Analyse(Recording(QStringLiteral("T440:100")) + QByteArray("\x01\x02\x03", 3));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(QStringLiteral("3 bytes after the last whole frame ignored")),
                 qPrintable(run.err));
        QCOMPARE(run.lines(QStringLiteral("segment")).size(), 1);

        // An empty file must still produce a summary line, reporting zero segments.
        run = Analyse(QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines(QStringLiteral("summary"))[0][QStringLiteral("segments")], 0.0);
    }
};

QTEST_GUILESS_MAIN(TestSoundcheck)
#include "tst_soundcheck.moc"
