// Every control a user operates carries an accessible name, so a screen reader can use the
// windows and the tests that drive the program from outside can find each control by role and
// name. The real main window over the timeline editor's tracks, with photos, a clip, a title,
// music and a voice-over clip, is walked in the states a user meets: the timeline with the
// template pane, an item being edited, the audio clip editor, the export popover, the export
// window for a movie and for a DVD, the progress windows, the custom size sheet and the
// project list. The named controls of the roads are checked by name and role as well.
#include "ProjectStoreTestSupport.h"

#include "editor/MusicItemView.h"
#include "editor/PhotoLineViewController.h"
#include "editor/PhotoTemplateView.h"
#include "editor/TextItemView.h"
#include "editor/TransitionViewItem.h"
#include "inspector/PanelViews.h"
#include "inspector/QuartzPreviewView.h"
#include "inspector/TemplateButtonBackView.h"
#include "platform/ui/Popover.h"
#include "shell/AppStartup.h"
#include "shell/CustomExportSizeWndController.h"
#include "shell/ExportController.h"
#include "shell/ExportMenuViewController.h"
#include "shell/ExportWndController.h"
#include "shell/ImportProgressWndController.h"
#include "shell/MainWndController.h"
#include "shell/MainWndEditorTracks.h"
#include "shell/ProgressWndController.h"
#include "shell/ProjectInfoViewController.h"
#include "shell/SingleMenuView.h"
#include "support/MediaFixtures.h"
#include "timeline/model/ProjectGlobals.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace {

// Widgets that draw a control themselves: each must show a role of its own.
bool isPaintedControl(QWidget *w)
{
    return dynamic_cast<SingleExportItemView *>(w) || dynamic_cast<PhotoTemplateView *>(w) ||
           dynamic_cast<TransitionViewItem *>(w) || dynamic_cast<PhotoItemView *>(w) ||
           dynamic_cast<TrackClipView *>(w) || dynamic_cast<QuartzPreviewView *>(w) ||
           dynamic_cast<SingleMenuView *>(w) || dynamic_cast<ProjectInfoView *>(w) ||
           dynamic_cast<ProjectDeleteView *>(w) || dynamic_cast<TemplateButtonBackView *>(w) ||
           dynamic_cast<TopTitleView *>(w) || dynamic_cast<SliderBarBand *>(w) || dynamic_cast<ZoomBackView *>(w);
}

bool isOperable(QWidget *w, QAccessibleInterface *iface)
{
    if (qobject_cast<QScrollBar *>(w))
        return false; // scroll bars go unnamed by convention
    if (qobject_cast<QLineEdit *>(w) && (qobject_cast<QComboBox *>(w->parentWidget()) ||
                                         qobject_cast<QAbstractSpinBox *>(w->parentWidget())))
        return false; // the editor inside a pop-up or spin box, which carries the name
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSlider *>(w) ||
        qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTextEdit *>(w) ||
        qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractItemView *>(w))
        return true;
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::ListItem:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Canvas:
    case QAccessible::ToolBar:
        return true;
    default:
        return false;
    }
}

QString describe(QWidget *w)
{
    QString path;
    for (QWidget *p = w; p; p = p->parentWidget())
        path.prepend(QStringLiteral("/%1").arg(QString::fromLatin1(typeid(*p).name())));
    const QRect g(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return QStringLiteral("%1 at %2,%3 %4x%5").arg(path).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

// The visible, enabled, operable controls under `root` that a screen reader could not name,
// the painted controls without a role, and the unnamed drawn parts and view items.
QStringList unnamedControls(QWidget *root)
{
    QStringList missing;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface)
            continue;
        if (isPaintedControl(w) && iface->role() == QAccessible::Client)
            missing << QStringLiteral("no role: ") + describe(w);
        if (isOperable(w, iface) && iface->text(QAccessible::Name).trimmed().isEmpty())
            missing << QStringLiteral("no name: ") + describe(w);
        // Drawn parts and the items of views (first rows only): named as well.
        for (int i = 0; i < std::min(iface->childCount(), 40); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (child && !child->object() && child->role() != QAccessible::Row &&
                child->role() != QAccessible::ColumnHeader && child->role() != QAccessible::RowHeader &&
                child->text(QAccessible::Name).trimmed().isEmpty())
                missing << QStringLiteral("unnamed child %1 (role %2) of ").arg(i).arg(int(child->role())) + describe(w);
        }
    }
    return missing;
}

// Every interface under `root` (widgets and their drawn parts), depth first.
void forEachInterface(QAccessibleInterface *iface, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0)
{
    if (!iface || depth > 40)
        return;
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        forEachInterface(iface->child(i), visit, depth + 1);
}

