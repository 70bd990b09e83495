// Exports whose writes fail, end to end through the slideshow-export driver: under a file-size
// limit, onto a small file system that fills up, and with the destination's folder removed
// while the export runs. Each ends with a non-zero exit and a message naming the cause, leaves
// nothing at the destination and an existing DVD folder or image as it was. An unwritable
// destination is refused before any rendering, and a made movie follows the umask.
#include "export/ExportDriver.h"
#include "support/MediaFixtures.h"
#include "support/WriteLimits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

using exporttest::driverPath;

struct DriverResult {
    int exitCode = -1;
    QString errors;         // stderr without progress lines
    QList<double> progress; // the progress lines, in order
    qint64 milliseconds = 0;
};

// Runs the driver with umask 022 (and a file-size limit when given, SIGXFSZ ignored as a
// shell's "ulimit -f" with the signal trapped leaves it), telling `onProgress` each progress.
DriverResult runDriver(const QStringList &arguments, rlim_t fileSizeLimit = 0,
              const std::function<void(double)> &onProgress = {})
{
    DriverResult run;
    QProcess process;
    process.setChildProcessModifier([fileSizeLimit] {
        ::umask(022);
        if (fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    QElapsedTimer timer;
    timer.start();
    process.start(driverPath(), arguments);
    if (!process.waitForStarted(10000))
        return run;
    QByteArray pending;
    const auto readLines = [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("progress "))) {
                run.progress.append(line.mid(9).toDouble());
                if (onProgress)
                    onProgress(run.progress.last());
            } else if (!line.trimmed().isEmpty()) {
                run.errors += line + QLatin1Char('\n');
            }
        }
    };
    while (!process.waitForFinished(100)) {
        readLines();
        if (timer.elapsed() > 400000) {
            process.kill();
            process.waitForFinished();
            return run;
        }
    }
    readLines();
    run.milliseconds = timer.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

enum class Kind { Movie, Folder, Image };

struct Output {
    Kind kind;
    const char *name;
};

const QList<Output> kOutputs{{Kind::Movie, "movie.mov"}, {Kind::Folder, "DVD"}, {Kind::Image, "disc.iso"}};

} // namespace

class WriteFailureTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures_ = new kvtest::FixtureDir;
        // Moving pictures: every second of the movie takes its full bit rate.
        clip_ = kvtest::makeVideo(*fixtures_, QStringLiteral("clip.mp4"), 3.0, 640, 360);
    }
    static void TearDownTestSuite()
    {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override
    {
        if (driverPath().isEmpty())
            GTEST_SKIP() << "slideshow-export is not built";
        ASSERT_FALSE(clip_.isEmpty());
    }

    // The driver's arguments writing the output at `path`; DVDs replace what is there.
    static QStringList arguments(Kind kind, const QString &path)
    {
        if (kind == Kind::Movie)
            return {QStringLiteral("--size"), QStringLiteral("1280x720"), QStringLiteral("--bitrate"), QStringLiteral("20000"),
                    QStringLiteral("--out"), path, clip_};
        return {QStringLiteral("--dvd"), QStringLiteral("ntsc"), QStringLiteral("--aspect"), QStringLiteral("4:3"),
                QStringLiteral("--no-menu"), QStringLiteral("--dvd-output"),
                kind == Kind::Folder ? QStringLiteral("folder") : QStringLiteral("iso"), QStringLiteral("--dvd-name"),
                QStringLiteral("Trip"), QStringLiteral("--force"), QStringLiteral("--out"), path, clip_};
    }

    // The output's path in a new folder.
    static QString outputIn(const QString &folder, const Output &output)
    {
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + QLatin1String(output.name);
    }

    // An earlier DVD at the path (a DVD folder or an image), for the failure to leave alone.
    static void makeOldOutput(Kind kind, const QString &path)
    {
        if (kind == Kind::Movie)
            return;
        QString file = path;
        if (kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/VIDEO_TS")));
            file = path + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
        }
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    // Nothing new at the destination: no movie, and an earlier DVD as it was.
    static void expectOldOutputOnly(Kind kind, const QString &path, bool hadOld)
    {
        if (!hadOld || kind == Kind::Movie) {
            EXPECT_FALSE(QFileInfo::exists(path));
            return;
        }
        const QString file = kind == Kind::Folder ? path + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO") : path;
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        if (kind == Kind::Folder) {
            EXPECT_EQ(QDir(path + QStringLiteral("/VIDEO_TS")).entryList(QDir::Files).size(), 1);
        }
    }

    // Nothing of the export lies beside the destination (no hidden temporary files).
    static void expectNothingBeside(const QString &folder, int expected)
    {
        const auto entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries.size(), expected) << entries.join(QLatin1Char(' ')).toStdString();
    }

    static kvtest::FixtureDir *fixtures_;
    static QString clip_;
    kvtest::FixtureDir dir_;
};

