// The photo-sharing window: the service pop-up, loading photos by path and by drop, Send's
// state after a failed load, the codes handed to the sharing service, and the KorvaneWebShare
// library itself (mail through xdg-email with the photo attached; the other services save,
// reveal and open their page), its commands written to a log instead of run.
#include "platform/ui/AlertService.h"
#include "shell/WebSendCtr.h"

#include "support/MediaFixtures.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Records what the window hands the sharing service.
struct RecordedSend {
    QString text;
    QSize imageSize;
    int type = -1;
};

// The setters only fill current_, and sendSharingItemsOfType stamps the type and appends a copy,
// so the list gains one entry per send. The list belongs to the test, which can then read the
// records without reaching into the service the factory handed over.
class RecordingService : public QuorvinSharingService {
public:
    explicit RecordingService(QList<RecordedSend> *sends) : sends_(sends) {}
    void setSharingText(const QString &text) override { current_.text = text; }
    void setSharingImage(const QImage &image) override { current_.imageSize = image.size(); }
    void sendSharingItemsOfType(int32_t type) override
    {
        current_.type = type;
        sends_->append(current_);
    }

private:
    QList<RecordedSend> *sends_;
    RecordedSend current_;
};

// The density is stored in dots per metre with the fraction cut off: 72 dots per inch becomes
// 2834, and 300 becomes 11811. QImage picks the file format from the suffix of the name, so
// callers get PNG or JPEG by naming it. A failed save gives an empty path.
QString writeImage(const kvtest::FixtureDir &dir, const QString &name, int w, int h, int dotsPerInch = 72)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    image.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    const QString path = dir.file(name);
    return image.save(path) ? path : QString();
}

} // namespace

TEST(WebSendTest, ServiceItemsSendTheirCodes)
{
    // Items 1 and 2 swap their numbers, so passing the pop-up index straight through would be
    // wrong. An index of 7 falls back to 0.
    EXPECT_EQ(WebSendCtr::serviceCodeForItem(0), 0);
    EXPECT_EQ(WebSendCtr::serviceCodeForItem(1), 2);
    EXPECT_EQ(WebSendCtr::serviceCodeForItem(2), 1);
    EXPECT_EQ(WebSendCtr::serviceCodeForItem(7), 0);

    kvtest::FixtureDir dir;
    WebSendCtr window;
    QList<RecordedSend> sends;
    window.setServiceFactory([&sends] { return std::make_unique<RecordingService>(&sends); });
    const auto &ui = window.controls();
    EXPECT_FALSE(ui.btnSend_->isEnabled());
    ASSERT_TRUE(window.loadImageLocalPath(writeImage(dir, QStringLiteral("p.png"), 300, 200)));
    ui.edtDescription_->setText(QStringLiteral("Look at this"));
    // The order 2, 1, 0 gives the codes 1, 2, 0, so neither a raw index nor a stuck first choice
    // would match. Setting the index from code does not emit QComboBox's activated signal, so
    // chooseWebMode is called directly.
    for (int item : {2, 1, 0}) {
        ui.popWebMode_->setCurrentIndex(item);
        window.chooseWebMode();
        ui.btnSend_->click();
    }
    ASSERT_EQ(sends.size(), 3);
    EXPECT_EQ(sends[0].type, 1);
    EXPECT_EQ(sends[1].type, 2);
    EXPECT_EQ(sends[2].type, 0);
    EXPECT_EQ(sends[0].text, QStringLiteral("Look at this"));
    EXPECT_EQ(sends[0].imageSize, QSize(300, 200));
    EXPECT_EQ(ui.lblTip_->text(), QStringLiteral("You can send your photo to facebook ."));
    ui.popWebMode_->setCurrentIndex(1);
    window.chooseWebMode();
    EXPECT_EQ(ui.lblTip_->text(), QStringLiteral("You can send your photo to your friends by mail ."));
    EXPECT_FALSE(ui.imageLogo_->pixmap().isNull());
}

