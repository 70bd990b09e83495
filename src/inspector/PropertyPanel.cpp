/*
 * Supplies the parts property panels are built from: a slider over real numbers, a text field that
 * knows when an edit begins and ends, and a frame with a header and a background holding the
 * controls. Code that sets a slider does not trigger its action, while a user's move or moveTo()
 * does. Fields report the start and end of an edit through callbacks, which wireSecondsField()
 * uses to check the text and bring the slider into line.
 */
#include "inspector/PropertyPanel.h"

#include "platform/ui/UiGeometry.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {
// QSlider counts in whole numbers, so the range is split into this many steps.
constexpr int kSliderSteps = 1000;
}

ValueSlider::ValueSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, kSliderSteps);
    QObject::connect(this, &QSlider::valueChanged, [this](int position) {
        // showValue() also lands here. Taking its rounded position would alter value_ and run the
        // action for a change made by code.
        if (showing_)
            return;
        // Position 500 in the range 1 to 20 gives 1 + 19 * 500 / 1000 = 10.5.
        value_ = min_ + (max_ - min_) * position / kSliderSteps;
        if (action_)
            action_();
    });
}

void ValueSlider::setMinValue(double min)
{
    min_ = min;
    value_ = std::max(value_, min_);
    showValue();
}

void ValueSlider::setMaxValue(double max)
{
    max_ = max;
    value_ = std::min(value_, max_);
    showValue();
}

void ValueSlider::setDoubleValue(double value)
{
    // The inner max keeps the bounds in order, as std::clamp requires, even while the maximum is
    // below the minimum. Infinity and NaN become the minimum.
    value_ = std::isfinite(value) ? std::clamp(value, min_, std::max(min_, max_)) : min_;
    showValue();
}

void ValueSlider::moveTo(double value)
{
    setDoubleValue(value);
    if (action_)
        action_();
}

void ValueSlider::showValue()
{
    showing_ = true;
    const double span = max_ - min_;
    // Only the handle is rounded: 5 in the range 1 to 20 sits at step 211, which would read back
    // as 5.009, but value_ stays 5. An empty range puts the handle at the start and avoids
    // dividing by zero.
    setValue(span > 0 ? int(std::lround((value_ - min_) / span * kSliderSteps)) : 0);
    showing_ = false;
}

PanelTextField::PanelTextField(QWidget *parent) : QLineEdit(parent)
{
    // Qt emits this on Return and again when focus leaves; finishEditing() ignores the second one
    // because editing_ is already clear.
    QObject::connect(this, &QLineEdit::editingFinished, [this] { finishEditing(); });
}

void PanelTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Focus can come back in the middle of an edit, for instance after a context menu. Beginning
    // again would replace the remembered text with a half-typed one.
    if (editing_)
        return;
    editing_ = true;
    if (didBegin_)
        didBegin_();
}

void PanelTextField::keyPressEvent(QKeyEvent *event)
{
    // Typing again after Return ended an edit begins the next one.
    if (!editing_) {
        // The edit begins before the key is handled, so didBegin_ still sees the text as it was.
        editing_ = true;
        if (didBegin_)
            didBegin_();
    }
    QLineEdit::keyPressEvent(event);
}

void PanelTextField::beginTyping(const QString &text)
{
    if (!editing_) {
        editing_ = true;
        if (didBegin_)
            didBegin_();
    }
    setText(text);
}

void PanelTextField::finishEditing()
{
    if (!editing_)
        return;
    // Cleared before the callback, so a nested call during didEnd_ returns at once.
    editing_ = false;
    if (didEnd_)
        didEnd_();
}

void PanelTextField::typeText(const QString &text)
{
    beginTyping(text);
    finishEditing();
}

// The header and background are created as children of view_, so view_ must be declared ahead of
// them in the class.
PropertyPanel::PropertyPanel(const QString &title, int expandedHeight)
    : view_(new QWidget), header_(new TopTitleView(view_)), background_(new NormalDisplayView(view_))
{
    view_->resize(kPanelWidth, expandedHeight);
    header_->setGeometry(0, 0, kPanelWidth, TopTitleView::kHeight);
    header_->updateTitle(title);
    header_->setIBackViewHight(expandedHeight);
    background_->setGeometry(0, TopTitleView::kHeight, kPanelWidth, expandedHeight - TopTitleView::kHeight);
    background_->setEnumContentType(0);
    background_->setClDisplayColor(kv::ui::grey(0.16));
    // The controls are children of the background, so hiding it hides them together when the panel
    // collapses.
    header_->observeExpansion([this](bool expanded) { background_->setVisible(expanded); });
}