kvtest::FixtureDir *WriteFailureTool::fixtures_ = nullptr;
QString WriteFailureTool::clip_;

// "ulimit -f 1000": the first file past 1000 KiB fails, and the export with it.
TEST_F(WriteFailureTool, FileSizeLimit)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.name);
        const QString folder = dir_.file(QLatin1String(o.name) + QStringLiteral("-out"));
        const QString path = outputIn(folder, o);
        makeOldOutput(o.kind, path);
        const DriverResult run = runDriver(arguments(o.kind, path), 1000 * 1024);
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String("File too large"))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QLatin1String("wrote")));
        expectOldOutputOnly(o.kind, path, true);
        expectNothingBeside(folder, o.kind == Kind::Movie ? 0 : 1);
    }
}

// A small file system that fills up before the output is complete.
TEST_F(WriteFailureTool, FullFileSystem)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.name);
        kvtest::SmallFileSystem small(dir_.file(QLatin1String(o.name) + QStringLiteral("-small")), 768);
        if (!small.isMounted())
            GTEST_SKIP() << "no small file system can be mounted here";
        const QString path = small.path() + QLatin1Char('/') + QLatin1String(o.name);
        makeOldOutput(o.kind, path);
        const DriverResult run = runDriver(arguments(o.kind, path));
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String("No space left on device"))) << run.errors.toStdString();
        expectOldOutputOnly(o.kind, path, true);
        expectNothingBeside(small.path(), o.kind == Kind::Movie ? 0 : 1);
    }
}

// The destination's folder is removed while the export runs: the export fails and says so;
// nothing is pointed at that does not exist.
TEST_F(WriteFailureTool, FolderRemovedMidway)
{
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.name);
        const QString folder = dir_.file(QLatin1String(o.name) + QStringLiteral("-vanishing"));
        const QString path = outputIn(folder, o);
        bool removed = false;
        const DriverResult run = runDriver(arguments(o.kind, path), 0, [&](double progress) {
            if (!removed && progress >= 0.2)
                removed = QDir(folder).removeRecursively();
        });
        ASSERT_TRUE(removed);
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        // Found when the result is put in place, or by the DVD's set-up after the render.
        EXPECT_TRUE(run.errors.contains(QLatin1String("No such file or directory"))
                    || run.errors.contains(QLatin1String("does not exist")))
            << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QLatin1String("stays in"))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QLatin1String("kept at"))) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// A destination that cannot be written is refused before the first picture is rendered.
TEST_F(WriteFailureTool, UnwritableDestinationRefusedBeforeRendering)
{
    kvtest::SmallFileSystem readOnly(dir_.file(QStringLiteral("read-only")), 64, true);
    if (!readOnly.isMounted()) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "no read-only file system can be mounted here";
        ASSERT_TRUE(QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    for (const Output &o : kOutputs) {
        SCOPED_TRACE(o.name);
        const QString path = readOnly.path() + QLatin1Char('/') + QLatin1String(o.name);
        const DriverResult run = runDriver(arguments(o.kind, path));
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String(readOnly.isMounted() ? "Read-only file system" : "Permission denied")))
            << run.errors.toStdString();
        for (const double progress : run.progress)
            EXPECT_EQ(progress, 0.0);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A finished movie is readable by others under umask 022, like the DVD folders and images.
TEST_F(WriteFailureTool, MadeMovieFollowsTheUmask)
{
    const QString path = dir_.file(QStringLiteral("shared.mov"));
    const DriverResult run = runDriver(arguments(Kind::Movie, path));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QLatin1String("wrote")));
    EXPECT_EQ(kvtest::fileMode(path), mode_t(0644));
}
