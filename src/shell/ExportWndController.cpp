/*
 * Runs the export dialog, where a movie pane and a DVD pane share one area and shareVideoFormat()
 * decides which is seen. The destination code it stores steers the later checks, texts and paths.
 * For a disc, the chosen burner and the space needed go through updateDVDBurnStatus(), which sets
 * the status line, the burn flag and the Export button together. share() checks the input, closes
 * the window and then asks the delegate to start. The option getters read straight from the
 * widgets, which keep their values while hidden.
 */
#include "shell/ExportWndController.h"

#include "platform/ui/Accessibility.h"
#include "shell/AppStartup.h"
#include "shell/HudCells.h"
#include "shell/WindowBackViews.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "export/DVDExporter.h"
#include "platform/disc/DiscDevice.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/FileRevealService.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/model/ProjectGlobals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QtDebug>

using kv::ui::flipRect;
using kv::ui::grey;
namespace rules = ExportWndRules;

namespace {

constexpr int kTitleHeight = 25;   // the title strip
constexpr int kBottomHeight = 50;  // the bar with Export and Cancel
constexpr int kBlockHeight = 253;  // the DVD options block
// The step is a tile's width plus a gap of 5.
constexpr int kTileWidth = 120, kTileHeight = 90, kTileStep = 125;

// A view that draws one image resource stretched over its bounds.
class ImageBackView : public QWidget {
public:
    // The image is looked up once, at construction; a null result makes paintEvent fill the view
    // with grey instead.
    ImageBackView(const QString &image, QWidget *parent) : QWidget(parent), image_(kv::ui::NamedImage::image(image)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!image_.isNull())
            painter.drawImage(rect(), image_);
        else
            painter.fillRect(rect(), grey(0.18));
    }

private:
    QImage image_;
};

// Places a widget at a y-up frame of its parent.
void place(QWidget *widget, const QRectF &yUp)
{
    // The parent's height is read at this moment, so a parent must have its size before its
    // children are placed, and they do not follow a later resize. In a view 70 high, a label at y
    // 40 with height 24 gets the top 70 - 64 = 6.
    const qreal h = widget->parentWidget() ? widget->parentWidget()->height() : 0;
    widget->setGeometry(flipRect(yUp, h).toRect());
}

QLabel *label(const QString &text, QWidget *parent, const QRectF &yUp, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, grey(0.85));
    l->setPalette(palette);
    if (bold)
        l->setFont(kv::ui::fontOfSize(QFont().family(), 15, true));
    else
        l->setFont(kv::ui::fontOfSize(QFont().family(), 12));
    place(l, yUp);
    return l;
}

// Fields and pop-ups carry the name of the label beside them for screen readers.
QLineEdit *field(QWidget *parent, const QRectF &yUp, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    edit->setFont(kv::ui::fontOfSize(QFont().family(), 12));
    place(edit, yUp);
    return edit;
}

// Lists known only at run time, such as formats and burners, start empty and are filled later.
HudPopUpButton *popUp(QWidget *parent, const QRectF &yUp, const QString &name, const QStringList &items = {})
{
    auto *pop = new HudPopUpButton(parent);
    kv::ui::setControlName(pop, name);
    pop->addItems(items);
    place(pop, yUp);
    return pop;
}

HudButton *button(const QString &title, QWidget *parent, const QRectF &yUp)
{
    auto *b = new HudButton(title, parent);
    place(b, yUp);
    return b;
}

// Two radio buttons whose ids are the columns 0 and 1.
QButtonGroup *matrix(QWidget *parent, const QRectF &yUp, const QString &first, const QString &second)
{
    // A QButtonGroup is exclusive by default, so checking one radio button unchecks the other. The
    // group itself draws nothing; the buttons are children of the parent widget.
    auto *group = new QButtonGroup(parent);
    const QStringList titles{first, second};
    for (int column = 0; column < 2; ++column) {
        auto *radio = new QRadioButton(titles.at(column), parent);
        QPalette palette = radio->palette();
        palette.setColor(QPalette::WindowText, grey(0.85));
        radio->setPalette(palette);
        // Each column takes half of the frame: for x 130 and width 200 the buttons start at 130
        // and 230, both 100 wide.
        place(radio, QRectF(yUp.x() + column * yUp.width() / 2, yUp.y(), yUp.width() / 2, yUp.height()));
        group->addButton(radio, column);
    }
    // Without a checked button checkedId() would be -1 until the first click.
    group->button(0)->setChecked(true);
    return group;
}

QWidget *pane(QWidget *parent)
{
    auto *view = new QWidget(parent);
    return view;
}

} // namespace