// Forwards the picker's report to the panel.
class PropertyPanel::PickerReport : public SinglePreviewControllerDelegate {
public:
    explicit PickerReport(std::function<void(const QString &)> report) : report_(std::move(report)) {}
    void previewItemDidChangedToNewTitle(const QString &name) override { report_(name); }

private:
    std::function<void(const QString &)> report_;
};

SinglePreviewController *PropertyPanel::addPicker(int quartzType, const QRect &frame,
                                                  std::function<void(const QString &)> report)
{
    picker_ = new SinglePreviewController(background_);
    picker_->layoutIn(frame.size());
    picker_->move(frame.topLeft());
    pickerType_ = quartzType;
    // The picker gets a plain pointer while the panel owns the report. The destructor deletes the
    // view, and the picker with it, before the members go, so the report outlasts its user.
    pickerReport_ = std::make_unique<PickerReport>(std::move(report));
    picker_->setODelegate(pickerReport_.get());
    return picker_;
}

void PropertyPanel::setTemplateLibrary(std::shared_ptr<const RenderController> library)
{
    if (!picker_)
        return;
    picker_->setORenderController(std::move(library));
    // The setup runs again after either the library or the browser is replaced, so the two setters
    // may come in any order.
    picker_->setupWithQuartzType(pickerType_);
}

void PropertyPanel::setOQuartzPreviewController(QuartzPreviewController *browser)
{
    if (!picker_)
        return;
    picker_->setOQuartzPreviewController(browser);
    picker_->setupWithQuartzType(pickerType_);
}

PropertyPanel::~PropertyPanel()
{
    // The panel's controls call back into the panel: the view goes with it (QPointer: it may
    // already be gone with the host's widget tree).
    delete view_.data();
}

QLabel *PropertyPanel::addLabel(const QString &text, const QRect &frame)
{
    auto *label = new QLabel(text, background_);
    label->setGeometry(frame);
    label->setFont(kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kv::ui::grey(0.85));
    label->setPalette(palette);
    return label;
}

PanelTextField *PropertyPanel::addField(const QRect &frame)
{
    auto *field = new PanelTextField(background_);
    field->setGeometry(frame);
    field->setFont(kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 11));
    return field;
}

ValueSlider *PropertyPanel::addSlider(const QRect &frame, double min, double max)
{
    auto *slider = new ValueSlider(background_);
    slider->setGeometry(frame);
    slider->setMinValue(min);
    slider->setMaxValue(max);
    return slider;
}

void PropertyPanel::wireSecondsField(PanelTextField *field, ValueSlider *slider, std::function<void()> after)
{
    // One remembered text serves all the fields of the panel, because Qt takes focus from one
    // field, ending its edit, before giving it to the next.
    field->setDidBegin([this, field] { strTempStringValue_ = field->text(); });
    field->setDidEnd([this, field, slider, after = std::move(after)] {
        // The range is read as the edit ends, not when the field is wired, so a maximum set since
        // then counts.
        const TextFieldValueRange range = slider ? slider->range() : TextFieldValueRange{};
        field->setText(FieldRules::endInTextField(field->text(), 1, range, strTempStringValue_,
                                                  FieldRules::kSecondsSuffix));
        // Read back from the rewritten text so that both controls agree: "7.26" becomes "7.3S" and
        // the slider gets 7.3.
        if (slider)
            slider->setDoubleValue(secondsOf(field));
        strTempStringValue_.clear();
        if (after)
            after();
    });
}

void PropertyPanel::showSeconds(QLineEdit *field, double seconds)
{
    field->setText(FieldRules::stringFromValue(seconds, 1, FieldRules::kSecondsSuffix));
}

double PropertyPanel::secondsOf(const QLineEdit *field)
{
    return FieldRules::valueOfText(field->text(), FieldRules::kSecondsSuffix);
}
