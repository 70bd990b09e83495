// The preferences window: the one user preference, "AutoCropPhotoKey" (photos inside
// slideshows cropped to the slideshow's proportion, or kept in their own), as two radio rows,
// and the data folder with a button that shows it in the file manager. A change takes effect
// when the window closes: g_AutoCrop and the stored preference are updated and the delegate is
// told, so the main window re-derives the timeline. Main thread only.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class WndTitleBackView;

class PreferenceWndControllerDelegate
{
public:
    virtual ~PreferenceWndControllerDelegate() = default;
    // Photos now keep their own proportion (true) or are cropped (false).
    virtual void reflushPhotoKeepSourceRate(bool keepSourceRate) { (void)keepSourceRate; }
};

class PreferenceWndController : public QDialog
{
public:
    explicit PreferenceWndController(const QString &dataFolder, QWidget *parent = nullptr);

    static QVariant preferenceValueForKey(const QString &key, const QVariant &defaultValue);
    static void setPreferenceValue(const QVariant &value, const QString &key);

    void setDelegate(PreferenceWndControllerDelegate *delegate) { delegate_ = delegate; }

    // Selects the row of the current g_AutoCrop (before each showing).
    void initAutoCropMode();
    // Applies a change of the rows (the close of the window); always allows the close.
    bool windowShouldClose();
    // Shows the data folder in the file manager.
    void showSavePath();

    // Row 0 keeps the photo's own proportion, row 1 crops; -1 when none is selected.
    int selectedRow() const;
    void selectRow(int row);
    QString shownPath() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WndTitleBackView *title_;
    QRadioButton *rows_[2];
    QLabel *lblShowPath_;
    QPushButton *btnOpenSavePath_;
    bool isKeepSourceRate_;
    PreferenceWndControllerDelegate *delegate_ = nullptr;
};
