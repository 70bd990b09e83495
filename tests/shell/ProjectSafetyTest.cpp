// Projects are never lost, through the real window over the editor's tracks: a damaged project
// (its timeline or its record cut or garbage, a media file removed or replaced) is listed,
// told, opened with what can be read and left byte for byte when the user only looks at it;
// its first save keeps its old files; a save that fails (read-only or full disk) keeps the
// project open and edited and asks before leaving; a missing media file no longer stops a save.
#include "RealWindowTestSupport.h"

#include "platform/foundation/KeyedArchive.h"
#include "support/WriteLimits.h"
#include "timeline/model/PhotoLineItem.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace realwindow;

namespace {

QByteArray noise(int bytes)
{
    QByteArray data(bytes, '\0');
    for (char &c : data)
        c = char(QRandomGenerator::global()->generate());
    return data;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Two projects: "Holiday" with two photos, saved, and an empty one made after it.
class ProjectSafetyTest : public ::testing::Test, public RealWindowFixture
{
protected:
    void SetUp() override
    {
        const QStringList photos = {kvtest::makeImage(media(), "beach.jpg", 640, 480),
                                    kvtest::makeImage(media(), "dunes.jpg", 480, 640)};
        for (const QString &photo : photos)
            ASSERT_FALSE(photo.isEmpty()) << "ffmpeg needed";
        auto window = open();
        importPhotos(*window, photos);
        ASSERT_EQ(photos_(*window).slotCount(), 2);
        window->changeTheProject();
        ASSERT_TRUE(window->saveProjectInMain()) << alerts.text().toStdString();
        ASSERT_TRUE(window->projectStore()->didUpdateProjectName(window->projectStore()->oCurrentProjectInfoItem(), "Holiday"));
        holidayFolder = window->projectStore()->currentProjectPath();
        window->createProject();
        ASSERT_NE(window->projectStore()->currentProjectPath(), holidayFolder);
        ASSERT_TRUE(window->applicationShouldTerminate());
        window.reset();
        alerts.told.clear();
    }
    static PhotoLineViewController &photos_(MainWndController &w) { return photos(w); }
    // The name of the first photo's file in the project folder ("SourceImage1").
    QString firstPhotoFile() const
    {
        const QStringList names = QDir(holidayFolder).entryList({"SourceImage*"}, QDir::Files, QDir::Name);
        return names.isEmpty() ? QString() : names.first();
    }

    ScriptedAlerts alerts;
    QString holidayFolder;
};

struct Damage {
    const char *name;
    std::function<void(const QString &folder, const QString &photo)> apply;
    bool listedDamaged;  // the project is listed as damaged
    const char *toldWord; // what the user is told names
    int slotsKept;       // the timeline that opens
};

const Damage kDamages[] = {
    {"ProjectData cut in half",
     [](const QString &folder, const QString &) {
         QFile file(folder + "/ProjectData");
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.resize(file.size() / 2));
     },
     true, "ProjectData", 0},
    {"ProjectData garbage", [](const QString &folder, const QString &) { writeFile(folder + "/ProjectData", noise(3000)); },
     true, "ProjectData", 0},
    {"ProjectInfo garbage", [](const QString &folder, const QString &) { writeFile(folder + "/ProjectInfo", noise(500)); },
     true, "ProjectInfo", 2},
    {"media file removed", [](const QString &folder, const QString &photo) { ASSERT_TRUE(QFile::remove(folder + "/" + photo)); },
     false, "missing", 2},
    {"media file replaced by garbage",
     [](const QString &folder, const QString &photo) {
         ASSERT_TRUE(QFile::remove(folder + "/" + photo));
         writeFile(folder + "/" + photo, noise(2000));
     },
     false, "not a picture that can be read", 2},
};

} // namespace

