// The media source panel: four tabs over one content area (the media browser, the voice-over
// recordings, the video recordings and the project list), and the project store of the open
// project. Recordings handed over by the main window are filed into the recordings folders of
// the data folder (hard link, else copy) and shown.
#pragma once

#include "shell/MediaBrowserViewController.h"
#include "shell/ProjectInfoSetViewController.h"
#include "shell/ProjectStore.h"
#include "shell/RecordMediaViewController.h"
#include "shell/WindowBackViews.h"

#include <QPushButton>

#include <QPointer>
#include <QWidget>

#include <array>


class UniversalMediaViewController : public QWidget
{
public:
    enum Type { Media = 0, Audio = 1, Video = 2, Projects = 3 };
    static constexpr int kTabBarHeight = 34;

    // `mediaRoots` and `excluded` go to the media browser (empty: the XDG folders).
    explicit UniversalMediaViewController(QWidget *parent = nullptr, std::array<QString, 3> mediaRoots = {},
                                          const QString &excluded = {});
    ~UniversalMediaViewController() override;

    ProjectStore &projectStore() { return store_; }
    void setODelegate(UniversalMediaViewControllerDelegate *delegate) { store_.setDelegate(delegate); }

    void updateRecordAudioDirectory(const QString &path);
    void updateRecordVideoDirecotry(const QString &path);
    void updateProjectInfoDirecotry(const QString &path) { store_.updateProjectInfoDirecotry(path); }
    // Files a finished recording in its recordings folder and lists the folder again; false
    // (logged) when it can be neither linked nor copied.
    bool loadReocrdAudio(const QString &path);
    bool loadReocrdVideo(const QString &path);

    // Shows the tab of that type; other values do nothing. Choosing the shown tab does nothing.
    void switchToMediaBrowserType(int type);
    int enumMediaBrowserType() const { return enumMediaBrowserType_; }
    ProjectInfoSetViewController *projectList() const { return vCtrlProjectInfoBrowserController; }

    void startDisplaying() { show(); }
    void endDisplaying() { hide(); }

    MediaBrowserViewController *mediaBrowser() const { return vCtrlMediaBrowserController; }
    RecordMediaViewController *recordAudioBrowser() const { return vCtrlRecordAudioBrowserController; }
    RecordMediaViewController *recordVideoBrowser() const { return vCtrlRecordVideoBrowserController; }
    QWidget *backViewOfMediaBrowserType(int type) const;
    bool isTabChosen(int type) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fileRecording(const QString &path, const QString &folder, RecordMediaViewController *browser, const char *what);
    void layoutContent();

    ProjectStore store_;
    std::array<QPointer<TopItemBackView>, 4> tabBacks_;
    std::array<QPointer<QPushButton>, 4> tabButtons_;
    QPointer<QWidget> vBackView_;
    QPointer<MediaBrowserViewController> vCtrlMediaBrowserController;
    QPointer<RecordMediaViewController> vCtrlRecordAudioBrowserController;
    QPointer<RecordMediaViewController> vCtrlRecordVideoBrowserController;
    QPointer<ProjectInfoSetViewController> vCtrlProjectInfoBrowserController;
    QString strRecordAudioDirectory, strRecordVideoDirectory;
    int enumMediaBrowserType_ = Projects;
};
