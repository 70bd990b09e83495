// The custom output size sheet's field rules and its Apply, the size pop-up's items, and the
// import progress sheet.
#include "ProjectStoreTestSupport.h"

#include "shell/CustomExportSizeWndController.h"
#include "shell/ExportSizePopUp.h"
#include "shell/ImportProgressWndController.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CustomExportSizeTest, FieldRules)
{
    const QString invalid = "The value “%1” is invalid.", range = "The value “%1” is too large or small.",
                  multiple = "Both values should be multiples of 4 .";
    struct Case {
        QString text, alert;
    } cases[] = {{"1282", multiple},
                 {"3004", range.arg("3004")},
                 {"28", range.arg("28")},
                 {"3000", ""},
                 {"32", ""},
                 {"0032", ""},
                 {"30", multiple},
                 {"12a4", invalid.arg("12a4")},
                 {"", invalid.arg("")},
                 {"-40", invalid.arg("-40")},
                 {"99999999999999999999999", range.arg("99999999999999999999999")}};
    for (const Case &k : cases) {
        const auto alert = CustomExportSizeWndController::checkSizeText(k.text);
        EXPECT_EQ(alert ? alert->messageText : QString(), k.alert) << k.text.toStdString();
        if (alert) {
            EXPECT_EQ(alert->informativeText, "Please provide a valid value.");
        }
    }
}

// An alert service that, while its alert is up, ends the field's editing again (as the focus
// leaving the field does), to show the check does not run inside itself.
class ReenteringAlerts : public storetest::AnsweringAlerts
{
public:
    ReenteringAlerts() : AnsweringAlerts(kv::AlertDefaultReturn) {}
    int runModal(const kv::AlertRequest &alert, QWidget *parent) override
    {
        if (field)
            Q_EMIT field->editingFinished();
        return AnsweringAlerts::runModal(alert, parent);
    }
    QLineEdit *field = nullptr;
};

TEST(CustomExportSizeTest, ARejectedValueIsRestoredAndApplyKeepsTheSheetUp)
{
    ReenteringAlerts alerts;
    CustomExportSizeWndController sheet;
    sheet.initExportInterface(QSizeF(1280.7, 720));
    EXPECT_EQ(sheet.edtWidth()->text(), "1280");
    std::optional<int> ended;
    sheet.beginSheet([&](int code) { ended = code; });
    // Typed in the height field, Apply pressed without leaving it.
    QLineEdit *height = sheet.edtHeight();
    alerts.field = height;
    height->selectAll();
    QTest::keyClicks(height, "1366");
    sheet.exportSizeSetApply();
    EXPECT_EQ(alerts.asked, QStringList({"Both values should be multiples of 4 ."}));
    EXPECT_EQ(height->text(), "720");
    EXPECT_FALSE(ended.has_value());
    // Then 1920 x 1080, committed: the sheet ends with 0 and gives the size.
    alerts.field = nullptr;
    sheet.edtWidth()->selectAll();
    QTest::keyClicks(sheet.edtWidth(), "1920");
    Q_EMIT sheet.edtWidth()->editingFinished();
    height->selectAll();
    QTest::keyClicks(height, "1080");
    sheet.exportSizeSetApply();
    EXPECT_EQ(ended, std::optional<int>(CustomExportSizeWndController::kApplyCode));
    EXPECT_EQ(sheet.getExportSize(), QSizeF(1920, 1080));
    EXPECT_EQ(alerts.asked.size(), 1);
}

TEST(ExportSizePopUpTest, OneCustomItemRightAfterTheCustomEntry)
{
    ExportSizePopUp popUp;
    ASSERT_EQ(popUp.titles().size(), 10);
    popUp.selectSize(QSizeF(1280, 720));
    EXPECT_EQ(popUp.selectedTitle(), "1280*720");
    EXPECT_FALSE(popUp.hasCustomItem());
    popUp.selectSize(QSizeF(1000.9, 600));
    EXPECT_EQ(popUp.titles().value(1), "1000*600");
    EXPECT_EQ(popUp.selectedIndex(), 1);
    popUp.selectSize(QSizeF(800, 800));
    EXPECT_EQ(popUp.titles().size(), 11);
    EXPECT_EQ(popUp.titles().value(1), "800*800");
    popUp.selectSize(QSizeF(640, 480)); // an offered size keeps the custom item
    EXPECT_EQ(popUp.titles().size(), 11);
    EXPECT_EQ(popUp.selectedTitle(), "640*480");
    // Titles that are not width*height give the current size.
    const QSizeF current(320, 240);
    popUp.selectIndex(0);
    EXPECT_EQ(popUp.exportSize(current), current);
    EXPECT_EQ(popUp.exportSize(QSizeF()), QSizeF());
    popUp.selectIndex(2);
    EXPECT_EQ(popUp.exportSize(current), QSizeF(640, 360));
}

TEST(ImportProgressTest, CountedAndCreepingProgress)
{
    ImportProgressWndController sheet;
    sheet.startProgress(4);
    EXPECT_TRUE(sheet.isStartProgress());
    EXPECT_DOUBLE_EQ(sheet.progressValue(), 0.005);
    std::thread worker([&] {
        for (int i = 0; i < 4; ++i)
            sheet.finishOneItemAdd();
    });
    worker.join();
    EXPECT_DOUBLE_EQ(sheet.progressValue(), 0.005); // queued to the main thread
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(sheet.progressValue(), 1.0);
    sheet.endProgress();
    EXPECT_FALSE(sheet.isStartProgress());
    sheet.endProgress(); // a second end changes nothing
    EXPECT_FALSE(sheet.isStartProgress());

    // Without a count the bar creeps by 0.01 every 0.2 s and stops at 0.98.
    sheet.startProgress(-1);
    for (int tick = 0; tick < 120; ++tick)
        sheet.timerProgress();
    EXPECT_NEAR(sheet.progressValue(), 0.98, 1e-9);
    QTest::qWait(450);
    EXPECT_NEAR(sheet.progressValue(), 0.98, 1e-9);
    sheet.endProgress();
    // A count of zero stands full instead of dividing by zero.
    sheet.startProgress(0);
    sheet.finishOneItemAdd();
    EXPECT_DOUBLE_EQ(sheet.progressValue(), 1.0);
    sheet.endProgress();
}

} // namespace
