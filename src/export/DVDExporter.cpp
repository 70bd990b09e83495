/*
 * Makes a DVD from one movie file. buildDVDMenu() prepares the project, then startBurn() checks
 * the movie, adds it as the single title and runs a workflow on its own thread. The end comes back
 * through burnWorkflowFinished(), which moves to the main thread, shows the result and drops both
 * workflow and project, so the next DVD needs buildDVDMenu() again. A set workflow_ marks a job in
 * progress and turns away a second start.
 */
#include "export/DVDExporter.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDMenu.h"
#include "export/BurnDVDWorkflow.h"
#include "export/DVDLibraryExtention.h"
#include "export/DVDTitleData.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"
#include "media/LMFFMovie.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/FileRevealService.h"

#include <QFileInfo>
#include <QtDebug>

#include <system_error>
#include <thread>

DVDExporter::~DVDExporter()
{
    // End calls already queued for the main thread share this flag and do nothing once it is
    // false. The delegate is cleared before the cancel so that the cancelled job does not report
    // to an object being destroyed.
    alive_->store(false);
    if (workflow_) {
        workflow_->setDelegate(nullptr);
        workflow_->cancel();
    }
}

LMFFMovieFileOutputFormat DVDExporter::dvdVideoFormat() const
{
    return dvd_ ? DVDLibraryExtention::dvdVideoFormat(*dvd_) : LMFFMovieFileOutputFormat{};
}

QSize DVDExporter::dvdDisplaySize() const
{
    return dvd_ ? DVDLibraryExtention::dvdDisplaySize(*dvd_) : QSize();
}

void DVDExporter::buildDVDMenu(const std::shared_ptr<DVDMenu> &menu, int64_t aspect, int64_t format)
{
    dvd_.reset();
    auto dvd = std::make_shared<DVDLibrary>();
    // The template library's pages are shared: the project works on its own copy.
    dvd->setCurrentMenu(menu ? menu->copy() : nullptr);
    dvd->setDvdBitrate(8000);
    // Out-of-range choices fall back instead of failing: aspect 2 becomes 0, format 2 becomes 1.
    dvd->setAspectType(aspect == 1 ? 1 : 0);
    dvd->setFormat(format != 0 ? 1 : 0);
    dvd->setLoopVideo(true);
    dvd_ = dvd;
    errorString_.clear();
}

void DVDExporter::startBurnDVDVideo(const QString &path, const QString &output, const QString &name)
{
    startBurn(path, output, nullptr, name);
}

void DVDExporter::startBurnDVDVideo(const QString &path, const std::shared_ptr<DVDBurn> &burner, const QString &name)
{
    startBurn(path, QString(), burner, name);
}

void DVDExporter::fail(const QString &message, const QString &error)
{
    // errorString_ keeps the detailed reason, or the general message when there is none, so it is
    // not left empty after a failure with a message.
    errorString_ = error.isEmpty() ? message : error;
    kv::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = error;
    kv::runOnMainThread([this, alert] { kv::AlertService::current()->runModal(alert, window()); }, true);
}

QString DVDExporter::checkOutput(const QString &output)
{
    return BurnDVDWorkflow::outputFolderProblem(output);
}

