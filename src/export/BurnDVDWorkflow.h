// Turns a DVD project into a finished DVD: a VIDEO_TS folder (plain or as a ".dvdmedia"
// package), an ISO image, or a burned disc. Set-up builds an ordered list of weighted steps in
// a fresh private work folder (convert each title, convert and multiplex each menu page, build
// the DVD file system, make the image, burn); start runs them one after the other on the
// calling thread and reports one progress value for the whole job; the last step moves the
// results to their destinations and removes the work folder.
//
// A step that fails stops the job: the later steps are cancelled, nothing reaches the outputs
// and errorString() says what went wrong. Outputs that already exist are replaced only when the
// caller or the user agreed and they are files (an image) or DVD folders; they are replaced
// when the new DVD is ready, never at set-up.
#pragma once

#include "export/BurnDVDWorkflowDelegate.h"
#include "export/BurnDVDWorkflowItem.h"
#include "conversion/VCVideoConverter.h"
#include "platform/ui/AlertService.h"

#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class DVDBurn;
class DVDLibrary;
class DVDTitleSource;

// Receives the end of the burn-failure sheet.
class BurnDVDWorkflowAlertHelper {
public:
    void alertDidEnd(int64_t returnCode);
    bool alertReturn() const { return alertReturn_; }
    int64_t returnCode() const { return returnCode_; }

private:
    std::atomic<bool> alertReturn_{false};
    std::atomic<int64_t> returnCode_{0};
};

class BurnDVDWorkflow : public VCVideoConverterDelegate {
public:
    // The work folder of DVD jobs inside the application's temporary folder.
    static constexpr const char kWorkFolderName[] = "temp/dvd-temp-work";

    BurnDVDWorkflow() = default;
    ~BurnDVDWorkflow() override;
    BurnDVDWorkflow(const BurnDVDWorkflow &) = delete;
    BurnDVDWorkflow &operator=(const BurnDVDWorkflow &) = delete;

    // kv::appTempDir() + "/temp/dvd-temp-work"; empty without a private temporary folder.
    static QString defaultWorkFolder();
    // Removes the job folders that a job left behind in the work folder (a crash): folders
    // named as this class names them whose process no longer runs. Called at start-up.
    // Returns the number removed.
    static int removeStaleWorkFolders(const QString &work = defaultWorkFolder());

    // Why nothing can be written at the output path (its folder is missing or cannot take new
    // files), empty when it can. Checked at set-up; callers check it before rendering too.
    static QString outputFolderProblem(const QString &output);

    // Sets the job up: checks the name and the outputs, makes the job folder and the steps.
    // `name` is the DVD's name (volume id: cut to 32 bytes); `folder` and `iso` are output
    // paths or empty; `burner` is the disc burner or null. On a refused set-up isFailed() is
    // true and start() runs nothing.
    void burn(std::shared_ptr<DVDLibrary> dvd, const QString &name, const QString &work, const QString &folder,
              const QString &iso, std::shared_ptr<DVDBurn> burner);
    // Tells the delegate that the job has ended.
    void burnWorkflowFinished(BurnDVDWorkflow *sender);
    // Runs the steps on the calling thread; returns after the delegate has been told.
    void start();
    // Cancels every step, also a running burn. Any thread.
    void cancel();
    // 0 ... 1 over the whole job; 1 once it has ended.
    double progress() const;
    void finishingWork() {}

    // A prepared converter of a title's clips into the DVD format (one empty second for a
    // title without clips). Any file at the path is removed first.
    std::shared_ptr<VCVideoConverter> convert(const std::shared_ptr<DVDTitleSource> &title, const QString &path);
    std::shared_ptr<VCVideoConverter> convertMovies(const QList<std::shared_ptr<VCMovieSource>> &movies,
                                                    const QString &path);

    // Whether the job was refused or a step failed, and why.
    bool isFailed() const;
    QString errorString() const;
    // The job has run to its end (the delegate has been told).
    bool isFinished() const { return finished_; }
    // This job's own folder inside the work folder (empty before set-up).
    QString jobFolder() const;

    // Use a program in place of the tool ("dvdauthor", "spumux", "mkisofs") found beside the
    // executable or on the path. Before burn().
    void setToolPath(const QString &tool, const QString &absolutePath);
    // Existing outputs may be replaced without asking (the caller already asked). Before burn().
    bool replaceExistingOutputs() const { return replaceExistingOutputs_; }
    void setReplaceExistingOutputs(bool replace) { replaceExistingOutputs_ = replace; }

    // --- properties ------------------------------------------------------------------------
    bool burnSuccess() const { return burnSuccess_; }
    void setBurnSuccess(bool value) { burnSuccess_ = value; }
    bool isCanceled() const { return isCanceled_; }
    BurnDVDWorkflowDelegate *delegate() const;
    void setDelegate(BurnDVDWorkflowDelegate *delegate);
    double progressComplete() const;
    double totalProgress() const { return totalProgress_; }
    double zeroProgress() const { return zeroProgress_; }
    std::shared_ptr<BurnDVDWorkflowItem> work() const;
    QList<std::shared_ptr<BurnDVDWorkflowItem>> works() const { return works_; }
    std::shared_ptr<DVDLibrary> dvd() const { return dvd_; }

private:
    struct Output {
        QString path;
        bool isFolder = false;
        bool replace = false; // something is there and may be replaced
    };

    bool checkOutput(Output &output);
    bool makeJobFolder(const QString &work);
    void setError(const QString &error);
    void addStep(const std::shared_ptr<DVDWorkStep> &work, double weight);
    QString finishJob();
    QString moveOutput(const QString &source, const Output &output);
    void burnHelper(const QString &iso);
    bool confirmOverwriteIfNeeded();
    int runAlert(const kv::AlertRequest &alert);
    int runBurnFailedSheet(int64_t imageSize);
    // Sleeps up to `ms`, returning early once the job is cancelled.
    void pause(int ms) const;

    std::atomic<bool> burnSuccess_{false};
    std::atomic<bool> isCanceled_{false};
    mutable std::mutex delegateLock_;
    BurnDVDWorkflowDelegate *delegate_ = nullptr;
    // The running step and the weight of the steps before it change together.
    mutable std::mutex progressLock_;
    double progressComplete_ = 0;
    // The most progress() has reported: a step's own measure (the size of a folder a tool is
    // still writing) can shrink for a moment, the bar never does.
    mutable double progressShown_ = 0;
    int workIndex_ = -1;
    double totalProgress_ = 0;
    double zeroProgress_ = 0;
    QList<std::shared_ptr<BurnDVDWorkflowItem>> works_;
    std::shared_ptr<DVDLibrary> dvd_;

    std::shared_ptr<DVDBurn> burner_;
    QMap<QString, QString> toolPaths_;
    bool replaceExistingOutputs_ = false;
    Output folderOutput_;
    Output isoOutput_;
    QString jobFolder_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex errorLock_;
    QString error_;
};
