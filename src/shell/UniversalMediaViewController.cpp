/*
 * Builds a panel of four tabs over one shared content area and shows a single page at a time. One
 * index from 0 to 3 picks the title, the tab background, the button and the page, so the arrays
 * and backViewOfMediaBrowserType() must keep the order of the Type values. The constructor and the
 * tab clicks go through switchToMediaBrowserType(), which moves the highlight, swaps the pages and
 * refreshes the media or project list. A recordings folder must be set before a recording of that
 * kind is filed, because fileRecording() builds the destination from the stored folder.
 */
#include "shell/UniversalMediaViewController.h"

#include "platform/foundation/FileOps.h"
#include "shell/MediaBrowserViewController.h"
#include "shell/RecordMediaViewController.h"
#include "shell/WindowBackViews.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {
const QColor kChosenLabel = QColor::fromRgbF(0.2823529411764706, 0.34509803921568627, 0.9450980392156862);
const QColor kUnchosenLabel = QColor::fromRgbF(0.7176470588235294, 0.7176470588235294, 0.7176470588235294);
const char *kTabTitles[4] = {"Media", "Voice-over", "Video", "Projects"};
} // namespace

UniversalMediaViewController::UniversalMediaViewController(QWidget *parent, std::array<QString, 3> mediaRoots,
                                                           const QString &excluded)
    : QWidget(parent)
{
    auto *tabBar = new TopMediaBackView(this);
    tabBar->setObjectName(QStringLiteral("tabBar"));
    for (int type = 0; type < 4; ++type) {
        tabBacks_[type] = new TopItemBackView(tabBar);
        tabButtons_[type] = new QPushButton(QString::fromLatin1(kTabTitles[type]), tabBacks_[type]);
        tabButtons_[type]->setFlat(true);
        tabButtons_[type]->setCursor(Qt::PointingHandCursor);
        // The handler captures its own copy of type, so a button keeps its index after the loop
        // has moved on.
        connect(tabButtons_[type], &QPushButton::clicked, this, [this, type] { switchToMediaBrowserType(type); });
    }
    vBackView_ = new QWidget(this);
    vCtrlMediaBrowserController = new MediaBrowserViewController(vBackView_, std::move(mediaRoots), excluded);
    vCtrlRecordAudioBrowserController = new RecordMediaViewController(vBackView_);
    vCtrlRecordVideoBrowserController = new RecordMediaViewController(vBackView_);
    vCtrlProjectInfoBrowserController = new ProjectInfoSetViewController(vBackView_);
    vCtrlProjectInfoBrowserController->setProjectStore(&store_);
    const QColor back = QColor::fromRgbF(0.16, 0.16, 0.16);
    vCtrlRecordAudioBrowserController->setBackColorTextColor(back, Qt::white);
    vCtrlRecordVideoBrowserController->setBackColorTextColor(back, Qt::white);
    // A child that was not hidden explicitly appears together with its parent, so the four pages
    // start hidden and the switch below reveals just one.
    for (int type = 0; type < 4; ++type)
        backViewOfMediaBrowserType(type)->hide();
    switchToMediaBrowserType(Media);
}

// store_ is a member, so it is destroyed before the QWidget base deletes the remaining children; a
// project list left to the base would outlive the store it points to. Deleting the list here also
// takes it out of its parent's children, so it is not deleted twice.
UniversalMediaViewController::~UniversalMediaViewController()
{
    // The project list listens to the store: it goes first.
    delete vCtrlProjectInfoBrowserController.data();
    store_.setDelegate(nullptr);
}

// Null for a type outside 0 to 3. Callers that use the result unchecked pass a loop index or a
// type tested beforehand.
QWidget *UniversalMediaViewController::backViewOfMediaBrowserType(int type) const
{
    switch (type) {
    case Media:
        return vCtrlMediaBrowserController;
    case Audio:
        return vCtrlRecordAudioBrowserController;
    case Video:
        return vCtrlRecordVideoBrowserController;
    case Projects:
        return vCtrlProjectInfoBrowserController;
    default:
        return nullptr;
    }
}

bool UniversalMediaViewController::isTabChosen(int type) const
{
    return type >= 0 && type < 4 && tabBacks_[type]->isChoose_();
}

