// The media source panel: its tabs, the media browser over the user's folders, the recordings
// browser (listing, drag-out, delete, thumbnails off the main thread) and filing recordings.
#include "shell/MediaBrowserViewController.h"
#include "shell/RecordMediaViewController.h"
#include "shell/UniversalMediaViewController.h"

#include "ProjectStoreTestSupport.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders first. The default content is a single byte, so such a file
// stands for a name in a listing and cannot be decoded. A failed open is recorded and leaves just
// this helper; the calling test goes on.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Writes a picture that can really be decoded, which the thumbnail check needs. The format follows
// from the suffix of the path.
void writePhoto(const QString &path, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

// Sorted, so that the comparisons do not depend on the order in which a folder was listed.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}

// Does what a drag does without a mouse: asks the model for the data of the rows, in the order
// given, and turns its URLs back into local paths.
QStringList draggedPaths(MediaGridModel *model, const QList<int> &rows)
{
    QModelIndexList indexes;
    for (int row : rows)
        indexes << model->index(row);
    // The caller owns what mimeData returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(model->mimeData(indexes));
    QStringList paths;
    for (const QUrl &url : mime->urls())
        paths << url.toLocalFile();
    return paths;
}

TEST(RecordingsBrowserTest, ListsVisibleFilesDragsPathsAndDeletes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("RecordAudio");
    touch(folder + "/2026-12-17 10-00-00.m4a");
    touch(folder + "/2026-12-17 11-30-00.m4a");
    touch(folder + "/.recording.tmp"); // a recorder's hidden temporary file
    RecordMediaViewController browser;
    // A folder that does not exist gives an empty grid, and the browser can still be pointed at a
    // real one afterwards.
    browser.updateRecordDirectoryPath(dir.filePath("missing"));
    EXPECT_EQ(browser.model()->rowCount(), 0);
    browser.updateRecordDirectoryPath(folder);
    MediaGridModel *model = browser.model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(fileNames(model->paths()), QStringList({"2026-12-17 10-00-00.m4a", "2026-12-17 11-30-00.m4a"}));
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString(), MediaGridModel::titleOfPath(model->paths()[0]));
    EXPECT_TRUE(model->data(model->index(0), Qt::DisplayRole).toString().startsWith("2026-12-17"));
    // Two items dragged out: both full paths, in grid order.
    EXPECT_EQ(draggedPaths(model, {1, 0}), model->paths());
    // Deleting: a file already gone is dropped without complaint; the folder is listed again.
    const QString gone = model->paths()[0];
    // Removed behind the browser's back: the model still lists the file as row 0 when the removal
    // of both rows is asked for.
    QFile::remove(gone);
    browser.removeItemsAtIndexes({0, 1});
    EXPECT_EQ(model->rowCount(), 0);
    // This listing leaves out hidden files, so the recorder's temporary file does not count here.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// The Delete key asks first, naming the recording, with "Cancel" as the default: declined, the
// file stays; confirmed, it goes.
TEST(RecordingsBrowserTest, TheDeleteKeyAsksBeforeRemovingAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("RecordAudio");
    touch(folder + "/2026-12-17 10-00-00.m4a");
    RecordMediaViewController browser;
    browser.updateRecordDirectoryPath(folder);
    ASSERT_EQ(browser.mtAryRecordBrowserItems().size(), 1);
    EXPECT_EQ(browser.mtAryRecordBrowserItems().first().title, "2026-12-17 10-00-00");
    QListView *grid = browser.vRecordImageBrowserView();
    // The key acts on the grid's selection, so the row is selected before the key is sent.
    grid->selectionModel()->select(browser.model()->index(0), QItemSelectionModel::Select);
    // The declining answer has to come first: it leaves the file and its row for the second pass,
    // which confirms and removes them.
    for (int answer : {kv::AlertDefaultReturn, kv::AlertAlternateReturn}) {
        // Made anew in each pass, so its list of questions starts empty and must hold exactly one
        // after the key.
        storetest::AnsweringAlerts alerts(answer);
        QTest::keyClick(grid, Qt::Key_Delete);
        ASSERT_EQ(alerts.asked.size(), 1);
        EXPECT_TRUE(alerts.asked.first().contains("2026-12-17 10-00-00.m4a")) << alerts.asked.first().toStdString();
        // One check for both answers: the file must exist after the default return and be gone
        // after the alternate one.
        EXPECT_EQ(QFileInfo::exists(folder + "/2026-12-17 10-00-00.m4a"), answer == kv::AlertDefaultReturn);
    }
    EXPECT_EQ(browser.model()->rowCount(), 0);
}

TEST(RecordingsBrowserTest, VideoThumbnailsAreMadeOffTheMainThread)
{
    kvtest::FixtureDir dir;
    const QString folder = dir.file("RecordVideo");
    QDir().mkpath(folder);
    const QString clip = kvtest::makeVideo(dir, "RecordVideo/take.mov", 1.0, 160, 120);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg needed";
    RecordMediaViewController browser;
    browser.setBIsVideoRecordDirecotry(true);
    browser.updateRecordDirectoryPath(folder);
    // The listing returns before any picture is decoded; the thumbnail arrives later.
    EXPECT_FALSE(browser.model()->hasThumbnail(clip));
    browser.model()->waitForThumbnails();
    // Lets events queued for the main thread run before the thumbnail is looked up.
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser.model()->hasThumbnail(clip));
    const QImage thumb = browser.model()->data(browser.model()->index(0), Qt::DecorationRole).value<QImage>();
    // The clip was made 160 wide, yet the thumbnail has the model's own width.
    EXPECT_EQ(thumb.width(), MediaGridModel::kThumbnailSize);
}