// The first visible interface of that name (and role, unless -1). A pop-up, whose name on
// Linux is its current item, carries its name as its description.
QAccessibleInterface *findNamed(QWidget *root, const QString &name, int role = -1)
{
    QAccessibleInterface *found = nullptr;
    forEachInterface(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface *iface) {
        const QString shown = iface->role() == QAccessible::ComboBox ? iface->text(QAccessible::Description)
                                                                      : iface->text(QAccessible::Name);
        if (!found && shown == name && !iface->state().invisible && (role < 0 || int(iface->role()) == role))
            found = iface;
    });
    return found;
}

// The widgets of that class under `root` (findChildren needs Q_OBJECT, which these lack).
template <class T>
QList<T *> widgetsOf(QWidget *root)
{
    QList<T *> found;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w))
            found << t;
    return found;
}

template <class Ready>
bool waitFor(Ready ready, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms)
        QTest::qWait(20);
    return ready();
}

class AccessibleNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppStartup::resetProcessState();
        for (int i = 0; i < 2; ++i)
            photos_ << kvtest::makeImage(media_, QStringLiteral("photo%1.jpg").arg(i), 640, 480);
        photos_ << kvtest::makeVideo(media_, QStringLiteral("clip.mp4"), 1.0, 160, 120);
        song_ = kvtest::makeTone(media_, QStringLiteral("song.wav"), 6.0);
        voice_ = kvtest::makeTone(media_, QStringLiteral("voice.wav"), 2.0, 660);
        ASSERT_FALSE(photos_.contains(QString()) || song_.isEmpty() || voice_.isEmpty()) << "ffmpeg needed";
        g_TempPath = data_.filePath(QStringLiteral("tmp"));
        QDir().mkpath(g_TempPath.get());
        MainWndController::Options options;
        options.dataFolder = data_.path();
        options.mediaRoots = {media_.path(), media_.path(), media_.path()};
        controller_ = MainWndController::withEditorTracks(options);
        controller_->awakeFromNib();
        EditorTracks &tracks = *controller_->editorTracks();
        // Every slot after the first gets a transition.
        tracks.photo->controller().setRandomGenerator([n = 0u]() mutable { return n++; });
        tracks.photo->loadTemplateFromPaths(photos_, -1);
        tracks.photo->controller().waitForImports();
        ASSERT_TRUE(waitFor([&] {
            return tracks.photo->controller().slotCount() == 3 && !controller_->importProgress()->isStartProgress();
        }));
        tracks.music->loadAudioItemFromPaths({song_}, -1);
        tracks.voiceOver().loadAudioItemFromPaths({voice_}, 300);
        controller_->addText();
        window()->show();
        QTest::qWait(300); // the debounced change and the thumbnails
    }

    void TearDown() override
    {
        controller_.reset();
        AppStartup::resetProcessState();
    }

    QWidget *window() { return controller_->window(); }

    kvtest::FixtureDir media_;
    QTemporaryDir data_;
    QStringList photos_;
    QString song_, voice_;
    storetest::AnsweringAlerts alerts_{kv::AlertDefaultReturn};
    std::unique_ptr<MainWndController> controller_;
};

} // namespace

TEST_F(AccessibleNamesTest, TheTimelineAndTheTemplatePane)
{
    controller_->templateButtonBackView()->clickAt(QPointF(60, 14)); // motions: the pane slides in
    ASSERT_TRUE(waitFor([&] { return controller_->bIsQuartzVisible() && !controller_->isQuartzAnimating(); }));
    EXPECT_EQ(unnamedControls(window()), QStringList());

    const struct {
        const char *name;
        QAccessible::Role role;
    } named[] = {
        {"Play", QAccessible::Button},          {"Record Voice-over", QAccessible::Button},
        {"Import Photos", QAccessible::Button}, {"Import Music", QAccessible::Button},
        {"Add Text", QAccessible::Button},      {"Edit", QAccessible::Button},
        {"Delete", QAccessible::Button},        {"Export", QAccessible::Button},
        {"Output size", QAccessible::ComboBox}, {"Zoom", QAccessible::Slider},
        {"Zoom In", QAccessible::Button},       {"Zoom Out", QAccessible::Button},
        {"Slideshow Themes", QAccessible::Button}, {"Motion Themes", QAccessible::Button},
        {"Transition", QAccessible::Button},    {"Text Themes", QAccessible::Button},
        {"Play-head bar", QAccessible::Slider}, {"Preview", QAccessible::Graphic},
        {"Play time", QAccessible::StaticText}, {"Photo track", QAccessible::List},
        {"Text track", QAccessible::List},      {"Music track", QAccessible::List},
        {"Voice-over track", QAccessible::List}, {"Slot 1", QAccessible::ListItem},
        {"Slot 3", QAccessible::ListItem},      {"Transition 1", QAccessible::ListItem},
        {"photo0.jpg", QAccessible::ListItem},  {"clip.mp4", QAccessible::ListItem},
        {"song.wav", QAccessible::ListItem},    {"voice.wav", QAccessible::ListItem},
        {"Media", QAccessible::Button},         {"Projects", QAccessible::Button},
    };
    for (const auto &n : named)
        EXPECT_NE(findNamed(window(), QString::fromLatin1(n.name), n.role), nullptr) << n.name;
    QAccessibleInterface *motions = findNamed(window(), QStringLiteral("Motion Themes"));
    ASSERT_NE(motions, nullptr);
    EXPECT_TRUE(motions->state().checked) << "the pressed segment";
    EXPECT_EQ(findNamed(window(), QStringLiteral("Play time"))->text(QAccessible::Description),
              QStringLiteral("00:00:00.00"));

    // Each slot and transition box is where it is drawn, named in track order.
    QList<PhotoTemplateView *> slots = controller_->editorTracks()->photo->controller().slots();
    for (int i = 0; i < slots.size(); ++i) {
        QAccessibleInterface *slot = QAccessible::queryAccessibleInterface(slots[i]);
        EXPECT_EQ(slot->text(QAccessible::Name), QStringLiteral("Slot %1").arg(i + 1));
        EXPECT_EQ(slot->rect(), QRect(slots[i]->mapToGlobal(QPoint(0, 0)), slots[i]->size()));
    }
    // The text clip is named by its text; the template tiles by their templates.
    const QList<TextItemView *> texts = widgetsOf<TextItemView>(window());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(texts[0])->text(QAccessible::Name).isEmpty());
    int tiles = 0;
    for (QuartzPreviewView *tile : widgetsOf<QuartzPreviewView>(window()))
        if (tile->isVisible()) {
            ++tiles;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name),
                      QFileInfo(tile->strTitle()).completeBaseName());
        }
    EXPECT_GT(tiles, 0);
}

