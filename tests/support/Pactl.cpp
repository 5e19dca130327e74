/*
 * Runs pactl and waits up to ten seconds; success needs a normal exit with code zero, and output
 * is captured even when it fails.
 */
#include "Pactl.h"

#include <QProcess>

bool Pactl(const QStringList& arguments, QByteArray* output) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool ran = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ran;
}