// Start, open the damaged project, switch away, quit: nothing of it was written, the user was
// told which project and why, and what could be read was shown.
TEST_F(ProjectSafetyTest, ADamagedProjectIsToldListedOpenedWithWhatCanBeReadAndNeverWritten)
{
    const QString photo = firstPhotoFile();
    ASSERT_FALSE(photo.isEmpty());
    const QMap<QString, QByteArray> pristine = filesUnder(projectsFolder());
    for (const Damage &damage : kDamages) {
        SCOPED_TRACE(damage.name);
        for (auto it = pristine.begin(); it != pristine.end(); ++it) // the same start for each case
            writeFile(QDir(projectsFolder()).filePath(it.key()), it.value());
        damage.apply(holidayFolder, photo);
        const QMap<QString, QByteArray> before = filesUnder(projectsFolder());
        alerts.told.clear();

        auto window = open();
        ProjectStore &store = *window->projectStore();
        const QString folderName = QFileInfo(holidayFolder).fileName();
        ProjectStore::ItemPtr holiday;
        for (qint64 i = 0; i < store.numberOfProjectInfos(); ++i)
            if (QFileInfo(store.projectInfoOfIndex(i)->strProjectCreationDate).fileName() == folderName)
                holiday = store.projectInfoOfIndex(i);
        ASSERT_NE(holiday, nullptr) << "the project is still listed";
        EXPECT_EQ(holiday->isDamaged(), damage.listedDamaged);
        EXPECT_EQ(store.damagedProjects().contains(holiday), damage.listedDamaged);
        if (damage.listedDamaged) {
            // Never picked at start-up, and told as soon as the window shows.
            EXPECT_NE(store.oCurrentProjectInfoItem(), holiday);
            EXPECT_TRUE(alerts.text().contains(damage.toldWord)) << alerts.text().toStdString();
        }
        if (store.oCurrentProjectInfoItem() == holiday) { // equal modification times: the older one wins
            ASSERT_TRUE(store.willOpenProjectItem(project(*window, "New Project")));
        }
        alerts.told.clear();

        ASSERT_TRUE(store.willOpenProjectItem(holiday));
        QCoreApplication::processEvents(); // missing media are told once the event loop runs
        EXPECT_EQ(store.oCurrentProjectInfoItem(), holiday);
        EXPECT_EQ(photos(*window).slotCount(), damage.slotsKept);
        EXPECT_TRUE(alerts.text().contains(damage.toldWord)) << alerts.text().toStdString();
        EXPECT_TRUE(alerts.text().contains(damage.listedDamaged ? holiday->strProjectName : photo)) << alerts.text().toStdString();
        if (!damage.listedDamaged) {
            // The item stays on the timeline, marked, naming its file.
            const QStringList missing = window->missingMediaFiles();
            ASSERT_EQ(missing.size(), 1);
            EXPECT_TRUE(missing.first().contains(photo)) << missing.first().toStdString();
        }
        QTest::qWait(400); // the opening's own re-layout and change notices have run
        EXPECT_FALSE(window->isDocumentEdited()) << "opening is no change";

        ASSERT_TRUE(store.willOpenProjectItem(project(*window, "New Project")));
        ASSERT_TRUE(window->applicationShouldTerminate());
        window.reset();
        EXPECT_EQ(filesUnder(projectsFolder()), before) << "nothing was written";
    }
}

// A damaged project the user changes is saved into a new folder that keeps every file it had,
// byte for byte, in "Damaged Files"; the project is whole again.
TEST_F(ProjectSafetyTest, TheFirstSaveOfADamagedProjectKeepsItsFilesAside)
{
    writeFile(holidayFolder + "/ProjectInfo", noise(500));
    const QMap<QString, QByteArray> damaged = filesUnder(holidayFolder);
    auto window = open();
    ProjectStore &store = *window->projectStore();
    ProjectStore::ItemPtr holiday = store.damagedProjects().value(0);
    ASSERT_NE(holiday, nullptr);
    ASSERT_TRUE(store.willOpenProjectItem(holiday));
    EXPECT_FALSE(store.didUpdateProjectName(holiday, "Renamed")) << "not written over by a rename";
    texts(*window).addTextHere();
    ASSERT_TRUE(window->saveProjectInMain()) << alerts.text().toStdString();
    EXPECT_FALSE(holiday->isDamaged());
    EXPECT_EQ(filesUnder(holidayFolder + "/" + ProjectStore::kDamagedFilesFolder), damaged);
    window.reset();

    auto again = open();
    EXPECT_TRUE(again->projectStore()->damagedProjects().isEmpty());
    ASSERT_TRUE(again->projectStore()->willOpenProjectItem(again->projectStore()->projectInfoOfIndex(1)));
    EXPECT_EQ(photos(*again).slotCount(), 2);
    EXPECT_EQ(texts(*again).textItems().size(), 1);
}

namespace {

// The projects folder on a small file system of its own, so it can be filled or made read-only.
struct FailingDisk {
    const char *name;
    std::function<void(const QString &folder)> fail;
    std::function<void(const QString &folder)> mend;
};

bool remount(const QString &folder, bool readOnly)
{
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                   MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=8192k") == 0;
}

const FailingDisk kFailingDisks[] = {
    {"read-only project folder", [](const QString &f) { ASSERT_TRUE(remount(f, true)); },
     [](const QString &f) { ASSERT_TRUE(remount(f, false)); }},
    {"full disk",
     [](const QString &f) {
         QFile filler(f + "/filler");
         ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
         for (int size : {64 * 1024, 4096, 1}) {
             const QByteArray block(size, 'x');
             while (filler.write(block) == block.size()) {
             }
         }
     },
     [](const QString &f) { ASSERT_TRUE(QFile::remove(f + "/filler")); }},
};

} // namespace