TEST(WebSendTest, LoadingAndDroppingPhotos)
{
    kvtest::FixtureDir dir;
    WebSendCtr window;
    const auto &ui = window.controls();
    // A photo that records 300 dots per inch keeps its pixel size.
    const QString big = writeImage(dir, QStringLiteral("big.jpg"), 3000, 2000, 300);
    ASSERT_TRUE(window.loadImageLocalPath(big));
    EXPECT_EQ(window.imageSend().size(), QSize(3000, 2000));
    EXPECT_EQ(ui.lblImagePath_->text(), big);
    EXPECT_TRUE(ui.btnSend_->isEnabled());

    // A file that is no picture: nothing to send, Send goes off.
    QFile text(dir.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // The big photo is still loaded here, so the checks below show that a failed load by path
    // clears it rather than keeping it.
    EXPECT_FALSE(window.loadImageLocalPath(text.fileName()));
    EXPECT_TRUE(window.imageSend().isNull());
    EXPECT_FALSE(ui.btnSend_->isEnabled());

    // A drop of a folder then a photo loads the photo; a drop of a text file loads nothing.
    WebShowImage *preview = ui.webShowImage_;
    // Set by hand to stand for a drag over the preview; otherwise the later isDragIn check could
    // pass even if dropPaths never reset the flag.
    preview->setDragIn(true);
    const QString small = writeImage(dir, QStringLiteral("small.png"), 40, 30);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    preview->dropPaths({dir.file(QStringLiteral("folder")), small});
    EXPECT_EQ(ui.lblImagePath_->text(), small);
    EXPECT_TRUE(ui.btnSend_->isEnabled());
    EXPECT_FALSE(preview->isDragIn());
    preview->setDragIn(true);
    // Unlike loadImageLocalPath with this same file, a drop without a usable picture keeps the
    // loaded photo and leaves Send on, yet still ends the drag state.
    preview->dropPaths({text.fileName()});
    EXPECT_EQ(ui.lblImagePath_->text(), small);
    EXPECT_FALSE(preview->isDragIn());
    EXPECT_TRUE(ui.btnSend_->isEnabled());
}

TEST(WebSendTest, ASendThatCannotGoOnIsTold)
{
    // Without a photo, or with a folder that cannot be made, Send says why instead of nothing.
    struct Recording : kv::AlertService {
        QStringList told;
        // Returns at once, so no dialog waits for a user. Both texts are joined because the checks
        // search for a phrase without caring which of the two carries it.
        int runModal(const kv::AlertRequest &alert, QWidget *) override
        {
            told << alert.messageText + QLatin1Char(' ') + alert.informativeText;
            return 0;
        }
    } alerts;
    kv::AlertService::setCurrent(&alerts);
    kvtest::FixtureDir dir;
    QFile blocker(dir.file(QStringLiteral("a file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("KORVANE_WEBSHARE_LOG", QFile::encodeName(dir.file(QStringLiteral("commands.log"))));
    // The parent of this path is the plain file made above, so creating the folder fails whatever
    // the permissions, even for root.
    qputenv("KORVANE_WEBSHARE_DIR", QFile::encodeName(dir.file(QStringLiteral("a file/shared"))));
    WebSendCtr::loadLibraryService()->sendSharingItemsOfType(QuorvinSharingService::Facebook);
    auto service = WebSendCtr::loadLibraryService();
    QImage photo(16, 16, QImage::Format_RGB32);
    photo.fill(Qt::red);
    service->setSharingImage(photo);
    service->sendSharingItemsOfType(QuorvinSharingService::Facebook);
    // The environment belongs to the whole process and a failed ASSERT returns from the test at
    // once, so the variables are cleared before the checks; left set, they would redirect later
    // tests.
    qunsetenv("KORVANE_WEBSHARE_LOG");
    qunsetenv("KORVANE_WEBSHARE_DIR");
    kv::AlertService::setCurrent(nullptr);
    // One alert per send, in order: first the service that was given no image, then the one whose
    // folder cannot be made.
    ASSERT_EQ(alerts.told.size(), 2) << qPrintable(alerts.told.join(QLatin1Char('|')));
    EXPECT_TRUE(alerts.told[0].contains(QStringLiteral("no photo")));
    EXPECT_TRUE(alerts.told[1].contains(QStringLiteral("could not be made")));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("commands.log")))); // nothing was run
}

TEST(WebSendTest, SharingLibraryMailsWithTheAttachmentAndOpensPages)
{
    kvtest::FixtureDir dir;
    qputenv("KORVANE_WEBSHARE_LOG", QFile::encodeName(dir.file(QStringLiteral("commands.log"))));
    qputenv("KORVANE_WEBSHARE_DIR", QFile::encodeName(dir.file(QStringLiteral("shared"))));
    std::unique_ptr<QuorvinSharingService> service = WebSendCtr::loadLibraryService();
    ASSERT_TRUE(service) << "the KorvaneWebShare library beside the helpers";
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    service->setSharingText(QStringLiteral("Hello; $(rm -rf ~)"));
    service->setSharingImage(photo);
    service->sendSharingItemsOfType(QuorvinSharingService::Mail);
    WebSendCtr::loadLibraryService()->sendSharingItemsOfType(QuorvinSharingService::Twitter); // no photo: nothing
    auto twitter = WebSendCtr::loadLibraryService();
    twitter->setSharingImage(photo);
    twitter->sendSharingItemsOfType(QuorvinSharingService::Twitter);
    qunsetenv("KORVANE_WEBSHARE_LOG");
    qunsetenv("KORVANE_WEBSHARE_DIR");

    QFile log(dir.file(QStringLiteral("commands.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the mail and two for the Twitter send with a photo, reveal then xdg-open; the
    // send without a photo adds none.
    ASSERT_EQ(lines.size(), 3) << qPrintable(lines.join(QLatin1Char('|')));
    const QStringList mail = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(mail.value(0), QStringLiteral("xdg-email"));
    // indexOf gives -1 when the option is missing, and index 0 is the program name, so a real
    // match is above 0. Past the end, value() returns an empty string, so a missing argument fails
    // the check instead of crashing.
    const int attach = int(mail.indexOf(QStringLiteral("--attach")));
    ASSERT_GT(attach, 0);
    EXPECT_EQ(QImage(mail.value(attach + 1)).size(), QSize(64, 48));
    // The text is one argument, never a shell line.
    EXPECT_EQ(mail.value(mail.indexOf(QStringLiteral("--body")) + 1), QStringLiteral("Hello; $(rm -rf ~)"));
    const QStringList reveal = lines[1].split(QLatin1Char('\t'));
    EXPECT_EQ(reveal.value(0), QStringLiteral("reveal"));
    EXPECT_TRUE(QFileInfo(reveal.value(1)).isFile());
    EXPECT_EQ(lines[2], QStringLiteral("xdg-open\thttps://twitter.com/compose/tweet"));
}
