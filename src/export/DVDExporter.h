// The second half of a DVD export: the converted timeline movie becomes the single title of a
// DVD project, which the burn workflow turns into a disc, a VIDEO_TS folder, a ".dvdmedia"
// package or an ISO image on a thread of its own. The exporter builds the project (menu
// template, aspect, TV standard), gives the first half its output format, reports progress and
// the end, and shows the finished result in the file manager. It lives on the main thread.
#pragma once

#include "export/BurnDVDWorkflowDelegate.h"
#include "media/LMFFCommon.h"

#include <QMap>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class BurnDVDWorkflow;
class DVDBurn;
class DVDLibrary;
class DVDMenu;
class DVDTitleData;
class MediaData;

class DVDExporter : public BurnDVDWorkflowDelegate {
public:
    DVDExporter() = default;
    // Cancels a running workflow and stops listening to it.
    ~DVDExporter() override;
    DVDExporter(const DVDExporter &) = delete;
    DVDExporter &operator=(const DVDExporter &) = delete;

    // The export progress window (set by the application when the export starts).
    QWidget *exportProgressWnd() const { return exportProgressWnd_; }
    void setExportProgressWnd(QWidget *window) { exportProgressWnd_ = window; }
    // The parent of the burn-failure sheet: the export progress window.
    QWidget *window() override { return exportProgressWnd(); }

    // The project's DVD output format; all zero without a project.
    LMFFMovieFileOutputFormat dvdVideoFormat() const;
    // The size the timeline is rendered at for the DVD: the display size of the project's
    // aspect in square pixels (e.g. 1024 x 576 for PAL 16:9); the converter scales each picture
    // to the DVD frame. Empty without a project.
    QSize dvdDisplaySize() const;
    // A new project: the menu template (a copy of it; null: no menu), 8000 kbit/s, aspect 1 when
    // `aspect` is exactly 1 else 0, PAL for any non-zero standard, titles return to the menu.
    void buildDVDMenu(const std::shared_ptr<DVDMenu> &menu, int64_t aspect, int64_t format);

    // Starts making the DVD from the converted movie at `path`: into a folder or package, or an
    // image when the output's extension is exactly "iso"; `name` is the volume name.
    void startBurnDVDVideo(const QString &path, const QString &output, const QString &name);
    // ... or burnt to the disc in the burner's drive.
    void startBurnDVDVideo(const QString &path, const std::shared_ptr<DVDBurn> &burner, const QString &name);

    // Why the DVD cannot be written at `output` (a folder, package or image path whose folder is
    // missing or cannot take new files), empty when it can. Asked before the timeline is
    // rendered, so an unwritable destination is refused before any work.
    static QString checkOutput(const QString &output);

    // A title holding the movie as its only media; null when the movie is unusable.
    std::shared_ptr<DVDTitleData> createNewTitleByPath(const QString &path);
    // The media of a movie with pictures lasting at least 1 s; null otherwise.
    std::shared_ptr<MediaData> createMediaWithPath(const QString &path);

    // The workflow has ended (any thread; handled on the main thread).
    void burnWorkflowFinished(BurnDVDWorkflow *workflow) override;
    void cancel();
    // The workflow's progress, 0 without one.
    double progress() const;
    // No project any more: the export has ended (or never began).
    bool isFinished() const { return !dvd_; }
    // Why the last export failed; empty when it did not.
    QString errorString() const { return errorString_; }

    // Passed on to the workflow (see BurnDVDWorkflow).
    void setToolPath(const QString &tool, const QString &absolutePath) { toolPaths_.insert(tool, absolutePath); }
    void setReplaceExistingOutputs(bool replace) { replaceExistingOutputs_ = replace; }

    // --- properties ------------------------------------------------------------------------
    bool isBurn() const { return isBurn_; }
    void setIsBurn(bool value) { isBurn_ = value; }
    std::shared_ptr<DVDLibrary> dvd() const { return dvd_; }
    void setDvd(const std::shared_ptr<DVDLibrary> &dvd) { dvd_ = dvd; }
    std::shared_ptr<BurnDVDWorkflow> workflow() const { return workflow_; }
    int64_t finishedAction() const { return finishedAction_; }
    void setFinishedAction(int64_t value) { finishedAction_ = value; }
    QString outputfolder() const { return outputfolder_; }
    QString outputIso() const { return outputIso_; }

private:
    void startBurn(const QString &path, const QString &output, const std::shared_ptr<DVDBurn> &burner,
                   const QString &name);
    void fail(const QString &message, const QString &error);

    bool isBurn_ = false;
    std::shared_ptr<DVDLibrary> dvd_;
    std::shared_ptr<BurnDVDWorkflow> workflow_;
    int64_t finishedAction_ = 0;
    QString outputfolder_;
    QString outputIso_;

    QWidget *exportProgressWnd_ = nullptr;
    QMap<QString, QString> toolPaths_;
    bool replaceExistingOutputs_ = false;
    QString errorString_;
    // Cleared when the exporter goes, so a queued end notice does not reach it.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
