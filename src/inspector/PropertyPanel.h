// The common frame of the property panels of the item editor host: a panel view with its
// collapsible header on top and a flat 0.16 grey content background under it (hidden while the
// header is collapsed), the controls the panels are built from, and the numeric field rules
// applied to a slider and its text field.
#pragma once

#include "inspector/NumericFieldRules.h"
#include "inspector/PanelViews.h"
#include "inspector/SinglePreviewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>

#include <functional>
#include <memory>

// A slider that holds a double exactly (QSlider only holds integers): the handle stands at the
// nearest of 1000 steps, the value is kept as set or as dragged.
class ValueSlider : public QSlider {
public:
    explicit ValueSlider(QWidget *parent = nullptr);

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double doubleValue() const { return value_; }
    void setMinValue(double min);
    void setMaxValue(double max);
    // Sets the value without running the action; the value is bounded to the range.
    void setDoubleValue(double value);
    // The action run after the user moved the handle.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Moves the handle as the user would (the action runs).
    void moveTo(double value);
    TextFieldValueRange range() const { return {true, min_, max_}; }

private:
    void showValue();
    double min_ = 0;
    double max_ = 1;
    double value_ = 0;
    bool showing_ = false;
    std::function<void()> action_;
};

// A text field that reports when editing begins (it takes the focus) and ends (Return, or
// the focus leaves).
class PanelTextField : public QLineEdit {
public:
    explicit PanelTextField(QWidget *parent = nullptr);
    void setDidBegin(std::function<void()> handler) { didBegin_ = std::move(handler); }
    void setDidEnd(std::function<void()> handler) { didEnd_ = std::move(handler); }
    // Begins and ends an edit that types `text`, as a user would.
    void typeText(const QString &text);
    // Begins an edit (as taking the focus does) and types without ending it.
    void beginTyping(const QString &text);
    // Ends an edit in progress, so that its rule runs now; nothing when none is.
    void finishEditing();
    bool isEditing() const { return editing_; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> didBegin_;
    std::function<void()> didEnd_;
    bool editing_ = false;
};

class PropertyPanel {
public:
    static constexpr int kPanelWidth = 280;

    PropertyPanel(const QString &title, int expandedHeight);
    virtual ~PropertyPanel();
    PropertyPanel(const PropertyPanel &) = delete;
    PropertyPanel &operator=(const PropertyPanel &) = delete;

    // The panel's view; the host re-parents it into its content view.
    QWidget *view() const { return view_; }
    TopTitleView *vTopTitleView() const { return header_; }
    NormalDisplayView *vBackgroundView() const { return background_; }

    // Commits the controls into the record and forgets it.
    virtual void endEditting() = 0;

    QString strTempStringValue() const { return strTempStringValue_; }

    // The embedded template picker of the motion, transition, slideshow and title template
    // panels (null for the others). The host hands it the template library, which sets it up
    // for the panel's template type.
    SinglePreviewController *vCtrlSinglePreviewController() const { return picker_; }
    void setTemplateLibrary(std::shared_ptr<const RenderController> library);
    void setOQuartzPreviewController(QuartzPreviewController *browser);

protected:
    // The content area (the background view); controls are placed in its Qt coordinates.
    QWidget *content() const { return background_; }
    QLabel *addLabel(const QString &text, const QRect &frame);
    PanelTextField *addField(const QRect &frame);
    ValueSlider *addSlider(const QRect &frame, double min, double max);

    // A field with a unit: the pre-edit text is kept when editing begins; when it ends the rule
    // with count 1 and "S" runs (bounded by the slider when there is one), the slider takes the
    // field's value and `after` runs.
    void wireSecondsField(PanelTextField *field, ValueSlider *slider, std::function<void()> after = {});
    // The picker of that template type in `frame`; a choice runs `report` with its name.
    SinglePreviewController *addPicker(int quartzType, const QRect &frame, std::function<void(const QString &)> report);

    static void showSeconds(QLineEdit *field, double seconds);
    static double secondsOf(const QLineEdit *field);

    QString strTempStringValue_;

private:
    class PickerReport;
    QPointer<QWidget> view_;
    SinglePreviewController *picker_ = nullptr;
    int pickerType_ = -1;
    std::unique_ptr<PickerReport> pickerReport_;
    TopTitleView *header_;
    NormalDisplayView *background_;
};
