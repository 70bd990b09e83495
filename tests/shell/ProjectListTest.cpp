// The project cards and the project list over a real project store: filling, the rounded
// picture, the cached backgrounds, row geometry, choosing, opening, deleting (asked first) and
// renaming (unsafe names refused, good ones written at once).
#include "shell/ProjectInfoSetViewController.h"
#include "shell/ProjectStoreTestSupport.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/ProjectGlobals.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace storetest;

namespace {

QImage stripes(QSize size, bool vertical)
{
    // Three equal stripes: red, green, blue (left to right, or top to bottom).
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        if (vertical)
            p.fillRect(QRectF(size.width() * i / 3.0, 0, size.width() / 3.0 + 1, size.height()), colours[i]);
        else
            p.fillRect(QRectF(0, size.height() * i / 3.0, size.width(), size.height() / 3.0 + 1), colours[i]);
    }
    return image;
}

struct ListFixture : ::testing::Test {
    QTemporaryDir dir;
    QString projects;
    RecordingDelegate delegate;
    ProjectStore store;
    ProjectInfoSetViewController list;

    void SetUp() override
    {
        projects = QDir(dir.path()).filePath("ProjectInfo");
        QDir().mkpath(projects);
        store.setDelegate(&delegate);
        list.setProjectStore(&store);
        list.resize(320, 500 + ProjectInfoSetViewController::kButtonBarHeight);
        list.show();
    }
    void writeProjects(int count)
    {
        for (int i = 0; i < count; ++i)
            writeProject(projects, QStringLiteral("2026-01-%1 09:00:00").arg(i + 1, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Project %1").arg(i + 1));
    }
};

} // namespace

TEST(ProjectCardTest, FillsNameLengthSizeAndDate)
{
    const struct
    {
        QString name;
        qint64 length;
        QSizeF size;
        const char *lengthText, *sizeText;
        QString damage;
    } cases[] = {
        {QString(), 3725, QSizeF(1280, 720), "01:02:05", "1280x720", {}},
        {"Holiday", 0, QSizeF(720.9, 576.2), "00:00:00", "720x576", {}},
        {"Long", 360000, QSizeF(1920, 1080), "100:00:00", "1920x1080", {}},
        // A damaged project says so instead of its length, the reason in its tip.
        {"Broken", 42, QSizeF(1280, 720), "Damaged", "1280x720", "Its file \"ProjectData\" cannot be read"},
    };
    for (const auto &c : cases) {
        ProjectInfoViewController card;
        auto record = std::make_shared<ProjectInfoItem>();
        record->strProjectName = c.name;
        record->iProjectLength = c.length;
        record->szProjectResolution = c.size;
        record->strProjectCreationDate = "2026-03-01 10:00:00";
        record->strDamage = c.damage;
        card.updateInterfaceWith(record);
        EXPECT_EQ(card.nameField()->text(), c.name);
        EXPECT_EQ(card.infoView()->toolTip(), c.damage);
        EXPECT_EQ(card.lengthText(), c.lengthText);
        EXPECT_EQ(card.sizeText(), c.sizeText);
        EXPECT_EQ(card.dateText(), "2026-03-01 10:00:00");
        EXPECT_TRUE(card.isRelatedTo(record.get()));
    }
}

TEST(ProjectCardTest, PictureFillsTheBoxAndIsRounded)
{
    const QSize box(80, 60);
    // Wider than the box: fills the height, cut left and right (only the middle stripe shows).
    const QImage wide = ProjectInfoViewController::roundedPreview(stripes(QSize(300, 60), true), box, 4);
    ASSERT_EQ(wide.size(), box);
    EXPECT_EQ(wide.pixelColor(2, 30), QColor(Qt::green));
    EXPECT_EQ(wide.pixelColor(77, 30), QColor(Qt::green));
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 0); // rounded corner
    // Taller: fills the width, cut at top and bottom.
    const QImage tall = ProjectInfoViewController::roundedPreview(stripes(QSize(80, 240), false), box, 4);
    EXPECT_EQ(tall.pixelColor(40, 2), QColor(Qt::green));
    EXPECT_EQ(tall.pixelColor(40, 57), QColor(Qt::green));
    // No picture, a zero radius or an empty box: none.
    EXPECT_TRUE(ProjectInfoViewController::roundedPreview(QImage(), box, 4).isNull());
    EXPECT_TRUE(ProjectInfoViewController::roundedPreview(wide, box, 0).isNull());
    EXPECT_TRUE(ProjectInfoViewController::roundedPreview(wide, QSize(0, 60), 4).isNull());
}

TEST(ProjectCardTest, LooksAndCachedBackgrounds)
{
    // Equal arguments reuse the drawn picture; another size replaces it.
    const QImage a = backChoosenImage(300, 74, 6), b = backChoosenImage(300, 74, 6);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(backChoosenImage(200, 74, 6).cacheKey(), a.cacheKey());

    ProjectInfoViewController card;
    card.resize(320, 86);
    const auto probe = [&] { return shelltest::pixelYUp(shelltest::render(card), 10, 43); };
    EXPECT_EQ(probe().alpha(), 0); // neither: no background
    card.getApplied();
    const QColor applied = probe();
    card.getChoosen(); // chosen and applied: the chosen background
    const QColor chosen = probe();
    EXPECT_GT(chosen.blue(), applied.blue() + 20);
    EXPECT_TRUE(shelltest::near(chosen, QColor(65, 90, 132), 12));
}

