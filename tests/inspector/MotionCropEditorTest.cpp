// The motion and crop editor over a plain parent widget: what it writes into the motion and
// crop records (nothing when nothing changed, never from an empty picture), which keys mark
// the motion as edited by hand, turning and resetting in both modes, crop drags and nudges,
// the motion preview on the frame thread, and both modes' screenshots.
#include "InspectorTestSupport.h"

#include "conversion/OperationThreadQueue.h"
#include "export/TimelineConverter.h"
#include "export/TimelineOutputMusicItem.h"
#include "media/LMFFCommon.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/PlayControl.h"
#include "inspector/MotionCropViewController.h"
#include "platform/picture/RasterBoundary.h"
#include "timeline/PlayControlTestSupport.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/WidgetTestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using inspectortest::drag;
using inspectortest::pressKey;

namespace {

// A photo whose picture is made in memory: red across, green up (so a place on it can be
// read back from a colour), turned a quarter to the left per rotation step.
class EditorPhoto : public PhotoLineItemImage
{
public:
    explicit EditorPhoto(int w = 400, int h = 300) : image_(w, h, QImage::Format_ARGB32_Premultiplied)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image_.setPixel(x, y, qRgb(x * 255 / (w - 1), (h - 1 - y) * 255 / (h - 1), 60));
    }
    explicit EditorPhoto(const QImage &image) : image_(image) {}
    kv::Picture turned(qint32 step)
    {
        if (QThread::currentThread() != qApp->thread())
            offMainThread = true;
        return kv::pictureFromQImage(image_.transformed(QTransform().rotate(-90 * step)));
    }
    kv::Picture smallFilterCIImageWith(qint32 step) override { return turned(step); }
    kv::Picture sourceMotionCIImageAtTime(double) override { return turned(oMotionStatusItem()->enumRotationDegree()); }
    kv::Picture smallMotionCIImageAtTime(double) override { return turned(oMotionStatusItem()->enumRotationDegree()); }
    kv::Picture reducedSourceMotionCIImageAtTime(double t, double) override { return sourceMotionCIImageAtTime(t); }
    QSizeF sourceMotionImageSize() override { return sourceMotionCIImageAtTime(0).extent().size(); }
    std::atomic<bool> offMainThread{false};

private:
    QImage image_;
};

struct Reports : MotionCropViewControllerDelegate {
    int custom = 0, preview = 0, done = 0;
    void didChangeToCustomStatus() override { ++custom; }
    void previewMotionInMotionCrop() override { ++preview; }
    void doneInMotionCrop() override { ++done; }
};

struct Editor : ::testing::Test {
    QWidget parent;
    MotionCropViewController editor{&parent};
    Reports reports;
    std::shared_ptr<EditorPhoto> photo = std::make_shared<EditorPhoto>();

    void SetUp() override
    {
        parent.resize(800, 486); // 800 x 450 above the tool strip
        parent.show();
        editor.setODelegate(&reports);
        editor.updateDisplaySize(QSizeF(1280, 720));
    }
    MotionEditView &frames() { return *editor.vMotionEditView(); }
    CropFrameView &crop() { return *editor.vCropFrameView(); }
};

bool finite(const _MotionStatus_ &s)
{
    return std::isfinite(s.dXRatio) && std::isfinite(s.dYRatio) && std::isfinite(s.dZoomRatio);
}

} // namespace

TEST_F(Editor, LaysThePictureOutInsideTheOutputArea)
{
    editor.startEdittingMotionOn(photo);
    EXPECT_EQ(editor.vSizedBackgroundView()->frame(), QRectF(0, 0, 800, 450));
    // A 4:3 picture fitted whole into 16:9: full height, centred across.
    EXPECT_EQ(editor.pictureRect(), QRectF(100, 0, 600, 450));
    EXPECT_EQ(frames().rctWatchedFrame(), editor.pictureRect());
    // A new record: both frames the largest 16:9 frame centred in the picture.
    EXPECT_EQ(frames().rctStartFrame(), QRectF(100, 56.25, 600, 337.5));
}