void UniversalMediaViewController::switchToMediaBrowserType(int type)
{
    // The range test has to come first, since type indexes tabBacks_ right after it. Leaving early
    // for the chosen tab also means that clicking Projects again does not reload the list.
    if (type < 0 || type > 3 || tabBacks_[type]->isChoose_())
        return;
    for (int other = 0; other < 4; ++other) {
        tabBacks_[other]->setIsChoose_(other == type);
        QPalette palette = tabButtons_[other]->palette();
        palette.setColor(QPalette::ButtonText, other == type ? kChosenLabel : kUnchosenLabel);
        tabButtons_[other]->setPalette(palette);
    }
    // The old page is found through the field, so it must be hidden before the field takes the new
    // type.
    if (QWidget *shown = backViewOfMediaBrowserType(enumMediaBrowserType_))
        shown->hide();
    enumMediaBrowserType_ = type;
    backViewOfMediaBrowserType(type)->show();
    // The media list is filled on demand: while the model has no rows, choosing the tab lists the
    // shown kind again, and a list with rows is left as it is.
    if (type == Media && vCtrlMediaBrowserController->model()->rowCount() == 0)
        vCtrlMediaBrowserController->showKind(vCtrlMediaBrowserController->shownKind());
    if (type == Projects)
        vCtrlProjectInfoBrowserController->reloadProjectInfosWithAnimation(false);
}

void UniversalMediaViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void UniversalMediaViewController::layoutContent()
{
    auto *tabBar = findChild<TopMediaBackView *>(QStringLiteral("tabBar"));
    tabBar->setGeometry(0, 0, width(), kTabBarHeight);
    // Leaves a margin of 6 on either side. A width of 412 gives a step of 100, so the tabs start
    // at 6, 106, 206 and 306 and are 96 wide, with a gap of 4.
    const int tabWidth = (width() - 12) / 4;
    for (int type = 0; type < 4; ++type) {
        tabBacks_[type]->setGeometry(6 + type * tabWidth, 5, tabWidth - 4, kTabBarHeight - 10);
        tabButtons_[type]->setGeometry(tabBacks_[type]->rect());
    }
    vBackView_->setGeometry(0, kTabBarHeight, width(), height() - kTabBarHeight);
    // Hidden pages are sized as well, so switching tabs needs no new layout.
    for (int type = 0; type < 4; ++type)
        backViewOfMediaBrowserType(type)->setGeometry(vBackView_->rect());
}

void UniversalMediaViewController::updateRecordAudioDirectory(const QString &path)
{
    vCtrlRecordAudioBrowserController->setBIsVideoRecordDirecotry(false);
    strRecordAudioDirectory = path;
    vCtrlRecordAudioBrowserController->updateRecordDirectoryPath(path);
}

void UniversalMediaViewController::updateRecordVideoDirecotry(const QString &path)
{
    vCtrlRecordVideoBrowserController->setBIsVideoRecordDirecotry(true);
    strRecordVideoDirectory = path;
    vCtrlRecordVideoBrowserController->updateRecordDirectoryPath(path);
}

bool UniversalMediaViewController::fileRecording(const QString &path, const QString &folder,
                                                 RecordMediaViewController *browser, const char *what)
{
    // Only the file name is kept: "/tmp/a.mov" filed into "/data/rec" becomes "/data/rec/a.mov".
    const QString destination = QDir(folder).filePath(QFileInfo(path).fileName());
    QString error;
    if (!kv::linkOrCopyFile(path, destination, &error)) {
        // The three texts go into one arg() call, which replaces in a single pass, so a percent
        // sign in the error text is not taken for a placeholder.
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRecord Copy %2\n%3")
                                    .arg(QStringLiteral("loadReocrd"), QString::fromLatin1(what), error);
        return false;
    }
    browser->updateRecordDirectoryPath(folder);
    return true;
}

bool UniversalMediaViewController::loadReocrdAudio(const QString &path)
{
    return fileRecording(path, strRecordAudioDirectory, vCtrlRecordAudioBrowserController, "Audio");
}

bool UniversalMediaViewController::loadReocrdVideo(const QString &path)
{
    return fileRecording(path, strRecordVideoDirectory, vCtrlRecordVideoBrowserController, "Video");
}
