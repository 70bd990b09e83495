// The timeline's four tracks in the program's own window (the editor's track controllers, not
// stand-ins), as a user meets them: drops and clicks anywhere along each track, found by Qt
// from the window point as the platform's events are; zoom and window resizes; the mouse
// wheel; the zoom control's drawn marks; Import Music; drops and drags on transition boxes;
// the play-head of a newly opened project; a voice-over that cannot be placed.
#include "ProjectStoreTestSupport.h"

#include "editor/MusicItemRecord.h"
#include "editor/MusicItemView.h"
#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "editor/RecordAudioWndController.h"
#include "editor/TextItemView.h"
#include "editor/TransitionViewItem.h"
#include "editor/ZoomBackView.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/ui/OpenPanelService.h"
#include "shell/AppStartup.h"
#include "shell/ImportProgressWndController.h"
#include "shell/ProjectStore.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/SliderBarView.h"
#include "support/DropEvents.h"
#include "support/MediaFixtures.h"
#include "support/ToneMicrophone.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/model/TransitionItem.h"
#include "timeline/render/RenderController.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>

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

QMimeData *fileDrag(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

QMimeData *templateDrag(int type, const QString &name)
{
    TemplateDragPayload payload;
    payload.enumQuartzType = type;
    payload.strQuartzName = name;
    payload.strSenderId = TemplateDragPayload::thisProcessId();
    return payload.toMimeData();
}

// Mouse and wheel events at a window point, handed to the window as the platform hands them
// (spontaneous): Qt finds the widget under the point, or the one holding the pressed button,
// and passes what a widget leaves on to its parents.
void mouseAtWindow(QWidget *window, QEvent::Type type, const QPoint &at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(window->mapToGlobal(at)), button, held, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window->windowHandle(), &event); // sendEvent would make it non-spontaneous
}

void clickAtWindow(QWidget *window, const QPoint &at)
{
    mouseAtWindow(window, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouseAtWindow(window, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void wheelAtWindow(QWidget *window, const QPoint &at, const QPoint &angle)
{
    QWheelEvent event(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window->windowHandle(), &event); // sendEvent would make it non-spontaneous
}

QString transitionName(const PhotoTemplateView *slot)
{
    const auto record = slot->photoPlayData();
    return record && record->oTransitionItem() ? record->oTransitionItem()->strTransitionName() : QString();
}

class AnsweringOpenPanel : public kv::ui::OpenPanelService
{
public:
    explicit AnsweringOpenPanel(QStringList answer) : answer_(std::move(answer)) { setCurrent(this); }
    ~AnsweringOpenPanel() override { setCurrent(nullptr); }
    QStringList runModal(const kv::ui::OpenPanelRequest &, QWidget *) override { return answer_; }

private:
    QStringList answer_;
};

// The program's window over the editor's tracks, shown (offscreen), with a private data folder.
class TracksWindowRig
{
public:
    void open()
    {
        AppStartup::resetProcessState();
        kv::AudioBackend::setCurrent(kv::NullAudioSink::create());
        savedTemp_ = g_TempPath.get();
        g_TempPath = data_.filePath("tmp");
        QDir().mkpath(g_TempPath.get());
        MainWndController::Options options;
        options.dataFolder = data_.path();
        options.mediaRoots = {media_.path(), data_.filePath("none"), data_.filePath("none")};
        window_ = MainWndController::withEditorTracks(options);
        window_->awakeFromNib();
        photo().setRandomGenerator([n = 0u]() mutable { return n++; });
        window_->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->window()));
    }
    void close()
    {
        window_.reset();
        g_TempPath = savedTemp_;
        kv::AudioBackend::setCurrent(nullptr);
        AppStartup::resetProcessState();
    }

    EditorTracks &tracks() { return *window_->editorTracks(); }
    PhotoLineViewController &photo() { return tracks().photo->controller(); }
    MusicLineViewController &music() { return tracks().music->controller(); }
    TextLineViewController &text() { return tracks().text->controller(); }
    QWidget *top() { return window_->window(); }
    QStringList photos(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << kvtest::makeImage(media_, QStringLiteral("photo%1.jpg").arg(i), 320, 240);
        return paths;
    }
    void waitForImports()
    {
        photo().waitForImports();
        ASSERT_TRUE(waitFor([&] { return !window_->importProgress()->isStartProgress(); }));
    }
    void importPhotos(int count)
    {
        photo().loadTemplateFromPaths(photos(count), -1);
        waitForImports();
        ASSERT_EQ(photo().slotCount(), count);
    }
    // The window point over a track's x, halfway up the track.
    QPoint onTrack(QWidget *track, float x) { return kvtest::windowPoint(track, QPointF(x, track->height() / 2.0)); }
    // The widget a user's pointer finds at a track's x.
    QWidget *underPointer(QWidget *track, float x) { return top()->childAt(onTrack(track, x)); }
    bool dropFiles(QWidget *track, float x, const QStringList &paths)
    {
        std::unique_ptr<QMimeData> mime(fileDrag(paths));
        return kvtest::dropAtWindowPoint(top(), onTrack(track, x), *mime);
    }

    kvtest::FixtureDir media_;
    QTemporaryDir data_;
    QString savedTemp_;
    storetest::AnsweringAlerts alerts_{kv::AlertDefaultReturn};
    std::unique_ptr<MainWndController> window_;
};

class TracksWindow : public ::testing::Test, public TracksWindowRig
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open()); }
    void TearDown() override { close(); }
};

