// The modal window in which the user sets up one export and starts it. The movie pane (iTunes,
// Movie, Facebook, YouTube) takes the output name and folder, a format that only changes the
// resolution advice, the frame rate and the bit rate; the DVD pane takes the DVD name, the
// output kind (a blank disc, a VIDEO_TS folder, a ".dvdmedia" package or an ISO image), the
// output folder, the burner with a live status line, the menu switch and template, the aspect
// and the TV standard. Export checks the name and the folder, closes the window and asks the
// delegate to start converting, which runs the whole export inside that call.
#pragma once

#include "shell/ExportWndRules.h"
#include "shell/SingleMenuView.h"

#include "dvdmake/DVDBurnNotification.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class DVDBurn;
class DVDLibraryResource;
class DVDMenu;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WndTitleBackView;

namespace kv {
class DiscDevice;
}

class ExportWndControllerDelegate {
public:
    virtual ~ExportWndControllerDelegate() = default;
    virtual void startConverting() {}
    virtual float getVideoLength() { return 0; }
};

class ExportWndController : public QDialog, public SingleMenuViewDelegate, public DVDBurnNotificationDelegate {
public:
    static constexpr int kWidth = 560;
    static constexpr int kMovieHeight = 468;
    static constexpr int kDVDMenuHeight = 560;
    static constexpr int kDVDHeight = 460;
    // Frame rates and bit rates offered (frames per second; kbit/s).
    static QStringList frameRateTitles();
    static QStringList bitRateTitles();

    // `library` (null: the shared template library) gives the menu templates.
    explicit ExportWndController(QWidget *parent = nullptr, std::shared_ptr<DVDLibraryResource> library = nullptr);
    ~ExportWndController() override;

    ExportWndControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(ExportWndControllerDelegate *delegate) { delegate_ = delegate; }

    // --- called by the export controller ----------------------------------------------------
    void shareVideoFormat(int code);
    int shareType_() const { return shareType_value_; }
    float frameRate_() const;
    float bitRate_() const;
    QString getVideoPath();
    bool exportDVDHaveMenu_() const;
    std::shared_ptr<DVDMenu> chooseDVDMenu_() const { return chooseDVDMenu_value_.lock(); }
    int dvdZoomType_() const;
    int tvStandardType_() const;
    int saveDVDType_() const;
    QString saveDVDPath_() const;
    QString dvdName_() const;
    std::shared_ptr<DVDBurn> dVDBurn_() const { return dVDBurn_value_; }
    int64_t totalUsedSpace_() const { return totalUsedSpace_value_; }
    bool canBurn() const { return canBurn_value_; }
    void setExportVideoPath(const QString &path);
    QString exportVideoPath() const;

    // --- actions of the controls -----------------------------------------------------------
    void share();
    void cancel();
    void chooseVideoFormat();
    void changePath();
    void openPath();
    void burnTypeChanged();
    void dvdDeviceChanged();
    void changeDVDOuputDir();
    void openDVDOutputDir();
    void chooseHaveDVDMenu();
    void dvdMenuModeChanged();

    // --- calls of the tiles and the device notifier ----------------------------------------
    void chooseMenuItem(const std::shared_ptr<DVDMenu> &menu) override;
    // A notice means the disc may have changed: the chosen drive's status is looked at afresh.
    void deviceStatusDidChanged() override { updateDVDBurnStatusAfresh(); }
    void devicesDidChanged() override { updateDVDBurnStatusAfresh(); }

    void startConverting();
    float getVideoLength();

    void initDVDDeviceName();
    void selectDVDDeviceWithIndex(unsigned index);
    void loadMenuView();
    void updateDVDBurnStatus();
    void updateDVDBurnStatusAfresh();
    void setStatusString(const QString &status);
    void setCanBurn(bool canBurn);
    void flushResolution();
    void flushDVDMenuShow();

    // --- the controls, for the export controller's tests and the screenshots ---------------
    struct Controls {
        QLineEdit *edtVideoName_ = nullptr;
        QLabel *lblSavePath_ = nullptr;
        QComboBox *popVideoFormat_ = nullptr;
        QComboBox *popFrameRate_ = nullptr;
        QComboBox *popBitRate_ = nullptr;
        QLabel *lblResolution_ = nullptr;
        QLabel *imgExportType_ = nullptr;
        QLabel *lblExportType_ = nullptr;
        QLabel *lblExportInfo_ = nullptr;
        QLineEdit *edtDVDName_ = nullptr;
        QComboBox *popBurnType_ = nullptr;
        QComboBox *popDeviceName_ = nullptr;
        QLabel *lblBurnStart_ = nullptr;
        QLabel *lblSaveDVDPath_ = nullptr;
        QCheckBox *btnAddMenu_ = nullptr;
        QButtonGroup *matZoomSize_ = nullptr;
        QButtonGroup *matTVStandard_ = nullptr;
        QPushButton *btnShare_ = nullptr;
        QWidget *exportVideoView_ = nullptr;
        QWidget *exportDVDView_ = nullptr;
        QWidget *burnDVDView_ = nullptr;
        QWidget *burnISOView_ = nullptr;
        QWidget *dvdChooseBackView_ = nullptr;
        QWidget *menuShowBackView_ = nullptr;
        QWidget *menuBackView_ = nullptr;
        WndTitleBackView *itemTitleBack_ = nullptr;
    };
    const Controls &controls() const { return ui_; }
    QList<SingleMenuView *> tiles() const;

    // The disc the status line describes (default: the burner's drive) and the drives offered
    // (default: DVDBurn::devices()); tests give their own.
    void setDiscStateSource(std::function<ExportWndRules::DiscState()> source) { discStateSource_ = std::move(source); }
    void setDeviceSource(std::function<QList<std::shared_ptr<kv::DiscDevice>>()> source)
    {
        deviceSource_ = std::move(source);
    }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void awakeFromNib();
    void setWindowHeight(int height, bool keepTop);
    ExportWndRules::DiscState discState() const;

    Controls ui_;
    ExportWndControllerDelegate *delegate_ = nullptr;
    int shareType_value_ = 0;
    std::shared_ptr<DVDBurn> dVDBurn_value_;
    std::shared_ptr<DVDLibraryResource> dvdLibSource_;
    std::unique_ptr<DVDBurnNotification> notification_;
    QList<std::shared_ptr<kv::DiscDevice>> devices_;
    std::weak_ptr<DVDMenu> chooseDVDMenu_value_;
    bool canBurn_value_ = true;
    int64_t totalUsedSpace_value_ = 0;
    mutable std::mutex pathLock_;
    QString exportVideoPath_;
    std::function<ExportWndRules::DiscState()> discStateSource_;
    std::function<QList<std::shared_ptr<kv::DiscDevice>>()> deviceSource_;
};
