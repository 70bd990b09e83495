// Running the slideshow-export driver (a test tool built beside the helpers) from the export
// tests: its exit code, its error lines, its progress lines and the timeline length it reports.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace exporttest {

// The driver in KORVANE_HELPER_DIR; empty when it is not built there.
inline QString driverPath()
{
    const QString path = qEnvironmentVariable("KORVANE_HELPER_DIR") + QStringLiteral("/slideshow-export");
    return QFileInfo(path).isExecutable() ? path : QString();
}

struct DriverRun {
    int exitCode = -1;       // -1 when it did not start, crashed or ran out of time
    QStringList errorLines;  // stderr without progress lines
    QList<double> progress;  // the progress lines, in order
    double timelineSeconds = 0;
};

// Runs the driver with the arguments, killing it after timeoutMs.
inline DriverRun runDriver(const QStringList &arguments, int timeoutMs)
{
    DriverRun run;
    QProcess process;
    process.start(driverPath(), arguments);
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    static const QRegularExpression timeline(QStringLiteral("slots, ([0-9.]+) s at"));
    for (const QString &line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1String("progress "))) {
            run.progress.append(line.mid(9).toDouble());
            continue;
        }
        const auto match = timeline.match(line);
        if (match.hasMatch())
            run.timelineSeconds = match.captured(1).toDouble();
        run.errorLines.append(line);
    }
    return run;
}

} // namespace exporttest