// Every track spans the timeline, through zoom and window resizes: a song dropped at x 900 of
// the music track and a title dropped at x 800 of the text track land there and are what the
// pointer finds there.
TEST_F(TracksWindow, EveryTrackSpansTheTimelineAndTakesDropsAlongIt)
{
    importPhotos(3);
    const auto expectFullWidth = [&](const char *when) {
        const int width = window_->timeLineView()->width();
        EXPECT_GE(width, window_->scrollTimeLineView()->viewport()->width()) << when;
        for (QWidget *view : {tracks().photo->trackView(), tracks().text->trackView(), tracks().music->trackView(),
                              tracks().record->trackView()})
            EXPECT_EQ(view->width(), width) << when;
    };
    expectFullWidth("at start");

    const QString song = kvtest::makeTone(media_, QStringLiteral("song.wav"), 60.0);
    ASSERT_FALSE(song.isEmpty()) << "ffmpeg needed";
    ASSERT_TRUE(dropFiles(music().view(), 900, {song}));
    ASSERT_EQ(music().musicItems().size(), 1);
    MusicItemView *clip = music().musicItems().first();
    EXPECT_EQ(clip->frameYUp().x(), 900);
    EXPECT_EQ(underPointer(music().view(), 920), clip);

    const TemplateDicInfo title = g_renderController.get()->informationOfQuartzTypeAtIndex(QuartzType_Text, 1);
    std::unique_ptr<QMimeData> titleDrag(templateDrag(QuartzType_Text, title.value(TemplateKeys::QuartzName).toString()));
    ASSERT_TRUE(kvtest::dropAtWindowPoint(top(), onTrack(text().view(), 800), *titleDrag));
    ASSERT_EQ(text().textItems().size(), 1);
    TextItemView *titleView = text().textItems().first();
    EXPECT_EQ(titleView->frameYUp().x(), 800);
    EXPECT_EQ(underPointer(text().view(), 850), titleView);
    // A click on it chooses it.
    clickAtWindow(top(), onTrack(text().view(), 850));
    EXPECT_EQ(text().chooseTextItemData(), titleView->textLineItem());

    window_->changeSlideZoomValue(0.4f);
    expectFullWidth("zoomed out");
    window_->changeSlideZoomValue(1.0f);
    expectFullWidth("zoomed in");
    EXPECT_EQ(underPointer(text().view(), 850), titleView);
    top()->resize(1800, top()->height());
    QApplication::processEvents();
    expectFullWidth("in a wider window");
}