TEST_F(ListFixture, TenCardsFillAnEightHundredSixtyPointColumnNewestFirst)
{
    writeProjects(10);
    store.updateProjectInfoDirecotry(projects);
    list.finishAnimation();
    ASSERT_EQ(list.cards().size(), 10);
    EXPECT_EQ(list.scrollArea()->viewport()->height(), 500);
    EXPECT_EQ(list.documentView()->height(), 860);
    EXPECT_EQ(list.cards()[0]->geometry(), QRect(0, 0, 320, 86)); // the top row
    EXPECT_EQ(list.cards()[9]->geometry().bottom() + 1, 860);
    EXPECT_EQ(list.cards()[0]->nameField()->text(), "Project 10");
    // The open project's card is applied and chosen.
    ProjectInfoViewController *open = list.projectInfoViewControllerOfItem(store.oCurrentProjectInfoItem().get());
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isApplied());
    EXPECT_EQ(list.oCurrentViewController(), open);
}

TEST_F(ListFixture, OneCardHugsTheTopWithoutAnimationAndANewOneSlidesIn)
{
    store.setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)); });
    store.updateProjectInfoDirecotry(projects); // creates "New Project"
    ASSERT_EQ(list.cards().size(), 1);
    EXPECT_FALSE(list.isAnimating());
    EXPECT_EQ(list.documentView()->height(), 500);
    EXPECT_EQ(list.cards()[0]->y(), 0);

    ProjectInfoViewController *first = list.cards()[0];
    store.setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5)); });
    ASSERT_TRUE(store.createProject());
    ASSERT_EQ(list.cards().size(), 2);
    EXPECT_EQ(list.cards()[1], first); // the card is reused
    EXPECT_TRUE(list.isAnimating());
    EXPECT_LT(list.cards()[0]->y(), 0); // starts above the top
    list.finishAnimation();
    EXPECT_EQ(list.cards()[0]->y(), 0);
    EXPECT_EQ(list.cards()[1]->y(), 86);
    EXPECT_TRUE(list.cards()[0]->isApplied());
    EXPECT_FALSE(first->isApplied());
}

TEST_F(ListFixture, ChooseOpenAndTheOpenButton)
{
    writeProjects(3);
    store.updateProjectInfoDirecotry(projects);
    list.finishAnimation();
    // A card that is not the open project.
    ProjectInfoViewController *third = *std::find_if(list.cards().begin(), list.cards().end(),
                                                     [](auto *c) { return !c->isApplied(); });
    QTest::mouseClick(third->infoView(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(list.oCurrentViewController(), third);
    EXPECT_TRUE(third->isChoosen());
    EXPECT_EQ(std::count_if(list.cards().begin(), list.cards().end(), [](auto *c) { return c->isChoosen(); }), 1);

    delegate.calls.clear();
    QTest::mouseDClick(third->infoView(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(store.oCurrentProjectInfoItem(), third->projectInfo());
    EXPECT_TRUE(third->isApplied());
    EXPECT_EQ(delegate.calls, QStringList({"close", "open"}));

    delegate.calls.clear();
    list.openProject(); // the chosen card is the open project: nothing
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(ListFixture, DeleteAsksFirst)
{
    writeProjects(2);
    store.updateProjectInfoDirecotry(projects);
    list.finishAnimation();
    ProjectInfoViewController *card = list.cards()[1];
    const QString folder = projects + "/2026-01-01 09:00:00";
    {
        AnsweringAlerts cancel(kv::AlertDefaultReturn);
        QTest::mouseClick(card->deleteView(), Qt::LeftButton);
        EXPECT_EQ(cancel.asked.size(), 1);
        EXPECT_EQ(list.cards().size(), 2);
        EXPECT_TRUE(QFileInfo::exists(folder));
    }
    AnsweringAlerts confirm(kv::AlertAlternateReturn);
    card->infoView()->setFocus();
    QTest::keyClick(card->infoView(), Qt::Key_Backspace); // Delete on the card
    EXPECT_EQ(confirm.asked.size(), 1);
    EXPECT_EQ(list.cards().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ListFixture, RenameRefusesUnsafeNamesAndWritesGoodOnesAtOnce)
{
    writeProjects(1);
    store.updateProjectInfoDirecotry(projects);
    ProjectInfoViewController *card = list.cards()[0];
    ProjectTextField *field = card->nameField();
    // A click on the name of a card not chosen chooses it and starts editing the name.
    list.show();
    list.activateWindow();
    if (QTest::qWaitForWindowActive(&list)) {
        card->loseChoosen();
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_TRUE(card->isChoosen());
        EXPECT_TRUE(field->hasFocus());
    }
    const struct
    {
        const char *typed;
        bool accepted;
    } names[] = {{"a/b", false}, {"a:b", false}, {"..", false}, {"", false}, {"Summer 2026", true}};
    for (const auto &n : names) {
        AnsweringAlerts answer(kv::AlertDefaultReturn);
        const QString before = card->projectInfo()->strProjectName;
        card->nameEditingBegan();
        field->setText(QString::fromUtf8(n.typed));
        card->nameEditingEnded();
        if (n.accepted) {
            EXPECT_TRUE(answer.asked.isEmpty()) << n.typed;
            EXPECT_EQ(card->projectInfo()->strProjectName, n.typed);
        } else {
            EXPECT_EQ(answer.asked.size(), 1) << n.typed; // told why
            EXPECT_EQ(field->text(), before) << n.typed;  // the field shows the old name again
            EXPECT_EQ(card->projectInfo()->strProjectName, before) << n.typed;
        }
    }
    // Written at once: the record on disk has the new name.
    auto reread = kv::objectFromVariant<ProjectInfoItem>(
        kv::KeyedUnarchiver::unarchiveObjectWithFile(store.currentProjectPath() + "/ProjectInfo"));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->strProjectName, "Summer 2026");
    EXPECT_EQ(delegate.calls.last(), "name:Summer 2026");
}
