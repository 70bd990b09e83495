// Shared pieces of the DVD workflow and DVD exporter tests: a private temporary folder, alert
// and reveal services the tests answer, running a workflow while the main thread serves its
// alerts, DVD-ready movies, tool wrappers and reading the results back.
#pragma once

#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "export/BurnDVDWorkflow.h"
#include "export/DVDLibraryResourceExtention.h"
#include "export/DVDTitleData.h"
#include "export/MediaData.h"
#include "platform/foundation/FileOps.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/FileRevealService.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace burntest {

// The application's temporary folder inside a folder of the test's own.
class CacheHome {
public:
    CacheHome() : old_(qgetenv("XDG_CACHE_HOME")) { qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.path())); }
    ~CacheHome()
    {
        if (old_.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", old_);
    }
    QString workFolder() const { return BurnDVDWorkflow::defaultWorkFolder(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// Answers alerts and records them; sheets are kept for the test to answer.
class AnsweringAlerts : public kv::AlertService {
public:
    AnsweringAlerts() { kv::AlertService::setCurrent(this); }
    ~AnsweringAlerts() override { kv::AlertService::setCurrent(nullptr); }

    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        modals.append(alert);
        return answer ? answer(alert) : kv::AlertDefaultReturn;
    }
    void beginSheet(const std::shared_ptr<kv::AlertSheet> &sheet) override { sheets.append(sheet); }

    QStringList modalTexts() const
    {
        QStringList texts;
        for (const auto &alert : modals)
            texts.append(alert.messageText);
        return texts;
    }

    std::function<int(const kv::AlertRequest &)> answer;
    QList<kv::AlertRequest> modals;
    QList<std::shared_ptr<kv::AlertSheet>> sheets;
};

class RecordingReveal : public kv::FileRevealService {
public:
    RecordingReveal() { kv::FileRevealService::setCurrent(this); }
    ~RecordingReveal() override { kv::FileRevealService::setCurrent(nullptr); }
    bool selectFile(const QString &path) override
    {
        shown.append(path);
        return QFileInfo::exists(path);
    }
    QStringList shown;
};

// Serves the main thread's queue until `done` (or the time runs out), calling `idle` between.
inline bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 120000,
                      const std::function<void()> &idle = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (idle)
            idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::processEvents();
    return true;
}

// Runs the workflow on a thread of its own while the main thread serves its alerts; `idle`
// runs on the main thread meanwhile (to answer sheets, cancel, sample progress).
inline bool runWorkflow(BurnDVDWorkflow &workflow, const std::function<void()> &idle = nullptr,
                        int timeoutMs = 180000)
{
    std::atomic<bool> done{false};
    std::thread runner([&] {
        workflow.start();
        done = true;
    });
    const bool ok = pumpUntil([&] { return done.load(); }, timeoutMs, idle);
    if (!ok)
        workflow.cancel();
    runner.join();
    return ok;
}

// A DVD-ready movie (MPEG-2 program stream with AC-3) of testsrc2 pictures and a tone.
inline QString dvdReadyMovie(const kvtest::FixtureDir &dir, const QString &name, double seconds, bool pal = false)
{
    const QString out = dir.file(name);
    const QString size = pal ? QStringLiteral("720x576") : QStringLiteral("720x480");
    const QString rate = pal ? QStringLiteral("25") : QStringLiteral("30000/1001");
    const bool ok = kvtest::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
         QStringLiteral("-target"), pal ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd"), QStringLiteral("-f"),
         QStringLiteral("dvd"), out},
        out);
    return ok ? out : QString();
}

