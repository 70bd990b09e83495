// The item editors in the real main window: a selection on the timeline editor's tracks and the
// edit command open the host in the left pane and the editor over the play area; edits mark
// the project edited and reach the preview; ending without edits changes nothing.
#include "ProjectStoreTestSupport.h"

#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "editor/TextItemView.h"
#include "inspector/FilterViewController.h"
#include "inspector/PhotoMotionViewController.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/QuartzPreviewView.h"
#include "inspector/TransitionViewController.h"
#include "inspector/PropertyPanel.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/foundation/KeyedArchive.h"
#include "shell/AppStartup.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/MainWndItemEditorsController.h"
#include "shell/PlayShowView.h"
#include "support/MediaFixtures.h"
#include "support/DropEvents.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/TransitionItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/render/RenderController.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

template <class Done>
bool waitFor(Done done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

// Shown within the window (the test never shows the window itself).
bool shown(const QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

double meanLuma(const kv::Picture &picture)
{
    const QImage image = PhotoLineItem::NSImageFromCIImage(picture).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return -1;
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += qGray(image.pixel(x, y));
    return total / (double(image.width()) * image.height());
}

using kvtest::dropOn;

// The program's window over the editor's tracks with three imported photos, saved (so not
// edited), the play-head at 1 s and its preview shown.
class EditingWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppStartup::resetProcessState();
        // Nothing here should sound; if it did, into a test sink, not the shared server.
        kv::AudioBackend::setCurrent(kv::NullAudioSink::create());
        savedTemp_ = g_TempPath.get();
        for (int i = 0; i < 3; ++i)
            photos_ << kvtest::makeImage(media_, QStringLiteral("photo%1.jpg").arg(i), 800, 600);
        ASSERT_FALSE(photos_.contains(QString())) << "ffmpeg needed";
        g_TempPath = data_.filePath("tmp");
        QDir().mkpath(g_TempPath.get());
        MainWndController::Options options;
        options.dataFolder = data_.path();
        options.mediaRoots = {media_.path(), data_.filePath("none"), data_.filePath("none")};
        window_ = MainWndController::withEditorTracks(options);
        window_->awakeFromNib();
        editors_ = dynamic_cast<MainWndItemEditorsController *>(window_->itemEditors());
        ASSERT_NE(editors_, nullptr);
        photo().setRandomGenerator([n = 0u]() mutable { return n++; });
        tracks().photo->loadTemplateFromPaths(photos_, -1);
        photo().waitForImports();
        ASSERT_TRUE(waitFor([&] { return photo().slotCount() == 3 && !window_->importProgress()->isStartProgress(); }));
        window_->playVideoOnPixel(window_->getScalePixelForTime(1.0f));
        ASSERT_TRUE(waitFor([&] { return !window_->playShowView()->imageShow().isNull(); }));
        QTest::qWait(MainWndController::kChangeDelayMs + 100);
        ASSERT_TRUE(window_->saveProjectInMain());
        ASSERT_FALSE(window_->isDocumentEdited());
    }
    void TearDown() override
    {
        window_.reset();
        g_TempPath = savedTemp_;
        kv::AudioBackend::setCurrent(nullptr);
        AppStartup::resetProcessState();
    }

    EditorTracks &tracks() { return *window_->editorTracks(); }
    PhotoLineViewController &photo() { return tracks().photo->controller(); }
    // Chooses as a click would, waits out the selection debounce and presses Edit.
    void chooseAndEdit(const std::function<void()> &choose, int kind)
    {
        choose();
        ASSERT_TRUE(waitFor([&] { return window_->currentChooseItemType() == kind; }, 3000));
        window_->editItem();
        ASSERT_TRUE(window_->isEditing());
    }
    void editSlot(int index)
    {
        chooseAndEdit([&] { photo().chooseTemplate(photo().slots().at(index), false); }, 1);
    }

    kvtest::FixtureDir media_;
    QTemporaryDir data_;
    QStringList photos_;
    QString savedTemp_;
    storetest::AnsweringAlerts alerts_{kv::AlertDefaultReturn};
    std::unique_ptr<MainWndController> window_;
    MainWndItemEditorsController *editors_ = nullptr;
};

