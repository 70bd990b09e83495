// The custom output size sheet: two fields for the width and the height in pixels. Each field
// is checked when its editing ends: a whole number from 30 to 3000 that is a multiple of 4 (so
// 32 to 3000); a rejected value is answered with an alert and the field goes back to the text
// it had when the editing began. The sheet ends with 0 (Apply, nothing rejected) or -1001
// (Cancel).
#pragma once

#include "platform/ui/AlertService.h"
#include "platform/ui/ReentryGuard.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

class CustomExportSizeWndController
{
public:
    static constexpr int kApplyCode = 0;
    static constexpr int kCancelCode = -1001;
    static constexpr int kMinimum = 30;
    static constexpr int kMaximum = 3000;

    // The alert that rejects a field's text, or none when the text is accepted. Texts too long
    // for an integer count as too large, never as a parse failure.
    static std::optional<kv::AlertRequest> checkSizeText(const QString &text);

    using EndHandler = std::function<void(int returnCode)>;
    explicit CustomExportSizeWndController(QWidget *parentWindow = nullptr);
    ~CustomExportSizeWndController();
    // The window the sheet opens over and blocks (the main window, once it exists).
    void setParentWindow(QWidget *parentWindow);

    // Fills the fields with the size cut to whole pixels and clears the error flag.
    void initExportInterface(const QSizeF &size);
    // The two fields' integer values.
    QSizeF getExportSize() const;
    // Shows the sheet centred over its parent, blocking it; `didEnd` hears the return code once.
    void beginSheet(EndHandler didEnd);
    bool isSheetUp() const;

    void exportSizeSetApply();
    void exportSizeSetCancel();
    // A field's editing began (its first change since the last check) / ended.
    void controlTextDidBeginEditing(QLineEdit *field);
    void controlTextDidEndEditing(QLineEdit *field);

    QDialog *window();
    QLineEdit *edtWidth() { window(); return edtWidth_; }
    QLineEdit *edtHeight() { window(); return edtHeight_; }

private:
    void endSheet(int code);

    QPointer<QWidget> parentWindow_;
    QPointer<QDialog> window_;
    QPointer<QLineEdit> edtWidth_;
    QPointer<QLineEdit> edtHeight_;
    QString strTemp_;
    // The fields' texts as last accepted or filled in; an edit starts from these.
    QString committedWidth_;
    QString committedHeight_;
    QPointer<QLineEdit> editingField_;
    bool isInPutSizeError_ = false;
    EndHandler didEnd_;
    kv::ui::ReentryGuard checkGuard_;
};