TEST_F(Editor, StartAndEndWithoutEditsKeepTheRecordExactly)
{
    auto motion = photo->oMotionStatusItem();
    const _MotionStatus_ start{0.1, -1.0 / 3, 0.7}, end{0.123456789, 0.3, 1.3};
    motion->setSMotionStatusStart(start);
    motion->setSMotionStatusEnd(end);
    motion->setEnumRotationDegree(2);
    editor.startEdittingMotionOn(photo);
    parent.resize(900, 600); // a re-layout on the way changes nothing either
    editor.endEditting();
    EXPECT_EQ(motion->sMotionStatusStart(), start);
    EXPECT_EQ(motion->sMotionStatusEnd(), end);
    EXPECT_EQ(motion->enumRotationDegree(), 2);

    // A click that moves nothing writes the same again.
    editor.startEdittingMotionOn(photo);
    drag(frames(), frames().rctStartFrame().center(), frames().rctStartFrame().center(), 0);
    editor.endEditting();
    EXPECT_EQ(motion->sMotionStatusStart(), start);
    EXPECT_EQ(motion->sMotionStatusEnd(), end);
}

TEST_F(Editor, FramesDrawnAreWrittenCrosswise)
{
    editor.startEdittingMotionOn(photo);
    // Choose the end frame by its label corner (the start frame lies on it: the overlap
    // keeps the chosen start frame, a click without a move switches to the end frame).
    const QPointF centre = frames().rctEndFrame().center();
    drag(frames(), centre, centre, 0);
    EXPECT_EQ(frames().enumMotionFrameType(), 1);
    // Move the end frame 150 to the right (a quarter of the picture's width of 600).
    drag(frames(), centre, centre + QPointF(150, 0));
    const auto motion = photo->oMotionStatusItem();
    EXPECT_NEAR(motion->sMotionStatusEnd().dXRatio, 0.5, 1e-12);
    EXPECT_NEAR(motion->sMotionStatusStart().dXRatio, 0, 1e-12);
    EXPECT_NEAR(motion->sMotionStatusEnd().dZoomRatio, 1, 1e-12);
}

TEST_F(Editor, OnlyTheSixKeysMarkTheMotionAsEditedByHand)
{
    editor.startEdittingMotionOn(photo);
    const QRectF before = frames().rctStartFrame();
    struct Case {
        int key;
        bool handled;
    } cases[] = {{Qt::Key_Left, true},  {Qt::Key_Right, true}, {Qt::Key_Up, true},    {Qt::Key_Down, true},
                 {Qt::Key_Equal, true}, {Qt::Key_Minus, true}, {Qt::Key_A, false},   {Qt::Key_Space, false},
                 {Qt::Key_Tab, false},  {Qt::Key_Return, false}};
    for (const Case &c : cases) {
        const int seen = reports.custom;
        pressKey(&frames(), c.key);
        EXPECT_EQ(reports.custom - seen, c.handled ? 1 : 0) << c.key;
    }
    // Left, right, up, down and grow, shrink: back where it began.
    EXPECT_NEAR(frames().rctStartFrame().x(), before.x(), 1e-9);
    EXPECT_NEAR(frames().rctStartFrame().width(), before.width(), 1e-9);
    // Shrinking stops at a shorter side of 12.
    for (int i = 0; i < 400; ++i)
        frames().keyDown(Qt::Key_Minus);
    EXPECT_NEAR(frames().rctStartFrame().height(), 12, 1e-9);
    EXPECT_NEAR(photo->oMotionStatusItem()->sMotionStatusEnd().dZoomRatio, 12.0 * 16 / 9 / 600, 1e-12);

    // A template motion applied: the first drag reports once, the next ones not.
    editor.becomeStandardMotion();
    const int seen = reports.custom;
    const QPointF c = frames().rctStartFrame().center();
    drag(frames(), c, c + QPointF(5, 5));
    drag(frames(), c + QPointF(5, 5), c);
    EXPECT_EQ(reports.custom - seen, 1);
}