TEST_F(EditingWindow, PhotoSlotOpensHostAndMotionEditorAndEndsWithoutChange)
{
    editSlot(1);
    const auto item = photo().slots().at(1)->photoPlayData();
    ASSERT_EQ(editors_->oCurrentPhotoLineItem(), item);
    const QByteArray before = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oMotionStatusItem()));

    // The host fills the left pane in place of the media panel, with the photo's panels.
    ItemEditViewController *host = editors_->itemEditor();
    EXPECT_EQ(host->parentWidget(), window_->vMediaBrowserBackView());
    EXPECT_TRUE(shown(host));
    EXPECT_FALSE(shown(window_->mediaPanel()));
    EXPECT_EQ(host->enumEditType(), ItemEditViewController::EditType_Photo);
    const std::vector<PropertyPanel *> panels = host->shownPanels();
    for (PropertyPanel *panel : {static_cast<PropertyPanel *>(host->motionPanel()),
                                 static_cast<PropertyPanel *>(host->transitionPanel()),
                                 static_cast<PropertyPanel *>(host->filterPanel())})
        EXPECT_NE(std::find(panels.begin(), panels.end(), panel), panels.end());
    EXPECT_TRUE(shown(host->filterPanel()->view()));

    // The motion editor covers the play area (the whole preview area), the preview is hidden.
    MotionCropViewController *motion = editors_->motionCropEditor();
    EXPECT_EQ(motion->enumEditFunctionType(), MotionCropViewController::EditMotion);
    EXPECT_TRUE(shown(motion->view()));
    EXPECT_EQ(motion->view()->parentWidget(), window_->vPlayAreaBackView());
    EXPECT_EQ(motion->view()->geometry(), window_->vPlayAreaBackView()->rect());
    EXPECT_FALSE(shown(window_->playShowView()));
    // A larger window: the editors follow their panes and the preview stays hidden under them.
    window_->window()->resize(1500, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry(), window_->vMediaBrowserBackView()->rect());
    EXPECT_EQ(motion->view()->geometry(), window_->vPlayAreaBackView()->rect());
    EXPECT_FALSE(shown(window_->playShowView()));

    window_->editItem(); // Stop Edit
    EXPECT_FALSE(window_->isEditing());
    EXPECT_FALSE(shown(host));
    EXPECT_FALSE(shown(motion->view()));
    EXPECT_TRUE(shown(window_->mediaPanel()));
    EXPECT_TRUE(shown(window_->playShowView()));
    EXPECT_EQ(editors_->oCurrentPhotoLineItem(), nullptr);
    EXPECT_EQ(kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oMotionStatusItem())), before);
    EXPECT_FALSE(window_->isDocumentEdited());
}

TEST_F(EditingWindow, FilterEditMarksEditedAndChangesThePreview)
{
    // The play-head is in slot 0: edit that photo and brighten it.
    editSlot(0);
    const double lumaBefore = meanLuma(window_->playShowView()->imageShow());
    ASSERT_GE(lumaBefore, 0);
    ValueSlider *brightness = editors_->itemEditor()->filterPanel()->sldBrightness();
    brightness->moveTo(brightness->maxValue());
    EXPECT_TRUE(window_->isDocumentEdited());
    EXPECT_TRUE(waitFor([&] { return meanLuma(window_->playShowView()->imageShow()) > lumaBefore + 20; }, 5000))
        << "before " << lumaBefore << " after " << meanLuma(window_->playShowView()->imageShow());
    window_->editItem();
    EXPECT_FALSE(window_->isEditing());
}

TEST_F(EditingWindow, MotionEditorChangeFoundAtEndMarksEdited)
{
    editSlot(0);
    MotionCropViewController *motion = editors_->motionCropEditor();
    const auto item = editors_->oCurrentPhotoLineItem();
    const QByteArray before = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oMotionStatusItem()));
    motion->reset(); // a change by hand: the frames go back to the whole picture
    motion->turnRight();
    window_->editItem();
    EXPECT_NE(kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oMotionStatusItem())), before);
    EXPECT_TRUE(window_->isDocumentEdited());
}

TEST_F(EditingWindow, ApplyTransitionLengthToAllChangesEverySlot)
{
    editSlot(2);
    editors_->itemEditor()->transitionDurationApplyToAll(1.5);
    for (PhotoTemplateView *slot : photo().slots())
        EXPECT_DOUBLE_EQ(slot->photoPlayData()->oTransitionItem()->dDuration(), 1.5);
    EXPECT_TRUE(window_->isDocumentEdited());
}

TEST_F(EditingWindow, TitleOpensPlacementEditorOverThePreview)
{
    TextLineViewController &text = tracks().text->controller();
    text.addTextHere();
    ASSERT_EQ(text.textItems().size(), 1);
    chooseAndEdit([&] { text.chooseItem(text.textItems().first()); }, 3);
    ASSERT_NE(editors_->oCurrentTextLineItem(), nullptr);
    EXPECT_EQ(editors_->itemEditor()->enumEditType(), ItemEditViewController::EditType_Text);
    TextEditViewController *placement = editors_->textEditor();
    EXPECT_EQ(placement->oTextLineItem(), editors_->oCurrentTextLineItem());
    EXPECT_TRUE(shown(placement->view()));
    EXPECT_EQ(placement->view()->parentWidget(), window_->vPlayAreaBackView());
    EXPECT_FALSE(shown(editors_->motionCropEditor()->view()));

    // Choosing a photo slot while editing moves the editors over to it.
    photo().chooseTemplate(photo().slots().at(0), false);
    ASSERT_TRUE(waitFor([&] { return editors_->oCurrentPhotoLineItem() != nullptr; }, 3000));
    EXPECT_EQ(editors_->oCurrentTextLineItem(), nullptr);
    EXPECT_FALSE(shown(placement->view()));
    EXPECT_TRUE(shown(editors_->motionCropEditor()->view()));
}

} // namespace