TEST(MediaBrowserTest, ListsTheUsersMediaButNotHiddenOrOwnFiles)
{
    QTemporaryDir dir;
    // The data folder lies inside the Videos folder that is searched, so the project's copy.mp4
    // would turn up beside clip.mp4 if the browser did not leave that folder out.
    const QString pictures = dir.filePath("Pictures"), data = dir.filePath("Videos/org.korvane.studio");
    writePhoto(pictures + "/beach.jpg", Qt::blue);
    writePhoto(pictures + "/trip/hill.png", Qt::green);
    // The file's own name is not hidden, only its folder's, so the rule has to hold for folders on
    // the way too.
    writePhoto(pictures + "/.cache/hidden.jpg", Qt::red);
    touch(pictures + "/notes.txt");
    touch(dir.filePath("Videos/clip.mp4"));
    touch(data + "/ProjectInfo/1/copy.mp4");
    // The suffix in capitals shows that its case does not matter.
    touch(dir.filePath("Music/song.MP3"));
    MediaBrowserViewController browser(nullptr, {pictures, dir.filePath("Videos"), dir.filePath("Music")}, data);
    struct Case {
        MediaGridModel::Kind kind;
        QStringList names;
    } cases[] = {{MediaGridModel::Kind::Photo, {"beach.jpg", "hill.png"}},
                 {MediaGridModel::Kind::Video, {"clip.mp4"}},
                 {MediaGridModel::Kind::Audio, {"song.MP3"}}};
    for (const Case &k : cases) {
        browser.showKind(k.kind);
        // The model may be read only after this wait, as the listing need not be finished when
        // showKind returns.
        browser.waitUntilListed();
        EXPECT_EQ(fileNames(browser.model()->paths()), k.names);
    }
    browser.showKind(MediaGridModel::Kind::Photo);
    browser.waitUntilListed();
    // The wait for the listing is enough for a photo's thumbnail; no separate wait for thumbnails
    // is needed here.
    EXPECT_TRUE(browser.model()->hasThumbnail(pictures + "/beach.jpg"));
    EXPECT_EQ(draggedPaths(browser.model(), {0}), QStringList({pictures + "/beach.jpg"}));
}

TEST(MediaPanelTest, TabsAndFilingRecordings)
{
    QTemporaryDir dir;
    UniversalMediaViewController panel(nullptr, {dir.filePath("p"), dir.filePath("v"), dir.filePath("m")});
    panel.resize(360, 400);
    EXPECT_EQ(panel.enumMediaBrowserType(), UniversalMediaViewController::Media);
    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects); // already chosen: no change
    // The types run from 0 to 3, so these are the nearest values outside the range on either side;
    // both must leave the chosen tab as it was.
    for (int other : {4, -1}) {
        panel.switchToMediaBrowserType(other);
        EXPECT_EQ(panel.enumMediaBrowserType(), UniversalMediaViewController::Projects);
    }
    int visible = 0;
    for (int type = 0; type < 4; ++type) {
        // Asks isHidden because the panel is never shown: isVisible would be false for every page.
        // Each page that is not hidden adds 1, and the sum must be 1.
        visible += !panel.backViewOfMediaBrowserType(type)->isHidden();
        EXPECT_EQ(panel.isTabChosen(type), type == UniversalMediaViewController::Projects);
    }
    EXPECT_EQ(visible, 1);

    const QString audio = dir.filePath("RecordAudio");
    QDir().mkpath(audio);
    panel.updateRecordAudioDirectory(audio);
    const QString take = dir.filePath("tmp/voice 1.m4a");
    touch(take);
    EXPECT_TRUE(panel.loadReocrdAudio(take));
    EXPECT_TRUE(QFileInfo::exists(audio + "/voice 1.m4a"));
    EXPECT_TRUE(QFileInfo::exists(take)); // linked, the temporary recording stays
    // The browser lists the new file without the test asking it to refresh.
    EXPECT_EQ(panel.recordAudioBrowser()->model()->rowCount(), 1);
    EXPECT_FALSE(panel.loadReocrdAudio(dir.filePath("tmp/none.m4a"))); // nothing to file: logged
}

} // namespace