void DVDExporter::startBurn(const QString &path, const QString &output, const std::shared_ptr<DVDBurn> &burner,
                            const QString &name)
{
    if (!dvd_) {
        qWarning("DVDExporter: there is no DVD project; build it first");
        return;
    }
    if (workflow_) {
        qWarning("DVDExporter: a DVD is being made already");
        return;
    }
    const std::shared_ptr<DVDTitleData> title = createNewTitleByPath(path);
    if (!title) {
        // The caller waits for the end: an export that cannot go on ends here.
        fail(QStringLiteral("Convert failed"), QString());
        dvd_.reset();
        return;
    }
    title->setOutputTitleFile(path);
    dvd_->setTitles({title});
    dvd_->updateDVDMenu();

    isBurn_ = burner != nullptr;
    // The extension test is exact: "ISO" makes a folder.
    const bool isImage = !burner && QFileInfo(output).suffix() == QLatin1String("iso");
    // At most one of the two paths is filled: "film.iso" sets only outputIso_, "film" only
    // outputfolder_. With a burner both stay empty, which also keeps burnWorkflowFinished() from
    // revealing a file.
    outputfolder_ = !burner && !isImage ? output : QString();
    outputIso_ = isImage ? output : QString();

    auto workflow = std::make_shared<BurnDVDWorkflow>();
    workflow->setDelegate(this);
    for (auto it = toolPaths_.cbegin(); it != toolPaths_.cend(); ++it)
        workflow->setToolPath(it.key(), it.value());
    workflow->setReplaceExistingOutputs(replaceExistingOutputs_);
    workflow_ = workflow;
    errorString_.clear();
    // A refused set-up is not handled here. The thread is started all the same, start() then runs
    // no step, and the refusal reaches the user through burnWorkflowFinished().
    workflow->burn(dvd_, name, BurnDVDWorkflow::defaultWorkFolder(), outputfolder_, outputIso_, burner);
    try {
        // The lambda's own shared pointer keeps the workflow alive until start() returns, even if
        // workflow_ is reset or this exporter is gone by then.
        std::thread([workflow] { workflow->start(); }).detach();
    } catch (const std::system_error &error) {
        // Without a thread no end call will come, so the job is undone here; a workflow_ left set
        // would block later starts.
        workflow->setDelegate(nullptr);
        workflow_.reset();
        dvd_.reset();
        fail(QStringLiteral("DVD Export Failed"), QStringLiteral("The DVD could not be started: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

std::shared_ptr<DVDTitleData> DVDExporter::createNewTitleByPath(const QString &path)
{
    const std::shared_ptr<MediaData> media = createMediaWithPath(path);
    if (!media)
        return nullptr;
    auto title = std::make_shared<DVDTitleData>();
    title->setName(media->name());
    title->addMediaData(media);
    return title;
}

std::shared_ptr<MediaData> DVDExporter::createMediaWithPath(const QString &path)
{
    const std::shared_ptr<MediaData> media = MediaData::mediaDataWithPath(path);
    const std::shared_ptr<VCMovie> movie = media ? media->movie() : nullptr;
    // A file that cannot be opened as a movie, or has sound only, gives no title, and startBurn()
    // ends with "Convert failed".
    if (!movie || !movie->hasVideo())
        return nullptr;
    const std::shared_ptr<LMFFMovie> decoder = media->ffmovie();
    // The movie must last at least one second: 0.9 is refused, 1.0 is accepted.
    if (!decoder || lm_ff_time_to_double(decoder->duration()) < 1.0)
        return nullptr;
    return media;
}

void DVDExporter::burnWorkflowFinished(BurnDVDWorkflow *workflow)
{
    if (!kv::isMainThread()) {
        // The flag is copied into the queued call because this object may be destroyed before that
        // call runs; reading a member then would be too late.
        const std::shared_ptr<std::atomic<bool>> alive = alive_;
        kv::performOnMainThread([this, alive, workflow] {
            if (alive->load())
                burnWorkflowFinished(workflow);
        });
        return;
    }
    // The pointer is compared before it is used, so a late call from a workflow that is no longer
    // the current one is dropped.
    if (!workflow || workflow != workflow_.get())
        return;
    // Failure is tested before cancellation, so a job that is both still shows its error; one that
    // was only cancelled ends without a message.
    if (workflow->isFailed()) {
        fail(QStringLiteral("DVD Export Failed"), workflow->errorString());
    } else if (!workflow->isCanceled()) {
        // Only a result that is there is shown; a burned disc shows nothing.
        if (!outputIso_.isEmpty() && QFileInfo::exists(outputIso_))
            kv::FileRevealService::current()->selectFile(outputIso_);
        if (!outputfolder_.isEmpty() && QFileInfo::exists(outputfolder_))
            kv::FileRevealService::current()->selectFile(outputfolder_);
    }
    // The worker thread may still hold the workflow after the reset, so its link to this object is
    // cut first.
    workflow_->setDelegate(nullptr);
    workflow_.reset();
    dvd_.reset();
}

void DVDExporter::cancel()
{
    // workflow_ stays set until the end is reported, so a new start is refused while the cancelled
    // job winds down.
    if (workflow_)
        workflow_->cancel();
}

double DVDExporter::progress() const
{
    // Falls back to 0 once the end has been handled, so a caller cannot rely on seeing 1 to detect
    // the end.
    return workflow_ ? workflow_->progress() : 0.0;
}
