// The photo-sharing window: the user picks a service (Facebook, mail, Twitter), loads a photo
// through an open panel or by dropping a file on the preview, types a text and presses Send,
// which hands text, photo and service code to the KorvaneWebShare library loaded at run time.
// Send is enabled only while a photo is loaded: a file that gives no picture disables it.
#pragma once

#include "shell/QuorvinSharingService.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WebSendCtr;
class WndTitleBackView;

// The preview and drop target.
class WebShowImage : public QWidget {
public:
    explicit WebShowImage(QWidget *parent = nullptr);

    QImage imageShow() const { return imageShow_; }
    void setImageShow(const QImage &image);
    bool isDragIn() const { return isDragIn_; }
    WebSendCtr *delegate() const { return delegate_; }
    void setDelegate(WebSendCtr *delegate) { delegate_ = delegate; }

    bool loadImageLocalPath(const QString &path);
    // The drop of these local paths: the first that gives a picture is loaded.
    void dropPaths(const QStringList &paths);
    void setDragIn(bool in);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QImage imageShow_;
    bool isDragIn_ = false;
    QPointer<WebSendCtr> delegate_;
};

// The window's background; a click on it ends the editing of the text field.
class WebSendBackView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class WebSendCtr : public QWidget {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 470;
    using ServiceFactory = std::function<std::unique_ptr<QuorvinSharingService>()>;

    explicit WebSendCtr(QWidget *parent = nullptr);

    void chooseWebMode();
    void loadImageFromPath();
    bool loadImageLocalPath(const QString &path);
    // The picture at the path (pixel size, size limited), or a null image.
    static QImage creatImage(const QString &path);
    void sendPhoto();

    QImage imageSend() const { return imageSend_; }
    void setImageSend(const QImage &image) { imageSend_ = image; }
    QWidget *wndGuide() const { return wndGuide_; }
    void setWndGuide(QWidget *window) { wndGuide_ = window; }

    // The service code the pop-up item sends (item 0 Facebook 0, 1 mail 2, 2 Twitter 1).
    static int32_t serviceCodeForItem(int item);
    // Makes the service of each Send (default: the KorvaneWebShare library); tests give their own.
    void setServiceFactory(ServiceFactory factory) { serviceFactory_ = std::move(factory); }
    // What the close button runs (default: the application quits).
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    // The library's service, or null when the library or its entry point is missing.
    static std::unique_ptr<QuorvinSharingService> loadLibraryService();

    struct Controls {
        QComboBox *popWebMode_ = nullptr;
        QLabel *imageLogo_ = nullptr;
        QLabel *lblTip_ = nullptr;
        QLineEdit *edtDescription_ = nullptr;
        QLabel *lblImagePath_ = nullptr;
        QPushButton *btnSend_ = nullptr;
        WebShowImage *webShowImage_ = nullptr;
    };
    const Controls &controls() const { return ui_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();

    Controls ui_;
    QImage imageSend_;
    QPointer<QWidget> wndGuide_;
    ServiceFactory serviceFactory_;
    std::function<void()> quitHandler_;
};