// frameRate_() turns the chosen title back into a number, so the titles must stay plain digits;
// the unit is a label of its own.
QStringList ExportWndController::frameRateTitles()
{
    return {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("60")};
}

// Plain digits for the same reason, read back by bitRate_(). The buildWindow() default is an index
// into this list, so a new entry in front shifts it.
QStringList ExportWndController::bitRateTitles()
{
    return {QStringLiteral("2000"),  QStringLiteral("4000"),  QStringLiteral("6000"),  QStringLiteral("8000"),
            QStringLiteral("10000"), QStringLiteral("12000"), QStringLiteral("16000"), QStringLiteral("20000")};
}

ExportWndController::ExportWndController(QWidget *parent, std::shared_ptr<DVDLibraryResource> library)
    : QDialog(parent), dvdLibSource_(std::move(library))
{
    // The widgets must exist before awakeFromNib(), which writes to them and reads the checked
    // aspect.
    buildWindow();
    awakeFromNib();
}

ExportWndController::~ExportWndController()
{
    // The notification is detached first, so that no notice can reach a window that is being taken
    // down.
    if (notification_)
        notification_->setDelegate(nullptr);
    // The tiles stop observing before this window's fields go.
    qDeleteAll(tiles());
}

// The window: the title strip at the top, the two panes in the middle, the bar with Export and
// Cancel at the bottom. Frames are y up; panes keep to the top when the window's height changes.
void ExportWndController::buildWindow()
{
    setWindowTitle(QStringLiteral("Export"));
    setModal(true);
    resize(kWidth, kMovieHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.2));
    palette.setColor(QPalette::WindowText, grey(0.85));
    palette.setColor(QPalette::Base, grey(0.12));
    palette.setColor(QPalette::Text, grey(0.9));
    palette.setColor(QPalette::Button, grey(0.25));
    palette.setColor(QPalette::ButtonText, grey(0.9));
    setPalette(palette);

    auto *middle = new ImageBackView(QStringLiteral("ExportMiddle.png"), this);
    // setWindowHeight() finds this view, "bottomView" and "dvdBottom" again by these names, so a
    // name has to be changed in both places.
    middle->setObjectName(QStringLiteral("backView_"));
    auto *bottom = new ImageBackView(QStringLiteral("ExportBottom.png"), this);
    bottom->setObjectName(QStringLiteral("bottomView"));
    bottom->setGeometry(0, kMovieHeight - kBottomHeight, kWidth, kBottomHeight);
    ui_.btnShare_ = button(QStringLiteral("Export"), bottom, QRectF(kWidth - 110, 12, 90, 26));
    auto *cancelButton = button(QStringLiteral("Cancel"), bottom, QRectF(kWidth - 210, 12, 90, 26));
    // The default button of a dialog also answers the Enter key, so Enter runs share() with its
    // checks.
    ui_.btnShare_->setDefault(true);
    connect(ui_.btnShare_, &QPushButton::clicked, this, [this] { share(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    ui_.itemTitleBack_ = new WndTitleBackView(this);
    ui_.itemTitleBack_->setGeometry(0, 0, kWidth, kTitleHeight);

    // The two fixed strips take 75 from the window's height, and the panes get the rest.
    const int paneHeight = kMovieHeight - kTitleHeight - kBottomHeight; // 393
    middle->setGeometry(0, kTitleHeight, kWidth, paneHeight);

    // --- the movie pane ----------------------------------------------------------------------
    QWidget *movie = ui_.exportVideoView_ = pane(middle);
    // Both panes fill the same area of the middle view; visibility alone decides which one is
    // seen.
    movie->setGeometry(0, 0, kWidth, paneHeight);
    ui_.imgExportType_ = new QLabel(movie);
    place(ui_.imgExportType_, QRectF(24, 305, 64, 64));
    ui_.imgExportType_->setScaledContents(true);
    // This text and the one below stay empty until shareVideoFormat() fills them for the chosen
    // destination.
    ui_.lblExportType_ = label({}, movie, QRectF(104, 340, 420, 26), true);
    ui_.lblExportInfo_ = label({}, movie, QRectF(104, 300, 430, 40));
    ui_.lblExportInfo_->setWordWrap(true);
    label(QStringLiteral("Name:"), movie, QRectF(24, 250, 100, 24));
    ui_.edtVideoName_ = field(movie, QRectF(130, 250, 390, 24), QStringLiteral("Name"));
    label(QStringLiteral("Save to:"), movie, QRectF(24, 215, 100, 24));
    ui_.lblSavePath_ = label({}, movie, QRectF(130, 215, 250, 24));
    connect(button(QStringLiteral("Choose..."), movie, QRectF(385, 214, 80, 26)), &QPushButton::clicked, this,
            [this] { changePath(); });
    connect(button(QStringLiteral("Show"), movie, QRectF(470, 214, 50, 26)), &QPushButton::clicked, this,
            [this] { openPath(); });
    label(QStringLiteral("Format:"), movie, QRectF(24, 175, 100, 24));
    ui_.popVideoFormat_ = popUp(movie, QRectF(130, 175, 260, 24), QStringLiteral("Format"));
    // activated comes from a user's choice and not from clear() or setCurrentIndex(), so code that
    // refills the list has to call flushResolution() itself.
    connect(ui_.popVideoFormat_, &QComboBox::activated, this, [this] { chooseVideoFormat(); });
    label(QStringLiteral("Frame rate:"), movie, QRectF(24, 135, 100, 24));
    ui_.popFrameRate_ = popUp(movie, QRectF(130, 135, 100, 24), QStringLiteral("Frame rate"), frameRateTitles());
    ui_.popFrameRate_->setCurrentIndex(2); // 30
    label(QStringLiteral("fps"), movie, QRectF(236, 135, 40, 24));
    label(QStringLiteral("Bit rate:"), movie, QRectF(24, 95, 100, 24));
    ui_.popBitRate_ = popUp(movie, QRectF(130, 95, 100, 24), QStringLiteral("Bit rate"), bitRateTitles());
    ui_.popBitRate_->setCurrentIndex(3); // 8000
    label(QStringLiteral("kbit/s"), movie, QRectF(236, 95, 60, 24));
    label(QStringLiteral("Size:"), movie, QRectF(24, 45, 100, 24));
    ui_.lblResolution_ = label({}, movie, QRectF(130, 30, 400, 40));
    ui_.lblResolution_->setWordWrap(true);

    // --- the DVD pane ------------------------------------------------------------------------
    QWidget *dvd = ui_.exportDVDView_ = pane(middle);
    dvd->setGeometry(0, 0, kWidth, paneHeight);
    // Below the menu area: aspect and TV standard, kept at the pane's bottom.
    QWidget *dvdBottom = pane(dvd);
    dvdBottom->setObjectName(QStringLiteral("dvdBottom"));
    // Sized before its labels and radio buttons are added, as place() measures from this height.
    // setWindowHeight() later puts the whole view at the bottom of the pane.
    dvdBottom->resize(kWidth, 120);
    label(QStringLiteral("Aspect:"), dvdBottom, QRectF(24, 80, 100, 24));
    ui_.matZoomSize_ = matrix(dvdBottom, QRectF(130, 80, 200, 24), QStringLiteral("4:3"), QStringLiteral("16:9"));
    // idClicked reports user clicks and not setChecked(), so checking 16:9 in awakeFromNib() does
    // not rebuild the tiles.
    connect(ui_.matZoomSize_, &QButtonGroup::idClicked, this, [this] { dvdMenuModeChanged(); });
    label(QStringLiteral("TV standard:"), dvdBottom, QRectF(24, 45, 100, 24));
    ui_.matTVStandard_ = matrix(dvdBottom, QRectF(130, 45, 200, 24), QStringLiteral("NTSC"), QStringLiteral("PAL"));
    // The menu area: a strip of template tiles.
    auto *menuArea = new QScrollArea(dvd);
    ui_.menuShowBackView_ = menuArea;
    menuArea->setFrameShape(QFrame::NoFrame);
    menuArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the width that loadMenuView() gives it; once wider than the visible area it
    // scrolls sideways.
    menuArea->setWidgetResizable(false);
    menuArea->viewport()->setAutoFillBackground(true);
    QPalette stripPalette = menuArea->palette();
    stripPalette.setColor(QPalette::Window, grey(0.14));
    menuArea->viewport()->setPalette(stripPalette);
    // Made without a parent, because setWidget() below hands it to the scroll area, which then
    // owns it.
    ui_.menuBackView_ = new QWidget;
    ui_.menuBackView_->resize(kWidth, kTileHeight);
    menuArea->setWidget(ui_.menuBackView_);
    // The options block, moved with the menu area.
    QWidget *block = ui_.dvdChooseBackView_ = pane(dvd);
    block->resize(kWidth, kBlockHeight);
    label(QStringLiteral("DVD name:"), block, QRectF(24, 210, 100, 24));
    ui_.edtDVDName_ = field(block, QRectF(130, 210, 390, 24), QStringLiteral("DVD name"));
    label(QStringLiteral("Output:"), block, QRectF(24, 172, 100, 24));
    // The order of these items carries meaning: index 0 burns a disc and the others write to a
    // folder. saveDVDType_() returns the index, and share(), burnTypeChanged() and
    // rules::dvdOutputPath() work from it.
    ui_.popBurnType_ = popUp(block, QRectF(130, 172, 260, 24), QStringLiteral("Output"),
                             {QStringLiteral("Burn to disc"), QStringLiteral("VIDEO_TS folder"),
                              QStringLiteral("DVD package (.dvdmedia)"), QStringLiteral("ISO image")});
    connect(ui_.popBurnType_, &QComboBox::activated, this, [this] { burnTypeChanged(); });
    // One slot 70 high holds two views on top of each other: the burner with its status line, and
    // the output folder. burnTypeChanged() shows one and hides the other.
    auto *burnBack = pane(block);
    burnBack->resize(kWidth, 70);
    place(burnBack, QRectF(0, 92, kWidth, 70));
    ui_.burnDVDView_ = pane(burnBack);
    ui_.burnDVDView_->setGeometry(0, 0, kWidth, 70);
    label(QStringLiteral("Burner:"), ui_.burnDVDView_, QRectF(24, 40, 100, 24));
    ui_.popDeviceName_ = popUp(ui_.burnDVDView_, QRectF(130, 40, 390, 24), QStringLiteral("Burner"));
    connect(ui_.popDeviceName_, &QComboBox::activated, this, [this] { dvdDeviceChanged(); });
    ui_.lblBurnStart_ = label({}, ui_.burnDVDView_, QRectF(130, 8, 390, 24));
    ui_.burnISOView_ = pane(burnBack);
    ui_.burnISOView_->setGeometry(0, 0, kWidth, 70);
    label(QStringLiteral("Save to:"), ui_.burnISOView_, QRectF(24, 40, 100, 24));
    ui_.lblSaveDVDPath_ = label({}, ui_.burnISOView_, QRectF(130, 40, 250, 24));
    connect(button(QStringLiteral("Choose..."), ui_.burnISOView_, QRectF(385, 39, 80, 26)), &QPushButton::clicked,
            this, [this] { changeDVDOuputDir(); });
    connect(button(QStringLiteral("Show"), ui_.burnISOView_, QRectF(470, 39, 50, 26)), &QPushButton::clicked, this,
            [this] { openDVDOutputDir(); });
    ui_.btnAddMenu_ = new QCheckBox(QStringLiteral("DVD with a menu"), block);
    ui_.btnAddMenu_->setPalette(palette);
    place(ui_.btnAddMenu_, QRectF(24, 40, 300, 24));
    ui_.btnAddMenu_->setChecked(true);
    connect(ui_.btnAddMenu_, &QCheckBox::clicked, this, [this] { chooseHaveDVDMenu(); });
}

// Set-up once the window exists: folders, panes, burner, devices, tiles and the title strip.
void ExportWndController::awakeFromNib()
{
    // Movies and DVDs start in the same folder but keep separate labels, so changing one leaves
    // the other alone.
    const QString dataFolder = AppStartup::paths().dataFolder;
    ui_.lblSavePath_->setText(dataFolder);
    ui_.lblSaveDVDPath_->setText(dataFolder);
    ui_.exportVideoView_->hide();
    ui_.exportDVDView_->hide();
    // Has to exist before initDVDDeviceName() below, which hands it the first burner found.
    dVDBurn_value_ = std::make_shared<DVDBurn>();
    // A library passed to the constructor takes precedence; the shared one is fetched just when
    // none was given.
    if (!dvdLibSource_)
        dvdLibSource_ = DVDLibraryResource::share();
    notification_ = std::make_unique<DVDBurnNotification>();
    notification_->setDelegate(this);
    initDVDDeviceName();
    ui_.burnISOView_->hide();
    // Set before loadMenuView(), which lists only templates of the checked aspect.
    ui_.matZoomSize_->button(1)->setChecked(true); // 16:9
    loadMenuView();
    if (const QList<SingleMenuView *> strip = tiles(); !strip.isEmpty())
        strip.first()->chooseTheItem();
    // The title strip goes to the bottom of the stacking order, beneath the sibling views made
    // earlier.
    ui_.itemTitleBack_->lower();
}

// Looks at direct children only, so widgets inside a tile are not taken for tiles. The list is a
// copy, which lets callers delete the tiles while walking it.
QList<SingleMenuView *> ExportWndController::tiles() const
{
    return ui_.menuBackView_->findChildren<SingleMenuView *>(QString(), Qt::FindDirectChildrenOnly);
}

// --- destinations ---------------------------------------------------------------------------

void ExportWndController::shareVideoFormat(int code)
{
    // An earlier DVD visit may have left the button disabled. In the DVD case
    // updateDVDBurnStatus() may turn it off again further down.
    ui_.btnShare_->setEnabled(true);
    ui_.popVideoFormat_->clear();
    const rules::Destination destination = rules::destination(code);
    if (code == rules::DVD) {
        // Refilling the list selects burner 0, so the earlier position is put back if the new list
        // is long enough. It is the position that is remembered and not the device; an empty list
        // gives -1 and is skipped.
        const int remembered = ui_.popDeviceName_->currentIndex();
        initDVDDeviceName();
        if (remembered >= 0 && remembered < ui_.popDeviceName_->count())
            selectDVDDeviceWithIndex(unsigned(remembered));
        ui_.itemTitleBack_->setWndTitle(destination.title);
        // Computed before the status is refreshed, because updateDVDBurnStatus() weighs this
        // figure against the disc's free space.
        totalUsedSpace_value_ = rules::totalUsedSpace(getVideoLength());
        qInfo("video space   = %lld", static_cast<long long>(totalUsedSpace_value_));
        updateDVDBurnStatus();
    } else if (code >= 1 && code <= 4) {
        ui_.itemTitleBack_->setWndTitle(destination.title);
        ui_.imgExportType_->setPixmap(QPixmap::fromImage(kv::ui::NamedImage::image(destination.icon)));
        ui_.lblExportType_->setText(destination.caption);
        ui_.lblExportInfo_->setText(destination.explanation);
        ui_.popVideoFormat_->addItems(destination.formats);
        ui_.popVideoFormat_->setCurrentIndex(0);
    }
    ui_.itemTitleBack_->update();
    // Stored before flushResolution(), which reads it. A code that is neither DVD nor 1 to 4 is
    // stored as well and shows the movie pane with an empty format list.
    shareType_value_ = code;
    ui_.exportVideoView_->setVisible(code != rules::DVD);
    ui_.exportDVDView_->setVisible(code == rules::DVD);
    flushResolution();
    // The movie layout has one height and grows or shrinks around its centre; the DVD layout has
    // two, picked by the menu box, and keeps its top edge.
    if (code != rules::DVD)
        setWindowHeight(kMovieHeight, false);
    else
        flushDVDMenuShow();
    ui_.btnShare_->setFocus();
}

void ExportWndController::flushResolution()
{
    // The DVD pane has no resolution line.
    if (shareType_value_ == rules::DVD)
        return;
    // The text depends on the destination, the chosen format and the current global export size,
    // so it is built afresh here rather than kept.
    ui_.lblResolution_->setText(
        rules::resolutionText(shareType_value_, ui_.popVideoFormat_->currentIndex(), g_exportSize.get()));
}

void ExportWndController::flushDVDMenuShow()
{
    const bool menu = ui_.btnAddMenu_->isChecked();
    ui_.menuShowBackView_->setVisible(menu);
    // Comes before the two placements below, since they measure from the bottom of a pane whose
    // height this call changes.
    setWindowHeight(menu ? kDVDMenuHeight : kDVDHeight, true);
    // Y up in the pane: the options block at 232 or 132, the menu strip below it.
    place(ui_.dvdChooseBackView_, QRectF(0, menu ? 232 : 132, kWidth, kBlockHeight));
    // From the bottom up: aspect and TV standard take 0 to 120, the strip 122 to 230, and the
    // options start at 232. Without a menu the options move down by 100 to 132, into the room of
    // the hidden strip.
    place(ui_.menuShowBackView_, QRectF(0, 122, kWidth, 108));
}

// The window gets the height; its top edge stays, or its vertical centre. A window not shown
// yet is only resized: it opens centred over the main window.
void ExportWndController::setWindowHeight(int height, bool keepTop)
{
    if (isVisible()) {
        QRect frame = geometry();
        // Negative when the window shrinks. Growing by 100 around the centre moves the top edge up
        // by 50 and the bottom edge down by 50.
        const int growth = height - frame.height();
        const int top = keepTop ? frame.top() : frame.top() - growth / 2;
        // QRect::setTop() keeps the bottom edge and so alters the height; setHeight() has to
        // follow it to give the wanted height.
        frame.setTop(top);
        frame.setHeight(height);
        setGeometry(frame);
    }
    resize(kWidth, height);
    const int paneHeight = height - kTitleHeight - kBottomHeight;
    auto *middle = findChild<QWidget *>(QStringLiteral("backView_"));
    middle->setGeometry(0, kTitleHeight, kWidth, paneHeight);
    // Capped at the height it was laid out for, so in a taller window the movie pane stays at the
    // top with its children where they were placed.
    ui_.exportVideoView_->setGeometry(0, 0, kWidth, std::min(paneHeight, kMovieHeight - kTitleHeight - kBottomHeight));
    ui_.exportDVDView_->setGeometry(0, 0, kWidth, paneHeight);
    findChild<QWidget *>(QStringLiteral("bottomView"))->setGeometry(0, height - kBottomHeight, kWidth, kBottomHeight);
    // Placed after the DVD pane has its new height, because y 0 means the bottom of that pane.
    place(findChild<QWidget *>(QStringLiteral("dvdBottom")), QRectF(0, 0, kWidth, 120));
    update();
}

// --- output paths ---------------------------------------------------------------------------

float ExportWndController::frameRate_() const
{
    return ui_.popFrameRate_->currentText().toFloat();
}

float ExportWndController::bitRate_() const
{
    return ui_.popBitRate_->currentText().toFloat();
}

// Asking for the path also deletes a file or link already there, so ask before the output is
// written: a second call afterwards would remove the result. The link test is separate because
// isFile() follows links, and a broken link or one to a folder would otherwise stay. For a DVD
// this is the intermediate file in the temporary folder, not the final output.
QString ExportWndController::getVideoPath()
{
    QString path;
    if (shareType_value_ != rules::DVD)
        path = rules::movieOutputPath(ui_.lblSavePath_->text(), ui_.edtVideoName_->text());
    else
        path = QDir(g_TempPath.get()).filePath(QStringLiteral("tempVideo.dvd"));
    // Only a leftover intermediate file is removed; a folder there is never touched.
    if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        QFile::remove(path);
    return path;
}

bool ExportWndController::exportDVDHaveMenu_() const
{
    return ui_.btnAddMenu_->isChecked();
}

int ExportWndController::dvdZoomType_() const
{
    // checkedId() is -1 when nothing is checked; that counts as 0, which is 4:3. 16:9 is 1.
    return std::max(0, ui_.matZoomSize_->checkedId());
}

int ExportWndController::tvStandardType_() const
{
    // 0 is NTSC, also when nothing is checked, and 1 is PAL.
    return std::max(0, ui_.matTVStandard_->checkedId());
}

int ExportWndController::saveDVDType_() const
{
    return ui_.popBurnType_->currentIndex();
}

QString ExportWndController::saveDVDPath_() const
{
    // Built from the widgets at each call, so it follows a later change of output type, folder or
    // name.
    return rules::dvdOutputPath(saveDVDType_(), ui_.lblSaveDVDPath_->text(), dvdName_());
}

QString ExportWndController::dvdName_() const
{
    return ui_.edtDVDName_->text();
}

void ExportWndController::setExportVideoPath(const QString &path)
{
    // The lock lets one thread set the path while another reads it; exportVideoPath() hands out a
    // copy made under the same lock.
    std::lock_guard lock(pathLock_);
    exportVideoPath_ = path;
}

QString ExportWndController::exportVideoPath() const
{
    std::lock_guard lock(pathLock_);
    return exportVideoPath_;
}

// --- actions --------------------------------------------------------------------------------

void ExportWndController::share()
{
    const bool dvd = shareType_value_ == rules::DVD;
    // The checks run in order and each later one is skipped once a problem is found, so a single
    // message is shown, beginning with the name.
    QString problem = rules::nameProblem(dvd ? ui_.edtDVDName_->text() : ui_.edtVideoName_->text(), dvd);
    // An output folder that cannot take the result is reported before any rendering.
    if (problem.isEmpty() && !dvd)
        problem = rules::folderProblem(ui_.lblSavePath_->text());
    // Only output written to a folder is tested here. The folder comes first, then the full path
    // built from it, so checkOutput() runs on a folder that has passed.
    if (problem.isEmpty() && dvd && saveDVDType_() != 0) {
        problem = rules::folderProblem(ui_.lblSaveDVDPath_->text());
        if (problem.isEmpty())
            problem = DVDExporter::checkOutput(saveDVDPath_());
    }
    // When burning, the status line already tells why the disc cannot be used, so its text becomes
    // the message.
    if (problem.isEmpty() && dvd && saveDVDType_() == 0 && !canBurn_value_)
        problem = ui_.lblBurnStart_->text();
    if (!problem.isEmpty()) {
        kv::AlertRequest alert;
        alert.messageText = problem;
        // The dialog stays open behind the alert, and the return below leaves the entries as they
        // are for another try.
        kv::AlertService::current()->runModal(alert, this);
        return;
    }
    // The window is closed before the conversion starts, so the modal dialog is out of the way
    // while the delegate works.
    cancel();
    startConverting();
}

void ExportWndController::cancel()
{
    // The result is Rejected for an export too, as share() also comes through here. A caller
    // cannot tell the two apart by the dialog's result; the delegate's startConverting() marks an
    // export.
    done(QDialog::Rejected);
    hide();
}

void ExportWndController::closeEvent(QCloseEvent *event)
{
    // Closing the window by its frame ends the dialog in the same way as the Cancel button.
    cancel();
    event->accept();
}

void ExportWndController::chooseVideoFormat()
{
    flushResolution();
}

// A folder panel over the window; the chosen folder goes into `field`. False on cancel.
static bool chooseFolder(QWidget *window, const QString &title, QLabel *field)
{
    kv::ui::OpenPanelRequest request;
    request.title = title;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    // The panel opens at the folder now shown in the label, and that text stays unchanged if the
    // user cancels.
    request.directory = field->text();
    const QStringList chosen = kv::ui::OpenPanelService::current()->runModal(request, window);
    if (chosen.isEmpty())
        return false;
    field->setText(chosen.last());
    return true;
}

void ExportWndController::changePath()
{
    chooseFolder(this, QStringLiteral("Select"), ui_.lblSavePath_);
}

void ExportWndController::openPath()
{
    kv::FileRevealService::current()->selectFile(ui_.lblSavePath_->text());
}

void ExportWndController::changeDVDOuputDir()
{
    // A new folder runs the same update as a new output type; after a cancelled panel nothing is
    // touched.
    if (chooseFolder(this, QStringLiteral("Choose Directory"), ui_.lblSaveDVDPath_))
        burnTypeChanged();
}

void ExportWndController::openDVDOutputDir()
{
    kv::FileRevealService::current()->selectFile(ui_.lblSaveDVDPath_->text());
}

void ExportWndController::burnTypeChanged()
{
    // Output to a folder needs no disc, so exporting is allowed at once, whatever the burner
    // reports. Folder problems are left to share().
    if (saveDVDType_() != 0) {
        ui_.burnDVDView_->hide();
        ui_.burnISOView_->show();
        setCanBurn(true);
        setStatusString(rules::kReadyToBurn);
        return;
    }
    ui_.burnDVDView_->show();
    ui_.burnISOView_->hide();
    // The flag may still be true from a folder output, so going back to burning has to judge the
    // disc anew.
    updateDVDBurnStatus();
}

void ExportWndController::dvdDeviceChanged()
{
    // -1 with an empty burner list; the status is still refreshed below, so the line can report
    // the lack of a device.
    const int index = ui_.popDeviceName_->currentIndex();
    if (index >= 0)
        selectDVDDeviceWithIndex(unsigned(index));
    updateDVDBurnStatus();
}

void ExportWndController::chooseHaveDVDMenu()
{
    flushDVDMenuShow();
}

// --- devices and the status line -------------------------------------------------------------

void ExportWndController::initDVDDeviceName()
{
    ui_.popDeviceName_->clear();
    // A device source, when set, takes the place of the system's burner list.
    devices_ = deviceSource_ ? deviceSource_() : DVDBurn::devices();
    if (devices_.isEmpty())
        return;
    // A null device still gets an item, with an empty title, so that item positions and positions
    // in devices_ stay the same.
    for (const auto &device : std::as_const(devices_))
        ui_.popDeviceName_->addItem(device ? device->info().value(QStringLiteral("displayName")).toString() : QString());
    selectDVDDeviceWithIndex(0);
}

void ExportWndController::selectDVDDeviceWithIndex(unsigned index)
{
    // Tested against both lists, since the index is used in each. The parameter is unsigned, so no
    // separate test for negative values is needed.
    if (index >= unsigned(ui_.popDeviceName_->count()) || index >= unsigned(devices_.size()))
        return;
    ui_.popDeviceName_->setCurrentIndex(int(index));
    dVDBurn_value_->setDevice(devices_.at(int(index)));
}

rules::DiscState ExportWndController::discState() const
{
    // A state source, when set, answers in full and the drive is not asked.
    if (discStateSource_)
        return discStateSource_();
    rules::DiscState disc;
    disc.hasDevice = dVDBurn_value_->device() != nullptr;
    // The disc is queried only when there is a device; otherwise the fields keep their defaults.
    if (disc.hasDevice) {
        disc.present = dVDBurn_value_->mediaIsPresent();
        disc.blank = dVDBurn_value_->mediaIsBlank();
        disc.writableSpace = dVDBurn_value_->mediaWritableSpace();
    }
    return disc;
}

void ExportWndController::updateDVDBurnStatus()
{
    // For folder output the disc does not matter, and a late notice about the drive must not
    // disable the Export button.
    if (saveDVDType_() != 0)
        return;
    const rules::DiscState disc = discState();
    // Logged in units of a million bytes, by whole-number division: 4,700,000,000 prints as 4700.
    qInfo("%lld    ,   %lld", static_cast<long long>(disc.writableSpace / 1000 / 1000),
          static_cast<long long>(totalUsedSpace_value_ / 1000 / 1000));
    // Exporting is off until burnStatus() has approved this disc for the space needed, so an
    // earlier approval does not carry over.
    setCanBurn(false);
    bool canBurn = false;
    const QString status = rules::burnStatus(disc, totalUsedSpace_value_, &canBurn);
    if (canBurn)
        setCanBurn(true);
    setStatusString(status);
}

void ExportWndController::updateDVDBurnStatusAfresh()
{
    // The drive's status is cached for a moment; a disc changed within it would go unseen, and
    // no later notice comes to correct the line.
    if (const auto device = dVDBurn_value_->device())
        device->invalidateStatus();
    updateDVDBurnStatus();
}

void ExportWndController::setStatusString(const QString &status)
{
    // The colour is looked up from the status text itself, so text and colour change together.
    QPalette palette = ui_.lblBurnStart_->palette();
    palette.setColor(QPalette::WindowText, rules::statusColor(status));
    ui_.lblBurnStart_->setPalette(palette);
    ui_.lblBurnStart_->setText(status);
}

void ExportWndController::setCanBurn(bool canBurn)
{
    // The flag is kept beside the button state because shareVideoFormat() enables the button for
    // every destination; share() tests the flag again before burning.
    canBurn_value_ = canBurn;
    ui_.btnShare_->setEnabled(canBurn);
}

// --- the template strip -------------------------------------------------------------------

void ExportWndController::loadMenuView()
{
    const QList<std::shared_ptr<DVDMenu>> menus = dvdLibSource_ ? dvdLibSource_->menus() : QList<std::shared_ptr<DVDMenu>>();
    const int aspect = dvdZoomType_();
    int n = 0;
    for (const auto &menu : menus) {
        // Null entries and templates of the other aspect get no tile. n counts the tiles made and
        // not the entries seen, so the strip has no gaps: the third tile is at 5 + 125 * 2 = 255.
        if (!menu || menu->aspectType() != aspect)
            continue;
        auto *tile = new SingleMenuView(ui_.menuBackView_);
        tile->setDelegate(this);
        tile->setDvdMenu(menu);
        tile->setGeometry(5 + kTileStep * n, 0, kTileWidth, kTileHeight);
        // A widget added to a parent that is already on screen stays hidden until shown, which
        // matters when the aspect changes in an open window.
        tile->show();
        ++n;
    }
    // The width allows for half of the library's templates, on the premise that the two aspects
    // share it evenly: 8 templates give 4 * 125 + 5 = 505, with the fourth tile ending at 500.
    ui_.menuBackView_->resize(int(menus.size() / 2) * kTileStep + 5, kTileHeight);
}

void ExportWndController::dvdMenuModeChanged()
{
    // Locked before the tiles go, which keeps the template alive while its name is compared below.
    const auto chosen = chooseDVDMenu_value_.lock();
    // The old tiles go at once (they stop observing), so none of the other aspect stays chosen.
    qDeleteAll(tiles());
    loadMenuView();
    const QList<SingleMenuView *> strip = tiles();
    SingleMenuView *match = nullptr;
    if (chosen) {
        for (SingleMenuView *tile : strip) {
            const auto menu = tile->dvdMenu();
            // The same template in the other aspect is a separate object, so the two are matched
            // by name and not by pointer.
            if (menu && menu->aspectType() == dvdZoomType_() && menu->name() == chosen->name()) {
                match = tile;
                break;
            }
        }
    }
    // With no tile of the same template, the first tile of the new aspect is chosen; a page of
    // the other aspect never stays chosen.
    if (!match && !strip.isEmpty())
        match = strip.first();
    // With no tile at all for this aspect, the old choice is cleared instead of being kept.
    if (match)
        match->chooseTheItem();
    else
        chooseDVDMenu_value_.reset();
}

void ExportWndController::chooseMenuItem(const std::shared_ptr<DVDMenu> &menu)
{
    // Held weakly: the choice does not keep a template alive, and readers have to lock it and
    // allow for null.
    chooseDVDMenu_value_ = menu;
}

void ExportWndController::startConverting()
{
    // Without a delegate, share() has closed the window by now and nothing more happens.
    if (delegate_)
        delegate_->startConverting();
}

float ExportWndController::getVideoLength()
{
    // With no delegate the length is 0, and shareVideoFormat() works out the needed space from
    // that.
    return delegate_ ? delegate_->getVideoLength() : 0.0f;
}