// A save that fails keeps the project open and edited: switching projects and quitting ask,
// "Cancel" stays, "Try Again" tries again, "Leave Without Saving" leaves the last saved state;
// the project on disk is whole throughout.
TEST(ProjectFailedSaveTest, AFailedSaveKeepsTheProjectOpenAndEditedAndAsksBeforeLeaving)
{
    for (const FailingDisk &disk : kFailingDisks) {
        SCOPED_TRACE(disk.name);
        RealWindowFixture fixture;
        kvtest::SmallFileSystem mounted(fixture.projectsFolder(), 8192);
        if (!mounted.isMounted())
            GTEST_SKIP() << "mounting a small file system needs the superuser";
        ScriptedAlerts alerts;
        const QString photo = kvtest::makeImage(fixture.media(), "beach.jpg", 640, 480);
        ASSERT_FALSE(photo.isEmpty());
        auto window = fixture.open();
        RealWindowFixture::importPhotos(*window, {photo});
        window->changeTheProject();
        ASSERT_TRUE(window->saveProjectInMain());
        const auto holiday = window->projectStore()->oCurrentProjectInfoItem();
        const QString folder = window->projectStore()->currentProjectPath();
        window->createProject();
        ASSERT_TRUE(window->projectStore()->willOpenProjectItem(holiday));
        const QMap<QString, QByteArray> saved = filesUnder(folder);

        RealWindowFixture::texts(*window).addTextHere();
        disk.fail(fixture.projectsFolder());
        alerts.told.clear();
        EXPECT_FALSE(window->saveProjectInMain());
        EXPECT_TRUE(alerts.text().contains("could not be saved")) << alerts.text().toStdString();
        EXPECT_TRUE(window->isDocumentEdited());

        alerts.answers = {"Cancel"};
        EXPECT_FALSE(window->projectStore()->willOpenProjectItem(window->projectStore()->projectInfoOfIndex(0)));
        EXPECT_EQ(window->projectStore()->oCurrentProjectInfoItem(), holiday) << "the project stays open";
        EXPECT_EQ(RealWindowFixture::texts(*window).textItems().size(), 1) << "with its edit";
        EXPECT_TRUE(window->isDocumentEdited());

        alerts.answers = {"Try Again", "Cancel"};
        EXPECT_FALSE(window->applicationShouldTerminate());
        EXPECT_TRUE(alerts.answers.empty()) << "asked twice";
        EXPECT_EQ(filesUnder(folder), saved) << "the last saved project is whole";

        alerts.answers = {"Leave Without Saving"};
        EXPECT_TRUE(window->applicationShouldTerminate());
        EXPECT_EQ(filesUnder(folder), saved);

        disk.mend(fixture.projectsFolder());
        window->changeTheProject();
        alerts.told.clear();
        EXPECT_TRUE(window->applicationShouldTerminate());
        EXPECT_TRUE(alerts.told.isEmpty()) << alerts.text().toStdString();
        const QVariantMap data = kv::KeyedUnarchiver::unarchiveObjectWithFile(folder + "/ProjectData").toMap();
        EXPECT_EQ(data.value("TextAryTextViewItems").toList().size(), 1) << "saved once the disk took it";
        window.reset();
    }
}

// A media file gone from the open project no longer stops its saves: the item's record is kept
// (and still shows as missing when the project opens again), and no question is asked.
TEST_F(ProjectSafetyTest, AMissingMediaFileIsSavedAsMissingAndTheSaveSucceeds)
{
    auto window = open();
    ASSERT_TRUE(window->projectStore()->willOpenProjectItem(project(*window, "Holiday")));
    ASSERT_TRUE(QFile::remove(holidayFolder + "/" + firstPhotoFile()));
    texts(*window).addTextHere();
    alerts.told.clear();
    EXPECT_TRUE(window->saveProjectInMain()) << alerts.text().toStdString();
    EXPECT_TRUE(alerts.told.isEmpty()) << alerts.text().toStdString();
    EXPECT_FALSE(window->isDocumentEdited());
    ASSERT_TRUE(window->applicationShouldTerminate());
    window.reset();

    auto again = open();
    ASSERT_TRUE(again->projectStore()->willOpenProjectItem(project(*again, "Holiday")));
    EXPECT_EQ(photos(*again).slotCount(), 2);
    EXPECT_EQ(again->missingMediaFiles().size(), 1) << alerts.text().toStdString();
    EXPECT_EQ(texts(*again).textItems().size(), 1);
}