// Photos dropped one by one along the photo row, left to right, each land; a drop past the last
// slot appends.
TEST_F(TracksWindow, PhotosDroppedAlongThePhotoRowAllLand)
{
    const QStringList paths = photos(8);
    QScrollBar *scroll = window_->scrollTimeLineView()->horizontalScrollBar();
    for (int i = 0; i < paths.size(); ++i) {
        // Right of the last slot, scrolled into sight as a user would.
        const float x = (photo().slotCount() ? float(photo().slots().last()->geometry().right()) : 0) + 30;
        scroll->setValue(std::max(0, int(x) - window_->scrollTimeLineView()->viewport()->width() + 60));
        EXPECT_TRUE(dropFiles(photo().view(), x, {paths[i]})) << "drop " << i << " at x " << x;
        waitForImports();
        ASSERT_EQ(photo().slotCount(), i + 1) << "drop " << i << " at x " << x;
        const auto last = std::dynamic_pointer_cast<PhotoLineItemImage>(
            photo().slots().last()->aryPhotoItems().first()->photoLineItem());
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->strSourceImageName().startsWith(QStringLiteral("photo%1").arg(i))) << "drop " << i << " appended";
    }
    // Dropped on a single-photo slot (which takes only templates) or on a transition box, a
    // photo goes to the track beneath, between the slots.
    scroll->setValue(0);
    const QString more = kvtest::makeImage(media_, QStringLiteral("more.jpg"), 320, 240);
    PhotoTemplateView *second = photo().slots()[1];
    for (QWidget *target : {static_cast<QWidget *>(second), static_cast<QWidget *>(second->transitionViewItem())}) {
        const int before = photo().slotCount();
        std::unique_ptr<QMimeData> mime(fileDrag({more}));
        EXPECT_TRUE(kvtest::dropAtWindowPoint(top(), kvtest::windowPoint(target, QPointF(target->rect().center())), *mime));
        waitForImports();
        EXPECT_EQ(photo().slotCount(), before + 1);
    }
}