TEST_F(Editor, ItemsWithoutAPictureWriteNothing)
{
    // The base record supplies no picture: the picture rectangle has no area.
    auto bare = std::make_shared<PhotoLineItem>();
    const _MotionStatus_ start{0.25, 0, 0.5}, end{0, 0.25, 1};
    bare->oMotionStatusItem()->setSMotionStatusStart(start);
    bare->oMotionStatusItem()->setSMotionStatusEnd(end);
    QWidget fresh;
    fresh.resize(640, 400);
    MotionCropViewController blank(&fresh);
    blank.startEdittingMotionOn(bare);
    blank.vMotionEditView()->keyDown(Qt::Key_Left);
    blank.endEditting();
    EXPECT_EQ(bare->oMotionStatusItem()->sMotionStatusStart(), start);
    EXPECT_EQ(bare->oMotionStatusItem()->sMotionStatusEnd(), end);
    bare->oImageCropItem()->setDCenterXRatio(0.3);
    blank.startEdittingCropOn(bare);
    blank.vCropFrameView()->nudge(Qt::Key_Left);
    blank.endEditting();
    EXPECT_EQ(bare->oImageCropItem()->dCenterXRatio(), 0.3);
    EXPECT_EQ(bare->oImageCropItem()->dWidthRatio(), 1);
}

TEST_F(Editor, ATextSlideGivesAPictureAndFiniteValues)
{
    auto card = PhotoLineItemText::itemWithText(QStringLiteral("Chapter one"));
    card->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    editor.startEdittingMotionOn(card);
    // The card is bordered to the output's proportions.
    EXPECT_NEAR(editor.pictureRect().width() / editor.pictureRect().height(), 16.0 / 9, 0.01);
    frames().keyDown(Qt::Key_Minus);
    drag(frames(), frames().rctStartFrame().center(), frames().rctStartFrame().center() + QPointF(30, 10));
    editor.endEditting();
    EXPECT_TRUE(finite(card->oMotionStatusItem()->sMotionStatusStart()));
    EXPECT_TRUE(finite(card->oMotionStatusItem()->sMotionStatusEnd()));
}

TEST_F(Editor, TurningKeepsTheRatiosAndMapsTheFramesAnew)
{
    auto motion = photo->oMotionStatusItem();
    motion->setSMotionStatusStart({0.5, 0, 0.5});
    motion->setSMotionStatusEnd({-0.5, 0.25, 1});
    editor.startEdittingMotionOn(photo);
    editor.turnLeft();
    EXPECT_EQ(editor.enumRotationDegree(), 1);
    EXPECT_EQ(motion->enumRotationDegree(), 1);
    // The turned picture is portrait; the frames stand at the same ratios of it.
    EXPECT_EQ(editor.pictureRect(), QRectF(400 - 168.75, 0, 337.5, 450));
    EXPECT_NEAR(motion->sMotionStatusStart().dXRatio, 0.5, 1e-12);
    EXPECT_NEAR(motion->sMotionStatusEnd().dYRatio, 0.25, 1e-12);
    const auto expected = motioncrop::framesFromFraming(motion->sMotionStatusStart(), motion->sMotionStatusEnd(),
                                                        editor.pictureRect(), 16.0 / 9);
    EXPECT_EQ(frames().rctStartFrame(), expected.start);
    EXPECT_EQ(frames().rctEndFrame(), expected.end);
    editor.turnRight();
    EXPECT_EQ(editor.enumRotationDegree(), 0);
    for (int i = 0; i < 4; ++i)
        editor.turnLeft();
    EXPECT_EQ(editor.enumRotationDegree(), 0);

    // Reset: the standard record and step, reported as an edit by hand.
    const int seen = reports.custom;
    editor.reset();
    EXPECT_EQ(reports.custom - seen, 1);
    editor.endEditting();
    EXPECT_EQ(motion->sMotionStatusStart(), (_MotionStatus_{0, 0, 1}));
    EXPECT_EQ(motion->sMotionStatusEnd(), (_MotionStatus_{0, 0, 1}));
    EXPECT_EQ(motion->enumRotationDegree(), 0);
}