TEST_F(AccessibleNamesTest, TheItemEditorsAndTheAudioClipEditor)
{
    PhotoLineViewController &photos = controller_->editorTracks()->photo->controller();
    photos.chooseTemplate(photos.slots().at(0), false);
    ASSERT_TRUE(waitFor([&] { return controller_->currentChooseItemType() == 1; }));
    controller_->editItem();
    ASSERT_TRUE(controller_->isEditing());
    QTest::qWait(200);
    EXPECT_EQ(unnamedControls(window()), QStringList());
    for (const char *name : {"Brightness", "Saturation", "Contrast", "Duration"})
        EXPECT_NE(findNamed(window(), QString::fromLatin1(name), QAccessible::Slider), nullptr) << name;
    controller_->editItem(); // Done

    MusicItemView *song = nullptr;
    for (MusicItemView *clip : widgetsOf<MusicItemView>(window()))
        if (!clip->isRecordViewControl())
            song = clip;
    ASSERT_NE(song, nullptr);
    song->chooseTheItem();
    ASSERT_TRUE(waitFor([&] { return controller_->currentChooseItemType() == 4; }));
    controller_->editItem();
    ASSERT_TRUE(controller_->isEditing());
    EXPECT_EQ(unnamedControls(window()), QStringList());
    EXPECT_NE(findNamed(window(), QStringLiteral("Trim"), QAccessible::Canvas), nullptr);
}

TEST_F(AccessibleNamesTest, TheExportPopoverAndTheExportWindows)
{
    controller_->exportMovie();
    kv::ui::Popover *popover = controller_->exportController()->popover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(unnamedControls(popover), QStringList());
    for (const char *row : {"YouTube...", "Facebook...", "Movie...", "iTunes...", "DVD..."})
        EXPECT_NE(findNamed(popover, QString::fromLatin1(row), QAccessible::Button), nullptr) << row;
    popover->hide();

    ExportWndController *exportWindow = controller_->exportController()->exportWndController();
    for (int code : {2, 0}) {
        exportWindow->shareVideoFormat(code);
        exportWindow->show();
        EXPECT_EQ(unnamedControls(exportWindow), QStringList()) << "destination " << code;
        exportWindow->hide();
    }
    for (QWidget *sheet : {static_cast<QWidget *>(controller_->exportController()->progressWndController()),
                           static_cast<QWidget *>(controller_->customExportSize()->window()),
                           static_cast<QWidget *>(controller_->importProgress()->window())}) {
        sheet->show();
        EXPECT_EQ(unnamedControls(sheet), QStringList()) << typeid(*sheet).name();
        sheet->hide();
    }
}

TEST_F(AccessibleNamesTest, TheProjectList)
{
    controller_->mediaPanel()->switchToMediaBrowserType(UniversalMediaViewController::Projects);
    QTest::qWait(50);
    EXPECT_EQ(unnamedControls(window()), QStringList());
    EXPECT_NE(findNamed(window(), QStringLiteral("Delete Project"), QAccessible::Button), nullptr);
    EXPECT_NE(findNamed(window(), QStringLiteral("Project name"), QAccessible::EditableText), nullptr);
}
