// The single-template picker: its list and choice as a table without widgets, then the picker
// over the shipped template library.
#include "inspector/QuartzPreviewController.h"
#include "inspector/QuartzPreviewView.h"
#include "inspector/SinglePreviewController.h"

#include "timeline/render/RenderController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>

#include "support/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the picker in two layers: SinglePreviewMenu as plain data, filled here with three made-up
// entries, and SinglePreviewController, which puts such a menu into a combo box beside a preview
// tile. A name passed to updateWithTitle sets what is shown, while a choice by index gives back
// the name to report to the delegate. The controller takes its library either directly or from a
// template browser, and has to have it before setupWithQuartzType fills the list.
SinglePreviewMenu threeTemplates()
{
    SinglePreviewMenu menu;
    menu.setEntries({{QStringLiteral("ZoomIn.qtz"), {}, 3},
                     {QStringLiteral("ZoomOut.qtz"), {}, 3},
                     {QStringLiteral("Drift.qtz"), {}, 3}});
    menu.showFirst();
    return menu;
}

// Keeps the reported names in order, so comparing the whole list also catches a report too many.
struct Recorder : SinglePreviewControllerDelegate {
    QStringList names;
    void previewItemDidChangedToNewTitle(const QString &name) override { names << name; }
};

} // namespace

TEST(SinglePreviewMenu, ShowingByName)
{
    struct Case {
        const char *name;
        int shown, selected;
        bool custom, customItem;
    };
    // The templates take indexes 0 to 2, so the added "Custom" item is selected at 3 while no
    // template is shown (-1).
    const Case cases[] = {
        {"ZoomOut.qtz", 1, 1, false, false},
        {"Custom.qtz", -1, 3, true, true},
        {"ZoomOut", -1, -1, false, false},     // differs by its extension only: not found
        {"Unknown.qtz", -1, -1, false, false}, // nothing stale is shown
        {"", -1, -1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh menu for each case starts on its first entry, so a -1 proves that the name
        // cleared it, and no "Custom" item is carried over.
        SinglePreviewMenu menu = threeTemplates();
        menu.updateWithTitle(QString::fromLatin1(c.name));
        EXPECT_EQ(menu.shownIndex(), c.shown);
        EXPECT_EQ(menu.selectedIndex(), c.selected);
        EXPECT_EQ(menu.isCustomLook(), c.custom);
        EXPECT_EQ(menu.hasCustomItem(), c.customItem);
    }
}

TEST(SinglePreviewMenu, CustomItemComesOnceAndGoesWithAChoice)
{
    SinglePreviewMenu menu = threeTemplates();
    menu.updateWithTitle(SinglePreviewMenu::kCustomName);
    // The repeat must find the item already there and not add a second one.
    menu.updateWithTitle(SinglePreviewMenu::kCustomName);
    EXPECT_EQ(menu.itemTitles(), (QStringList{"ZoomIn", "ZoomOut", "Drift", "Custom"}));
    EXPECT_EQ(menu.choose(3), std::nullopt); // the "Custom" item: nothing to report
    EXPECT_TRUE(menu.hasCustomItem());
    EXPECT_EQ(menu.choose(2), QStringLiteral("Drift.qtz"));
    EXPECT_FALSE(menu.hasCustomItem());
    EXPECT_TRUE(menu.isCustomLook()); // until the panel restarts with the new name
    menu.updateWithTitle(QStringLiteral("Drift.qtz"));
    EXPECT_FALSE(menu.isCustomLook());
    // With "Custom" gone the valid indexes are 0 to 2, so -1 and 7 fall outside on either side and
    // give no name.
    EXPECT_EQ(menu.choose(-1), std::nullopt);
    EXPECT_EQ(menu.choose(7), std::nullopt);
}

TEST(SinglePreviewController, ListsTheLibraryAndReportsChoices)
{
    SinglePreviewController picker;
    picker.setupWithQuartzType(3); // no library yet: nothing
    EXPECT_EQ(picker.ppBtnQuartzItems()->count(), 0);

    auto library = RenderController::create();
    // Entry 1 is used below, so the type needs at least two templates.
    ASSERT_GT(library->countOfQuartzsForType(3), 1);
    Recorder recorder;
    picker.setODelegate(&recorder);
    picker.setORenderController(library);
    picker.setupWithQuartzType(3);
    QComboBox *popUp = picker.ppBtnQuartzItems();
    ASSERT_EQ(popUp->count(), library->countOfQuartzsForType(3));
    EXPECT_EQ(popUp->itemText(0), "Dissolve");
    EXPECT_EQ(popUp->currentIndex(), 0);

    // An unknown name empties the choice instead of leaving "Dissolve" selected.
    picker.updateWithTitle(QStringLiteral("Nowhere.qtz"));
    EXPECT_EQ(popUp->currentIndex(), -1);

    // Pictures and the two-space indent belong to the open menu; closing it takes the icons away
    // again.
    popUp->showPopup();
    EXPECT_EQ(popUp->itemText(1), "  " + SinglePreviewMenu::nameWithoutExtension(picker.menu().entries()[1].quartzName));
    EXPECT_FALSE(popUp->itemIcon(1).isNull());
    popUp->hidePopup();
    EXPECT_TRUE(popUp->itemIcon(1).isNull());

    picker.quartzItemDidChange(1);
    // Exactly one name: neither the setup nor updateWithTitle above reported anything, only the
    // choice did.
    EXPECT_EQ(recorder.names, QStringList{picker.menu().entries()[1].quartzName});
    EXPECT_EQ(popUp->currentIndex(), 1);
    // 68 x 51 keeps the 4:3 shape of the 100 x 75 preview frames.
    EXPECT_EQ(SinglePreviewController::menuPicture(library->quartzItemsOfQuartzType(3)[0]->imgThumbnailImage()).size(),
              QSize(68, 51));
}

// The picker of the transition panel with its menu open: pictures and indented names.
TEST(ScreenshotTest, SinglePreviewPickerMenu)
{
    auto library = RenderController::create();
    QWidget back;
    back.resize(280, 90);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(41, 41, 41));
    back.setPalette(palette);
    back.setAutoFillBackground(true);
    // Owned by its parent, which deletes it at the end of the test.
    auto *picker = new SinglePreviewController(&back);
    picker->move(10, 12);
    picker->setORenderController(library);
    picker->setupWithQuartzType(3);
    picker->updateWithTitle(QStringLiteral("Circle Open.qtz"));
    back.show();
    QComboBox *popUp = picker->ppBtnQuartzItems();
    const QImage top = shelltest::render(back);
    popUp->showPopup();
    // The open list lives in a window of its own, so a picture of the parent widget would not
    // contain it.
    QWidget *menu = popUp->view()->window();
    ASSERT_NE(menu, &back);
    // Has to be taken while the menu is open, since closing it removes the pictures.
    const QImage open = shelltest::render(*menu);
    // At most 330 rows are kept, so a longer library does not make the sheet taller.
    const QImage list = open.copy(0, 0, open.width(), std::min(open.height(), 330));
    // As wide as the wider of the two pictures, with the closed picker above and the list below
    // it.
    QImage sheet(std::max(top.width(), list.width()), top.height() + list.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(41, 41, 41));
    QPainter painter(&sheet);
    painter.drawImage(0, 0, top);
    painter.drawImage(0, top.height(), list);
    // The painter has to let go of the sheet before the image is handed on for the check.
    painter.end();
    popUp->hidePopup();
    shelltest::checkScreenshot(sheet, QStringLiteral("inspector-picker-menu.png"));
}