// A shell script standing in for a tool.
inline QString script(const kvtest::FixtureDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A wrapper that writes the environment it was started with to `log` (one entry a line) and
// then runs the real tool.
inline QString environmentWrapper(const kvtest::FixtureDir &dir, const QString &tool, const QString &log)
{
    const QString real = QStandardPaths::findExecutable(tool);
    if (real.isEmpty())
        return {};
    return script(dir, tool + QStringLiteral("-wrapper"),
                  QStringLiteral("/usr/bin/tr '\\000' '\\n' < /proc/$$/environ > '%1'\nexec '%2' \"$@\"").arg(log, real));
}

inline QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The default menu template of an aspect, shortened so that the tests convert little.
inline std::shared_ptr<DVDMenu> shortMenuTemplate(int64_t aspect, double seconds = 1.0)
{
    const auto library = DVDLibraryResource::share();
    const auto page = library ? DVDLibraryResourceExtention::defaultMenuForAspectType(*library, aspect) : nullptr;
    if (!page)
        return nullptr;
    auto copy = page->copy();
    copy->setDuration(seconds);
    return copy;
}

// A project holding the converted movie as its one title, with or without a menu.
inline std::shared_ptr<DVDLibrary> projectForMovie(const QString &movie, bool menu, bool pal = false)
{
    auto dvd = std::make_shared<DVDLibrary>();
    if (menu)
        dvd->setCurrentMenu(shortMenuTemplate(0));
    dvd->setDvdBitrate(8000);
    dvd->setAspectType(0);
    dvd->setFormat(pal ? 1 : 0);
    dvd->setLoopVideo(true);
    auto title = std::make_shared<DVDTitleData>();
    auto media = MediaData::mediaDataWithPath(movie);
    title->setName(media->name());
    title->addMediaData(media);
    title->setOutputTitleFile(movie);
    dvd->setTitles({title});
    dvd->updateDVDMenu();
    return dvd;
}

struct DvdSummary {
    bool opened = false;
    int titles = 0;
    bool menuVideo = false;   // the title set has menu video objects
    qint64 titleBlocks = 0;   // blocks of the title's video objects
    int videoFormat = -1;     // 0 NTSC, 1 PAL
};

// Reads a VIDEO_TS folder's parent, a package or an image with libdvdread.
inline DvdSummary readDvd(const QString &path)
{
    DvdSummary summary;
    dvd_reader_t *reader = DVDOpen(QFile::encodeName(path).constData());
    if (!reader)
        return summary;
    summary.opened = true;
    if (ifo_handle_t *vmg = ifoOpen(reader, 0)) {
        summary.titles = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0;
        ifoClose(vmg);
    }
    if (ifo_handle_t *vts = ifoOpen(reader, 1)) {
        summary.videoFormat = vts->vtsi_mat ? vts->vtsi_mat->vts_video_attr.video_format : -1;
        ifoClose(vts);
    }
    if (dvd_file_t *menu = DVDOpenFile(reader, 1, DVD_READ_MENU_VOBS)) {
        summary.menuVideo = DVDFileSize(menu) > 0;
        DVDCloseFile(menu);
    }
    if (dvd_file_t *title = DVDOpenFile(reader, 1, DVD_READ_TITLE_VOBS)) {
        summary.titleBlocks = DVDFileSize(title);
        DVDCloseFile(title);
    }
    DVDClose(reader);
    return summary;
}

// The volume id `isoinfo -d` reports for an image.
inline QString isoVolumeId(const QString &iso)
{
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("/usr/bin/isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), iso});
    if (!isoinfo.waitForFinished(30000))
        return {};
    const QString text = QString::fromLocal8Bit(isoinfo.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Volume id: (.*)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The entries of the work folder (job folders left behind).
inline QStringList workFolderEntries(const QString &work)
{
    return QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A test suite sharing one 3 s DVD-ready movie (made once per suite; each test stops at once
// when ffmpeg could not make it), with a folder of each test's own, the application's temporary
// folder inside it and alerts the test answers. `Suite` is the deriving suite, so that every
// suite makes its own movie.
template <class Suite>
class DVDMovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures_ = new kvtest::FixtureDir;
        movie_ = dvdReadyMovie(*fixtures_, QStringLiteral("tempVideo.dvd"), 3.0);
    }
    static void TearDownTestSuite()
    {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(movie_.isEmpty()) << "ffmpeg could not make the DVD-ready movie"; }

    static inline kvtest::FixtureDir *fixtures_ = nullptr;
    static inline QString movie_;
    kvtest::FixtureDir dir_;
    CacheHome cache_;
    AnsweringAlerts alerts_;
};

} // namespace burntest