// Import Music places each song at the play-head (on free room) or after the last clip, at its
// own length up to the next clip and the photo track's end; the bar drawn is the span the
// preview and the export play, and it follows zoom clicks on the control's drawn marks as the
// photo track's ruler does.
TEST_F(TracksWindow, ImportMusicPlacesSongsAtTheirLengthAndTheBarsFollowTheZoom)
{
    importPhotos(3);
    const float movie = window_->getVideoLength();
    const QString song = kvtest::makeTone(media_, QStringLiteral("song.wav"), 2.5);
    ASSERT_FALSE(song.isEmpty()) << "ffmpeg needed";
    window_->playVideoOnPixel(window_->getScalePixelForTime(1.0f));
    const float playhead = std::trunc(window_->getCurrentPointx());
    {
        AnsweringOpenPanel panel({song});
        for (int i = 0; i < 5; ++i)
            window_->importAudioItem();
    }
    const QList<MusicItemView *> clips = music().musicItems();
    ASSERT_GE(clips.size(), 2);
    EXPECT_EQ(clips[0]->frameYUp().x(), playhead) << "the first at the play-head";
    const ExportAudioTracks played = window_->audioTracks();
    ASSERT_EQ(played.music.size(), clips.size());
    for (int i = 0; i < clips.size(); ++i) {
        const MusicItemRecord &clip = *clips[i]->record();
        if (i > 0) {
            EXPECT_EQ(clips[i]->frameYUp().x(), std::trunc(clips[i - 1]->frameYUp().right())) << "clip " << i << " follows";
        }
        // Its own length, or up to the photo track's end (a clip starting there keeps the
        // narrowest width).
        const float expectedEnd = std::min(clip.itemStartTime_ + 2.5f, std::max(movie, clip.itemStartTime_));
        if (clips[i]->frameYUp().width() > MusicLineViewController::kMinNewMusicWidth) {
            EXPECT_NEAR(clip.itemEndTime_, expectedEnd, 0.05) << "clip " << i;
        }
        // What plays is what is drawn.
        EXPECT_FLOAT_EQ(played.music[i].itemStartTime_, clip.itemStartTime_);
        EXPECT_FLOAT_EQ(played.music[i].itemEndTime_, clip.itemEndTime_);
        EXPECT_NEAR(window_->getScalePixelForTime(clip.itemStartTime_), clips[i]->frameYUp().x(), 0.5);
        EXPECT_NEAR(window_->getScalePixelForTime(clip.itemEndTime_), clips[i]->frameYUp().right(), 0.5);
        EXPECT_EQ(underPointer(music().view(), float(clips[i]->frameYUp().center().x())), clips[i]) << "clip " << i;
    }

    // The zoom control's drawn "−" and "+": every pixel of them is a button.
    ZoomBackView *zoom = window_->zoomControl();
    ASSERT_NE(zoom, nullptr);
    const QImage art = shelltest::render(*zoom);
    QList<QPoint> minus, plus;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            if (qGray(art.pixel(x, y)) > 150 && qAlpha(art.pixel(x, y)) > 200) {
                // Left of the knob track the "−", right of the knob (at the maximum) the "+".
                if (x < 25)
                    minus << QPoint(x, y);
                else if (x > 118)
                    plus << QPoint(x, y);
            }
    ASSERT_FALSE(minus.isEmpty());
    ASSERT_FALSE(plus.isEmpty());
    const MusicItemRecord &first = *clips[0]->record();
    const auto followsRuler = [&](const char *when) {
        // The bar stands where the photo track (the ruler's time base) puts its times.
        EXPECT_NEAR(clips[0]->frameYUp().x(), photo().getScalePixelForTime(first.itemStartTime_), 0.5) << when;
        EXPECT_NEAR(clips[0]->frameYUp().right(), photo().getScalePixelForTime(first.itemEndTime_), 0.5) << when;
        EXPECT_EQ(underPointer(music().view(), float(clips[0]->frameYUp().center().x())), clips[0]) << when;
    };
    for (const QList<QPoint> *mark : {&minus, &plus}) {
        for (const QPoint &p : *mark) {
            const float before = zoom->floatValue_();
            clickAtWindow(top(), kvtest::windowPoint(zoom, p));
            if (mark == &minus) {
                if (before > zoom->model().minValue_()) {
                    EXPECT_LT(zoom->floatValue_(), before) << "minus at " << p.x() << "," << p.y();
                }
            } else if (before < zoom->model().maxValue_()) {
                EXPECT_GT(zoom->floatValue_(), before) << "plus at " << p.x() << "," << p.y();
            }
            EXPECT_FLOAT_EQ(float(g_TimeLineRate.get()), zoom->floatValue_());
        }
        followsRuler(mark == &minus ? "zoomed out" : "zoomed in");
    }

    // A file without sound is refused with a message.
    const QString picture = kvtest::makeImage(media_, QStringLiteral("still.jpg"), 64, 48);
    AnsweringOpenPanel panel({picture});
    window_->importAudioItem();
    EXPECT_EQ(music().musicItems().size(), clips.size());
    EXPECT_EQ(alerts_.asked.count(QStringLiteral("The file could not be added to the track.")), 1);
    // Dropped on the track, it is refused with the same message once the drop is over.
    EXPECT_FALSE(music().dropAudioFiles({picture}, 40));
    EXPECT_EQ(alerts_.asked.count(QStringLiteral("The file could not be added to the track.")), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(music().musicItems().size(), clips.size());
    EXPECT_EQ(alerts_.asked.count(QStringLiteral("The file could not be added to the track.")), 2);
}

// The wheel over the tracks scrolls the timeline sideways.
TEST_F(TracksWindow, TheWheelScrollsTheTracks)
{
    importPhotos(2);
    const QString song = kvtest::makeTone(media_, QStringLiteral("song.wav"), 1.0);
    ASSERT_TRUE(music().loadAudioItemFromPaths({song}, 2600));
    QScrollBar *bar = window_->scrollTimeLineView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    wheelAtWindow(top(), onTrack(music().view(), 300), QPoint(0, -120));
    EXPECT_GT(bar->value(), 0) << "turned towards the user: later times";
    const int scrolled = bar->value();
    wheelAtWindow(top(), onTrack(photo().view(), 300 + float(scrolled)), QPoint(0, 120));
    EXPECT_LT(bar->value(), scrolled);
}

// A transition dropped on a slot's transition box becomes that slot's transition; a drag that
// starts on the box moves its slot.
TEST_F(TracksWindow, TransitionBoxesTakeTransitionsAndMoveTheirSlots)
{
    importPhotos(3);
    PhotoTemplateView *second = photo().slots()[1];
    TransitionViewItem *box = second->transitionViewItem();
    ASSERT_TRUE(box && box->isVisible());
    const QString before = transitionName(second);
    const QString wanted = before == QStringLiteral("Dissolve") ? QStringLiteral("Page Curl Mid.qtz") : QStringLiteral("Dissolve.qtz");
    std::unique_ptr<QMimeData> drag(templateDrag(QuartzType_Transition, wanted));
    const QPoint onBox = kvtest::windowPoint(box, QPointF(box->width() / 2.0, box->height() / 2.0));
    ASSERT_EQ(top()->childAt(onBox), box);
    EXPECT_TRUE(kvtest::dropAtWindowPoint(top(), onBox, *drag));
    EXPECT_NE(transitionName(second), before);
    EXPECT_TRUE(wanted.startsWith(transitionName(second))) << qPrintable(transitionName(second));
    EXPECT_FALSE(second->isAccept_()) << "the drop mark goes";

    // A file dropped on the box goes between the slots.
    const QString extra = kvtest::makeImage(media_, QStringLiteral("extra.jpg"), 320, 240);
    std::unique_ptr<QMimeData> files(fileDrag({extra}));
    EXPECT_TRUE(kvtest::dropAtWindowPoint(top(), onBox, *files));
    waitForImports();
    ASSERT_EQ(photo().slotCount(), 4);
    EXPECT_EQ(photo().slots()[2], second) << "the new photo stands before the box's slot";

    // Pressed on the box and dragged past the last slot: the slot moves there.
    const QPoint end = onTrack(photo().view(), float(photo().slots().last()->geometry().right() + 40));
    photo().setDragRunner([&](QDrag *running) { kvtest::dropAtWindowPoint(top(), end, *running->mimeData()); });
    const QPoint pressAt = kvtest::windowPoint(box, QPointF(box->width() / 2.0, box->height() / 2.0));
    mouseAtWindow(top(), QEvent::MouseButtonPress, pressAt, Qt::LeftButton);
    mouseAtWindow(top(), QEvent::MouseMove, pressAt + QPoint(QApplication::startDragDistance() + 5, 0), Qt::LeftButton);
    mouseAtWindow(top(), QEvent::MouseButtonRelease, pressAt + QPoint(QApplication::startDragDistance() + 5, 0), Qt::NoButton);
    EXPECT_EQ(photo().slots().last(), second);
}

// A project opens with its play-head at 0, whatever the last one's was.
TEST_F(TracksWindow, AnOpenedProjectStartsAtZero)
{
    ProjectStore *store = window_->projectStore();
    ASSERT_NE(store, nullptr);
    importPhotos(2);
    const auto shortProject = store->oCurrentProjectInfoItem();
    ASSERT_TRUE(window_->saveProjectInMain());
    QTest::qWait(1100); // a new project is not made within 1 s of the last request
    window_->createProject();
    ASSERT_NE(store->oCurrentProjectInfoItem(), shortProject);
    importPhotos(6);
    window_->playVideoOnPixel(photo().getPhotoLinePixelLength() - 2);
    const float farTime = window_->playControl().playTime();
    ASSERT_GT(farTime, 10.0f);
    ASSERT_TRUE(store->willOpenProjectItem(shortProject));
    ASSERT_EQ(photo().slotCount(), 2);
    ASSERT_LT(window_->getVideoLength(), farTime);
    EXPECT_FLOAT_EQ(window_->playControl().playTime(), 0.0f);
    EXPECT_FLOAT_EQ(window_->getCurrentPointx(), SliderBarView::kMinPlayPixel);
    QTest::qWait(MainWndController::kChangeDelayMs + 100);
    EXPECT_FLOAT_EQ(window_->playControl().playTime(), 0.0f) << "after the opening's refresh";
}

// A voice-over recorded with no photo on the track is not lost: it is filed with the
// recordings and the user is told why it is not on the track. With no input device, Start says
// so.
TEST_F(TracksWindow, AVoiceOverThatCannotBePlacedIsKeptAndExplained)
{
    kv::AudioBackend::setCurrent(std::make_shared<kvtest::ToneMicrophone>());
    const auto runWindow = [&](const std::function<void(RecordAudioWndController &)> &inside) {
        QTimer::singleShot(50, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                    if (auto *recordWindow = dynamic_cast<RecordAudioWndController *>(dialog))
                        inside(*recordWindow);
        });
        window_->voiceoverRecordSet();
    };
    runWindow([](RecordAudioWndController &w) { w.startRecord(); });
    ASSERT_TRUE(window_->isRecordingVoiceOver());
    QTest::qWait(800);
    window_->voiceoverRecordSet();
    EXPECT_FALSE(window_->isRecordingVoiceOver());
    EXPECT_TRUE(tracks().voiceOver().musicItems().isEmpty());
    ASSERT_FALSE(alerts_.asked.isEmpty());
    EXPECT_EQ(alerts_.asked.last(), QStringLiteral("The recording was not put on the voice-over track."));
    const QStringList filed = QDir(data_.filePath("RecordAudio")).entryList({QStringLiteral("*.m4a")}, QDir::Files);
    ASSERT_EQ(filed.size(), 1);
    EXPECT_GT(QFileInfo(QDir(data_.filePath("RecordAudio")).filePath(filed.first())).size(), 0);
}