TEST_F(Editor, CropTurnResetsToTheWholeFreePictureAndTheOptionFollows)
{
    photo->setCropFreeOrNot(false);
    editor.startEdittingCropOn(photo);
    EXPECT_EQ(editor.ppbtnCropOption()->currentIndex(), 1);
    EXPECT_FALSE(crop().bCustomized());
    // Held to 16:9 inside the 4:3 picture.
    EXPECT_NEAR(crop().getDisplayRect().width() / crop().getDisplayRect().height(), 16.0 / 9, 1e-9);
    editor.turnRight();
    EXPECT_EQ(photo->oImageCropItem()->enumRotationDegree(), 3);
    EXPECT_TRUE(photo->isCropFree());
    EXPECT_EQ(editor.ppbtnCropOption()->currentIndex(), 0);
    EXPECT_TRUE(crop().bCustomized());
    EXPECT_EQ(crop().getDisplayRect(), editor.pictureRect());
    EXPECT_FALSE(photo->oImageCropItem()->isCropped());
}

TEST_F(Editor, CropDragsAndNudgesReachTheRecord)
{
    editor.startEdittingCropOn(photo);
    const QRectF P = editor.pictureRect();
    // Shrink from the upper-right corner (the lower-left stays), then move by the arrows.
    const QPointF corner = crop().frame().topLeft() + QPointF(crop().frame().width() - 5, crop().frame().height() - 5);
    crop().mouseDown(corner);
    EXPECT_EQ(crop().enumStationaryPointType(), 0);
    crop().mouseDragged(corner - QPointF(300, 150));
    // The fixed corner's handle is yellow while resizing, green again after.
    EXPECT_TRUE(shelltest::near(shelltest::pixelYUp(shelltest::render(crop()), 6, 6), QColor(255, 255, 0), 8));
    crop().mouseUp(corner - QPointF(300, 150));
    EXPECT_LT(shelltest::pixelYUp(shelltest::render(crop()), 6, 6).red(), 150);
    auto record = photo->oImageCropItem();
    EXPECT_NEAR(record->dWidthRatio(), (P.width() - 300) / P.width(), 1e-12);
    EXPECT_NEAR(record->dHeightRatio(), (P.height() - 150) / P.height(), 1e-12);
    const double x = record->dCenterXRatio();
    pressKey(&crop(), Qt::Key_Right);
    EXPECT_NEAR(record->dCenterXRatio(), x + 1 / P.width(), 1e-12);
    // A move cannot take the crop out of the picture.
    const QPointF inside = crop().frame().center();
    drag(crop(), inside - crop().frame().topLeft(), inside - crop().frame().topLeft() + QPointF(-2000, 0));
    EXPECT_NEAR(crop().getDisplayRect().x(), P.x(), 1e-9);
    EXPECT_NEAR(record->dCenterXRatio(), record->dWidthRatio() / 2, 1e-12);

    // Held to the output: a corner drag of (+16, +50) grows the crop by 16 x 9.
    editor.cropOption(1);
    const QRectF held = crop().getDisplayRect();
    const QPointF upperRight = crop().frame().topLeft() + QPointF(crop().frame().width() - 3, crop().frame().height() - 3);
    crop().mouseDown(upperRight);
    crop().mouseDragged(upperRight + QPointF(-16, -50));
    crop().mouseUp(upperRight + QPointF(-16, -50));
    EXPECT_NEAR(crop().getDisplayRect().width(), held.width() - 16, 1e-9);
    EXPECT_NEAR(crop().getDisplayRect().height(), held.height() - 9, 1e-9);
}

TEST_F(Editor, OutputSizeChangeLeavesAFreeCropAlone)
{
    photo->oImageCropItem()->setDWidthRatio(0.5);
    photo->oImageCropItem()->setDHeightRatio(0.25);
    editor.startEdittingCropOn(photo);
    editor.updateDisplaySize(QSizeF(640, 480));
    EXPECT_NEAR(photo->oImageCropItem()->dWidthRatio() / photo->oImageCropItem()->dHeightRatio(), 2, 1e-9);
    EXPECT_NEAR(crop().getDisplayRect().width() / editor.pictureRect().width(), 0.5, 1e-9);
}