// With the template browser the picker's tile is a browser tile: the browser's library, its
// renderer as the tile's delegate, not draggable, and the "NONE" look for a custom motion.
TEST(SinglePreviewController, TileUsesTheBrowser)
{
    // Declared before the picker so that it is destroyed after it, as the picker's tile points to
    // it as its delegate.
    QuartzPreviewController browser(RenderController::create());
    SinglePreviewController picker;
    picker.setOQuartzPreviewController(&browser);
    // No setORenderController here: the list is filled from the browser's library.
    picker.setupWithQuartzType(1);
    QuartzPreviewView *tile = picker.vQuartzPreviewView();
    ASSERT_GT(picker.menu().count(), 0);
    EXPECT_EQ(tile->strTitle(), picker.menu().entries()[0].quartzName);
    EXPECT_EQ(tile->oDelegate, &browser);
    EXPECT_TRUE(tile->bCanPreview);
    EXPECT_FALSE(tile->bCanBeDragged);
    EXPECT_FALSE(tile->withTitle());
    EXPECT_DOUBLE_EQ(tile->dBestDuration, 3);

    picker.updateWithTitle(SinglePreviewMenu::kCustomName);
    EXPECT_TRUE(tile->isCustomType());
    // Going from the custom name to an unknown one shows that the "NONE" look is dropped too,
    // leaving a tile with no title and no preview.
    picker.updateWithTitle(QStringLiteral("Unknown.qtz"));
    EXPECT_FALSE(tile->isCustomType());
    EXPECT_TRUE(tile->strTitle().isEmpty());
    EXPECT_FALSE(tile->bCanPreview);
}