TEST_F(TracksWindow, StartWithoutAnInputDeviceSaysSo)
{
    kv::AudioBackend::setCurrent(std::make_shared<kvtest::ToneMicrophone>(false));
    bool stillOpen = false;
    QTimer::singleShot(50, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *recordWindow = dynamic_cast<RecordAudioWndController *>(widget); recordWindow && recordWindow->isVisible()) {
                recordWindow->startRecord();
                stillOpen = recordWindow->isVisible();
                recordWindow->cancelRecord();
            }
    });
    window_->voiceoverRecordSet();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(window_->isRecordingVoiceOver());
    EXPECT_TRUE(alerts_.asked.contains(QStringLiteral("There is no audio input device.")));
}

// Recording from near the end: the playback starts again at 0, and so does the voice-over.
TEST_F(TracksWindow, AVoiceOverStartsWhereThePlaybackStarts)
{
    importPhotos(3);
    kv::AudioBackend::setCurrent(std::make_shared<kvtest::ToneMicrophone>());
    window_->playVideoOnPixel(photo().getPhotoLinePixelLength() - 2);
    QTimer::singleShot(50, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *recordWindow = dynamic_cast<RecordAudioWndController *>(widget); recordWindow && recordWindow->isVisible())
                recordWindow->startRecord();
    });
    window_->voiceoverRecordSet();
    ASSERT_TRUE(window_->isRecordingVoiceOver());
    EXPECT_NEAR(tracks().voiceOver().recordStartTime(), 0.0f, 0.05f);
    QTest::qWait(800);
    window_->voiceoverRecordSet();
    ASSERT_EQ(tracks().voiceOver().musicItems().size(), 1);
    EXPECT_NEAR(tracks().voiceOver().musicItems().first()->record()->itemStartTime_, 0.0f, 0.05f);
}