TEST_F(Editor, PreviewRendersOnTheFrameThreadAndEndsByItself)
{
    play_test::LibraryScope scope(QSizeF(320, 180));
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    photo->oMotionItem()->setDDuration(0.6);
    photo->oMotionItem()->setDMotionEndAt(0.6);
    photo->oTransitionItem()->setBBeUsed(false);
    editor.startEdittingMotionOn(photo);
    frames().keyDown(Qt::Key_Minus);
    editor.previewMotionOrNot();
    EXPECT_EQ(reports.preview, 1);
    EXPECT_TRUE(editor.bIsPreviewingMotion());
    EXPECT_EQ(editor.btnMotionPreview()->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(editor.btnDone()->isEnabled());
    // The record held the frames before the preview began.
    EXPECT_LT(photo->oMotionStatusItem()->sMotionStatusEnd().dZoomRatio, 1);
    QElapsedTimer waited;
    waited.start();
    while (editor.bIsPreviewingMotion() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(editor.bIsPreviewingMotion());
    EXPECT_TRUE(photo->offMainThread);
    EXPECT_EQ(editor.btnMotionPreview()->text(), QStringLiteral("Play"));
    EXPECT_TRUE(editor.btnDone()->isEnabled());
    EXPECT_TRUE(frames().isVisibleTo(&parent));

    // Ending the edit during a preview ends the preview first.
    editor.previewMotionOrNot();
    editor.endEditting();
    EXPECT_FALSE(editor.bIsPreviewingMotion());
    OperationThreadQueue::share()->waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
}

TEST(ScreenshotTest, MotionAndCropEditor)
{
    QWidget parent;
    parent.resize(800, 486);
    MotionCropViewController editor(&parent);
    editor.updateDisplaySize(QSizeF(1280, 720));
    auto photo = std::make_shared<EditorPhoto>(400, 300);
    photo->oMotionStatusItem()->setSMotionStatusStart({-0.3, -0.2, 0.6});
    photo->oMotionStatusItem()->setSMotionStatusEnd({0.35, 0.25, 0.9});
    editor.startEdittingMotionOn(photo);
    shelltest::checkScreenshot(parent, QStringLiteral("motion-editor-motion.png"));
    editor.endEditting();

    photo->oImageCropItem()->setDCenterXRatio(0.45);
    photo->oImageCropItem()->setDCenterYRatio(0.55);
    photo->oImageCropItem()->setDWidthRatio(0.6);
    photo->oImageCropItem()->setDHeightRatio(0.5);
    editor.startEdittingCropOn(photo);
    shelltest::checkScreenshot(parent, QStringLiteral("motion-editor-crop.png"));
}

namespace {

// The photo track of one single-photo slot as the converter's timeline.
class OneSlotTimeline : public TimelineConverterDelegate
{
public:
    explicit OneSlotTimeline(const std::shared_ptr<PhotoLineItem> &item) : track_(std::make_shared<PhotoTrackRecords>())
    {
        track_->setSlots({PhotoTemplateSlot::singlePhoto(item)});
        play_.setPhotoLineViewController(track_);
        play_.clearPlay();
    }
    double videoDuration() override { return track_->totalDuration(); }
    kv::Picture getVideoImageAtTime(double time) override { return play_.getVideoImageAtTime(time); }
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override { return {}; }

private:
    std::shared_ptr<PhotoTrackRecords> track_;
    PlayControl play_;
};

// The first column (left to right) of `row` whose pixel is nearer `to` than `from`.
int firstColumnNear(const uchar *rgb, int width, int row, QColor from, QColor to)
{
    for (int x = 0; x < width; ++x) {
        const uchar *p = rgb + (qsizetype(row) * width + x) * 3;
        const auto distance = [p](QColor c) {
            return std::abs(p[0] - c.red()) + std::abs(p[1] - c.green()) + std::abs(p[2] - c.blue());
        };
        if (distance(to) < distance(from))
            return x;
    }
    return -1;
}

int firstRowNear(const uchar *rgb, int width, int height, int column, QColor from, QColor to)
{
    for (int y = 0; y < height; ++y) {
        const uchar *p = rgb + (qsizetype(y) * width + column) * 3;
        const auto distance = [p](QColor c) {
            return std::abs(p[0] - c.red()) + std::abs(p[1] - c.green()) + std::abs(p[2] - c.blue());
        };
        if (distance(to) < distance(from))
            return y;
    }
    return -1;
}

} // namespace

// A motion drawn in the editor is the motion of the movie: the movie's last frame (the end of
// the motion) shows exactly what the end frame enclosed on the picture.
TEST(MotionEditorExport, TheMovieEndsOnTheFramingDrawn)
{
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    kvtest::FixtureDir dir;
    play_test::LibraryScope scope(QSizeF(320, 180));

    // Four quadrants meeting at (200, 150) of a 400 x 300 photo (Qt rows: blue and white on top).
    const QColor blue(30, 60, 220), white(245, 245, 245), red(220, 40, 30), green(40, 200, 60);
    QImage quadrants(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            quadrants.setPixelColor(x, y, y < 150 ? (x < 200 ? blue : white) : (x < 200 ? red : green));
    auto photo = std::make_shared<EditorPhoto>(quadrants);
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    photo->oMotionItem()->setDDuration(2);
    photo->oMotionItem()->setDMotionEndAt(1); // at rest on the end framing for the last second
    photo->oMotionItem()->setDFadeInDuration(0);
    photo->oMotionItem()->setDFadeOutDuration(0);
    photo->oTransitionItem()->setBBeUsed(false);

    // Draw: the end frame made smaller and moved up and to the left, over the quadrants' corner.
    QWidget parent;
    parent.resize(800, 486);
    MotionCropViewController editor(&parent);
    editor.updateDisplaySize(QSizeF(320, 180));
    editor.startEdittingMotionOn(photo);
    MotionEditView &frames = *editor.vMotionEditView();
    const QPointF centre = frames.rctEndFrame().center();
    drag(frames, centre, centre, 0); // the overlap: a click switches to the end frame
    ASSERT_EQ(frames.enumMotionFrameType(), 1);
    for (int i = 0; i < 90; ++i)
        pressKey(&frames, Qt::Key_Minus);
    const QPointF c = frames.rctEndFrame().center();
    drag(frames, c, c + QPointF(-37, 23));
    const QRectF P = editor.pictureRect(), E = frames.rctEndFrame();
    editor.endEditting();

    // Where the quadrants' corner stands in the output, y down.
    const double sx = 400 / P.width(), sy = 300 / P.height();
    const QRectF R((E.x() - P.x()) * sx, (E.y() - P.y()) * sy, E.width() * sx, E.height() * sy); // y up
    const double cornerX = (200 - R.x()) * 320 / R.width();
    const double cornerY = 180 - (150 - R.y()) * 180 / R.height();
    ASSERT_GT(cornerX, 40);
    ASSERT_LT(cornerX, 280);
    ASSERT_GT(cornerY, 30);
    ASSERT_LT(cornerY, 150);

    OneSlotTimeline timeline(photo);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 320;
    format.height = 180;
    format.framerate = 30;
    format.frameTime = 1;
    format.video_bitrate = 4000000;
    auto converter = std::make_shared<TimelineConverter>();
    converter->setDelegate(&timeline);
    converter->setFormat(format);
    g_isConverting = true;
    const QString out = dir.file(QStringLiteral("drawn.mov"));
    ASSERT_TRUE(converter->exportToFile(out));
    QElapsedTimer timer;
    timer.start();
    while (!converter->isConvertFinished() && timer.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    g_isConverting = false;
    qputenv("XDG_CACHE_HOME", oldCache);
    ASSERT_TRUE(converter->isConvertFinished());
    ASSERT_FALSE(converter->isFailed()) << converter->errorString().toStdString();

    const QByteArray rgb = encodetest::decodeRgb(out, 100);
    const qsizetype frameBytes = 320 * 180 * 3;
    ASSERT_GE(rgb.size(), frameBytes * 60);
    const uchar *last = reinterpret_cast<const uchar *>(rgb.constData()) + (rgb.size() / frameBytes - 1) * frameBytes;
    // Across a row in the upper half: blue gives way to white at the corner's x; down a column
    // in the left half: blue gives way to red at the corner's y.
    const int row = int(cornerY / 2), column = int(cornerX / 2);
    EXPECT_NEAR(firstColumnNear(last, 320, row, blue, white), cornerX, 2);
    EXPECT_NEAR(firstRowNear(last, 320, 180, column, blue, red), cornerY, 2);
}