namespace {

// A transition tile of the window's template browser dropped on a slot, as a drag from the
// browser delivers it: that slot, and only it, takes the transition.
TEST_F(EditingWindow, TransitionTileDroppedOnSlotChangesItsTransition)
{
    QuartzPreviewController *browser = window_->vCtrlQuartzPreviewController();
    PhotoTemplateView *slot = photo().slots().at(1);
    const auto item = slot->photoPlayData();
    QuartzPreviewView *tile = nullptr;
    for (QuartzPreviewView *candidate : browser->tilesOfType(3))
        if (!item->isEqualTransitionWith(candidate->strTitle()))
            tile = candidate;
    ASSERT_NE(tile, nullptr);
    const RenderInfoDic otherBefore = photo().slots().at(2)->photoPlayData()->transitionRenderInfoDic();
    const QByteArray payload = browser->getQuartzInformationOf(tile);
    ASSERT_FALSE(payload.isEmpty());

    QMimeData mime;
    mime.setData(QString::fromLatin1(TemplateDragPayload::kMimeType), payload);
    EXPECT_TRUE(dropOn(slot, mime));
    EXPECT_TRUE(item->isEqualTransitionWith(tile->strTitle())) << qPrintable(tile->strTitle());
    EXPECT_TRUE(window_->isDocumentEdited());
    EXPECT_EQ(photo().slots().at(2)->photoPlayData()->transitionRenderInfoDic(), otherBefore);

    // A payload naming no template of the library changes nothing.
    TemplateDragPayload unknown;
    unknown.enumQuartzType = 3;
    unknown.strQuartzName = QStringLiteral("NoSuchTransition.qtz");
    unknown.strSenderId = TemplateDragPayload::thisProcessId();
    QMimeData bad;
    bad.setData(QString::fromLatin1(TemplateDragPayload::kMimeType), unknown.encode());
    EXPECT_FALSE(dropOn(slot, bad));
    EXPECT_TRUE(item->isEqualTransitionWith(tile->strTitle()));
}

} // namespace

namespace {

// A slideshow tile dropped on the first slot makes it a slideshow: the slot opens the host
// with the preview left free; a photo inside it opens the crop editor over the preview.
TEST_F(EditingWindow, SlideshowSlotAndPhotoInsideIt)
{
    QuartzPreviewController *browser = window_->vCtrlQuartzPreviewController();
    ASSERT_FALSE(browser->tilesOfType(0).isEmpty());
    QMimeData mime;
    mime.setData(QString::fromLatin1(TemplateDragPayload::kMimeType),
                 browser->getQuartzInformationOf(browser->tilesOfType(0).first()));
    ASSERT_TRUE(dropOn(photo().slots().at(0), mime));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PhotoTemplateView *show = photo().slots().at(0);
    ASSERT_FALSE(show->isSinglePhotoTemplate_());
    QTest::qWait(MainWndController::kChangeDelayMs + 100);
    ASSERT_TRUE(window_->saveProjectInMain());

    chooseAndEdit([&] { photo().chooseTemplate(show, false); }, 0);
    EXPECT_EQ(editors_->oCurrentSlideLineItem(), show->slideLineItem());
    EXPECT_EQ(editors_->itemEditor()->enumEditType(), ItemEditViewController::EditType_Slideshow);
    EXPECT_TRUE(shown(window_->playShowView()));
    EXPECT_FALSE(shown(editors_->motionCropEditor()->view()));
    window_->editItem();

    ASSERT_FALSE(show->aryPhotoItems().isEmpty());
    chooseAndEdit([&] { show->choosePhotoItem(show->aryPhotoItems().first()); }, 2);
    const auto item = editors_->oCurrentPhotoLineItem();
    ASSERT_NE(item, nullptr);
    const QByteArray crop = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oImageCropItem()));
    EXPECT_EQ(editors_->itemEditor()->enumEditType(), ItemEditViewController::EditType_SlideshowPhoto);
    EXPECT_EQ(editors_->motionCropEditor()->enumEditFunctionType(), MotionCropViewController::EditCrop);
    EXPECT_TRUE(shown(editors_->motionCropEditor()->view()));
    EXPECT_FALSE(shown(window_->playShowView()));
    window_->editItem();
    EXPECT_EQ(kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item->oImageCropItem())), crop);
    EXPECT_FALSE(window_->isDocumentEdited());
}

} // namespace