// The timeline of the program's window: photos, a title far right, a long song and a
// voice-over, zoomed out a little, drawn into docs/screenshots.
TEST(ScreenshotTest, TimelineTracksInTheWindow)
{
    TracksWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.open());
    ASSERT_NO_FATAL_FAILURE(rig.importPhotos(6));
    rig.window_->zoomControl()->setFloatValue_(0.8f);
    rig.window_->changeSlideZoomValue(0.8f);
    const QString song = kvtest::makeTone(rig.media_, QStringLiteral("Morning Walk.wav"), 40.0);
    const QString voice = kvtest::makeTone(rig.media_, QStringLiteral("Voice-over 1.wav"), 4.0, 330);
    ASSERT_FALSE(song.isEmpty() || voice.isEmpty()) << "ffmpeg needed";
    ASSERT_TRUE(rig.music().loadAudioItemFromPaths({song}, 120));
    ASSERT_TRUE(rig.tracks().voiceOver().loadAudioItemFromPaths({voice}, 260));
    rig.window_->playVideoOnPixel(760);
    rig.window_->addText();
    rig.window_->playVideoOnPixel(300);
    QTest::qWait(MainWndController::kChangeDelayMs + 100);
    QApplication::processEvents();
    const QImage window = shelltest::render(*rig.top());
    // The middle bar and the timeline below it.
    const int top = MainWndController::kWindowHeight - 24 - 250 - 40;
    shelltest::checkScreenshot(window.copy(0, top, window.width(), 290), QStringLiteral("timeline-tracks-window.png"));
    rig.close();
}

} // namespace
