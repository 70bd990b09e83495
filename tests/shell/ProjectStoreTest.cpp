// The project store: listing, create, open, delete, rename, refusals, and saves that never lose
// the last saved project.
#include "shell/ProjectStoreTestSupport.h"

#include "platform/foundation/KeyedArchive.h"
#include "shell/ProjectFolderSave.h"
#include "support/LogCapture.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/ProjectMediaFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace storetest;

namespace {

// A fixed base time makes folder names predictable: at(0) gives the project folder "2026-03-01
// 10:00:00".
QDateTime at(int second)
{
    return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)).addSecs(second);
}

// A store over a temporary folder with a clock the test moves by hand. The delegate is declared
// before the store, so it outlives it.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QString projects;
    RecordingDelegate delegate;
    ProjectStore store;
    QDateTime now = at(0);

    void SetUp() override
    {
        projects = QDir(dir.path()).filePath("ProjectInfo");
        QDir().mkpath(projects);
        store.setDelegate(&delegate);
        // The clock reads the member at each call, so assigning to now is enough to move the
        // store's time.
        store.setClock([this] { return now; });
    }
    // The hook is set through a free function and not on the store, so it has to be cleared here
    // or it would still be in place for the next test.
    void TearDown() override { project_folder::setFaultHook(nullptr); }

    // Saves a dictionary naming the generation and places one media file per name given.
    bool saveGeneration(int generation, const QStringList &media)
    {
        // The media are placed from inside the callback because g_ProjectPath is read while the
        // save is running. Each file holds just the generation number, so reading it back shows
        // which save it came from.
        return store.saveCurrentProject([&] {
            for (const QString &name : media) {
                const QString source = QDir(dir.path()).filePath(name + ".src");
                QFile f(source);
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray::number(generation));
                f.close();
                QString error;
                EXPECT_TRUE(project_media::placeFile(source, g_ProjectPath.get(), name, &error)) << error.toStdString();
            }
            return QVariantMap{{"generation", generation}};
        });
    }
    QString projectFolder() const { return store.currentProjectPath(); }
    // The generation a fresh store opens the project with.
    int generationOnReopen() const
    {
        // A second store with its own delegate reads everything from disk, so nothing the
        // fixture's store keeps in memory can hide a bad save. No dictionary gives 0.
        ProjectStore again;
        RecordingDelegate d;
        again.setDelegate(&d);
        again.updateProjectInfoDirecotry(projects);
        return d.lastDictionary.value("generation").toInt();
    }
};

} // namespace

TEST_F(StoreFixture, EmptyFolderGivesANewProjectWithRootlessData)
{
    store.updateProjectInfoDirecotry(projects);
    ASSERT_EQ(store.numberOfProjectInfos(), 1);
    auto item = store.oCurrentProjectInfoItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->strProjectName, "New Project");
    EXPECT_EQ(item->strProjectCreationDate, "2026-03-01 10:00:00");
    EXPECT_EQ(entries(projectFolder()), QStringList({"ProjectData", "ProjectInfo"}));
    QString error;
    // An archive without a root object gives an invalid value but no error text; that empty error
    // is what tells a project never saved with content from a damaged one.
    EXPECT_FALSE(kv::KeyedUnarchiver::unarchiveObjectWithFile(projectFolder() + "/ProjectData", &error).isValid());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(delegate.calls, QStringList({"open", "create"}));
    EXPECT_FALSE(delegate.hadDictionary);

    // Reopening lists it again; the root-less data reads as no dictionary.
    ProjectStore again;
    RecordingDelegate d2;
    again.setDelegate(&d2);
    again.updateProjectInfoDirecotry(projects);
    EXPECT_EQ(again.numberOfProjectInfos(), 1);
    EXPECT_FALSE(d2.hadDictionary);
}

TEST_F(StoreFixture, ListsNewestFirstMarksDamagedRecordsAndSkipsWhatIsNotAProject)
{
    // Written in one go so the modification strings are (almost always) equal; retried if not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        writeProject(projects, "2026-01-01 09:00:00", "old");
        writeProject(projects, "2026-02-01 09:00:00", "new");
        ProjectStore probe;
        probe.updateProjectInfoDirecotry(projects);
        // The check for "old" further down rests on this tie; when the two writes fall on
        // different modification strings, both records are written again.
        if (probe.projectInfoOfIndex(0)->strProjectModificationDate == probe.projectInfoOfIndex(1)->strProjectModificationDate)
            break;
    }
    // Neither a folder without a ProjectInfo file nor a plain file may be counted, so the list
    // below has three entries: the two good records and the damaged one.
    QDir(projects).mkpath("no-info");
    QFile(projects + "/plain-file").open(QIODevice::WriteOnly);
    QDir(projects).mkpath("2026-03-01 09:00:00");
    QFile bad(projects + "/2026-03-01 09:00:00/ProjectInfo");
    bad.open(QIODevice::WriteOnly);
    bad.write("damaged");
    bad.close();
    // A staging folder left by a crash holds another project's record: never a project.
    QDir(projects).mkpath("TemporarySaveDirectory");
    // The copied record is perfectly readable, so only the name of its folder can keep it out of
    // the list.
    QFile::copy(projects + "/2026-01-01 09:00:00/ProjectInfo", projects + "/TemporarySaveDirectory/ProjectInfo");

    kvtest::LogCapture log;
    store.updateProjectInfoDirecotry(projects);
    // The damaged record is listed under its folder's name, marked, and never picked.
    ASSERT_EQ(store.numberOfProjectInfos(), 3);
    EXPECT_EQ(store.projectInfoOfIndex(0)->strProjectName, "2026-03-01 09:00:00");
    EXPECT_TRUE(store.projectInfoOfIndex(0)->strDamage.contains("\"ProjectInfo\""));
    EXPECT_EQ(store.projectInfoOfIndex(1)->strProjectName, "new");
    EXPECT_EQ(store.projectInfoOfIndex(2)->strProjectName, "old");
    EXPECT_EQ(store.damagedProjects(), QList<ProjectStore::ItemPtr>({store.projectInfoOfIndex(0)}));
    // Equal modification times: the later one in the list wins.
    EXPECT_EQ(store.oCurrentProjectInfoItem()->strProjectName, "old");
    EXPECT_TRUE(log.contains("cannot be read"));
    // Listing the projects also removes the leftover staging folder.
    EXPECT_FALSE(QFileInfo::exists(projects + "/TemporarySaveDirectory"));
}

TEST_F(StoreFixture, CreateRequestsLessThanASecondApartAreIgnored)
{
    store.updateProjectInfoDirecotry(projects); // creates the first one at 10:00:00
    now = at(0).addMSecs(500);
    EXPECT_FALSE(store.createProject());
    // The wait runs from the last request and not from the last project made: this moment is 1.4 s
    // after the creation, yet the request is refused because the ignored one came at 0.5 s.
    now = at(1).addMSecs(400); // 0.9 s after the ignored request: still ignored
    EXPECT_FALSE(store.createProject());
    now = at(3);
    EXPECT_TRUE(store.createProject());
    EXPECT_EQ(store.numberOfProjectInfos(), 2);
    EXPECT_EQ(store.oCurrentProjectInfoItem(), store.projectInfoOfIndex(0));
    // The first two calls, "open" and "create", belong to the project made by the listing and are
    // skipped.
    EXPECT_EQ(delegate.calls.mid(2), QStringList({"close", "open", "create"}));
}

TEST_F(StoreFixture, OpenDeleteAndRename)
{
    writeProject(projects, "2026-01-01 09:00:00", "first");
    writeProject(projects, "2026-02-01 09:00:00", "second", QSizeF(0, 0), 0.0);
    store.updateProjectInfoDirecotry(projects);
    // Newest first puts "second" at index 0. Both pointers are taken now because the indexes shift
    // once a project is deleted.
    auto first = store.projectInfoOfIndex(1), second = store.projectInfoOfIndex(0);

    ASSERT_TRUE(store.willOpenProjectItem(second));
    // A zero size opens as 1280 x 720.
    EXPECT_EQ(second->szProjectResolution, QSizeF(1280, 720));
    EXPECT_EQ(second->dSlideZoomValue, 1.0); // a stored zoom of 0 opens as 1.0
    delegate.calls.clear();
    store.willOpenProjectItem(second); // already open: nothing closes
    EXPECT_TRUE(delegate.calls.isEmpty());

    // Rename: unsafe names are refused; a good one is written at once.
    EXPECT_FALSE(store.didUpdateProjectName(second, "a/b"));
    EXPECT_FALSE(store.didUpdateProjectName(second, "a:b"));
    EXPECT_FALSE(store.didUpdateProjectName(second, ".."));
    // Only a name that is ".." as a whole is refused; dots inside a longer name are fine.
    EXPECT_TRUE(ProjectStore::shouldSetProjectName("Trip... 2026"));
    EXPECT_FALSE(store.lastError().isEmpty());
    ASSERT_TRUE(store.didUpdateProjectName(second, "Holiday"));
    // The record is read from the file, since the item in memory would show the new name even if
    // nothing had been written.
    auto reread = kv::objectFromVariant<ProjectInfoItem>(
        kv::KeyedUnarchiver::unarchiveObjectWithFile(projectFolder() + "/ProjectInfo"));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->strProjectName, "Holiday");
    EXPECT_EQ(delegate.calls.last(), "name:Holiday");

    {
        // The default button is the one that keeps the project; the alternate button deletes. The
        // block ends this answer before the confirming one is set up.
        AnsweringAlerts cancel(kv::AlertDefaultReturn);
        EXPECT_FALSE(store.willDeleteProjectItem(second));
        EXPECT_EQ(cancel.asked.size(), 1);
        EXPECT_TRUE(QFileInfo::exists(projects + "/2026-02-01 09:00:00"));
    }
    AnsweringAlerts confirm(kv::AlertAlternateReturn);
    ASSERT_TRUE(store.willDeleteProjectItem(second));
    EXPECT_FALSE(QFileInfo::exists(projects + "/2026-02-01 09:00:00"));
    // Deleting the open project opens the one that remains.
    EXPECT_EQ(store.oCurrentProjectInfoItem(), first);
    ASSERT_TRUE(store.willDeleteProjectItem(first));
    // None left: a new project is made.
    EXPECT_EQ(store.numberOfProjectInfos(), 1);
    EXPECT_EQ(store.oCurrentProjectInfoItem()->strProjectName, "New Project");
}

// A project folder that cannot be made is told; with no project open a save never succeeds.
TEST_F(StoreFixture, AFailedCreateIsToldAndNothingIsSavedWithoutAProject)
{
    // The answers must be in place before the listing, because the alert comes up while it runs.
    AnsweringAlerts alerts(kv::AlertDefaultReturn);
    // The parent folder "gone" was never made, so the attempt to make the first project has
    // nowhere to put its folder.
    store.updateProjectInfoDirecotry(dir.filePath("gone/ProjectInfo"));
    EXPECT_EQ(store.oCurrentProjectInfoItem(), nullptr);
    ASSERT_EQ(alerts.asked, QStringList({"A new project could not be made."}));
    EXPECT_FALSE(store.saveCurrentProject([] { return QVariantMap{{"generation", 1}}; }));
    EXPECT_EQ(store.lastError(), "No project is open.");
    EXPECT_FALSE(store.saveProject(nullptr));
}

TEST_F(StoreFixture, CommandsAreRefusedWhileAnImportRuns)
{
    store.updateProjectInfoDirecotry(projects);
    auto item = store.oCurrentProjectInfoItem();
    AnsweringAlerts confirm(kv::AlertAlternateReturn);
    store.setImportRunning(true);
    // Ten seconds on, the one-second rule no longer applies, so the refusal below can only come
    // from the running import.
    now = at(10);
    EXPECT_FALSE(store.createProject());
    EXPECT_FALSE(store.saveCurrentProject([] { return QVariantMap(); }));
    EXPECT_FALSE(store.willDeleteProjectItem(item));
    EXPECT_FALSE(store.didUpdateProjectName(item, "x"));
    // The delete was refused before any question was put, even though the answer waiting here
    // would have confirmed it.
    EXPECT_TRUE(confirm.asked.isEmpty());
    EXPECT_EQ(store.numberOfProjectInfos(), 1);
    store.setImportRunning(false);
    // The time is still at(10), so a request refused because of an import does not start the
    // one-second wait, unlike one refused for coming too soon.
    EXPECT_TRUE(store.createProject());
}

TEST_F(StoreFixture, SaveLeavesExactlyTheNewFiles)
{
    store.updateProjectInfoDirecotry(projects);
    ASSERT_TRUE(saveGeneration(1, {"Video0", "SourceImage0"}));
    // The second save places no SourceImage0, and the file is gone afterwards: a save leaves what
    // its callback placed and does not merge with the older files.
    ASSERT_TRUE(saveGeneration(2, {"Video0"}));
    EXPECT_EQ(entries(projectFolder()), QStringList({"ProjectData", "ProjectInfo", "Video0"}));
    EXPECT_EQ(readAll(projectFolder() + "/Video0"), "2");
    // A single entry shows that no staging or backup folder stays behind next to the project.
    EXPECT_EQ(entries(projects), QStringList({"2026-03-01 10:00:00"}));
    EXPECT_EQ(g_ProjectPath.get(), projectFolder());
    EXPECT_EQ(generationOnReopen(), 2);
}

namespace {
// A track value whose archiving fails, as a record does when its media cannot be placed.
class FailingRecord : public kv::Coding
{
public:
    QString className() const override { return "FailingRecord"; }
    // The failure is reported through the archiver, so it comes while the tracks are being encoded
    // and not from a file step.
    void encodeWithCoder(kv::KeyedArchiver &coder) override { coder.failWithError("media file could not be linked"); }
    bool initWithCoder(kv::KeyedUnarchiver &) override { return true; }
};
} // namespace

TEST_F(StoreFixture, AFailedSaveKeepsTheOldProject)
{
    store.updateProjectInfoDirecotry(projects);
    ASSERT_TRUE(saveGeneration(1, {"Video0"}));
    const QStringList before = entries(projectFolder());

    // One way for a save to fail: either a named step that the fault hook breaks, or tracks that
    // fail by themselves. A null function means the good tracks are used.
    struct Case {
        const char *step;
        std::function<QVariantMap()> tracks;
    };
    const QVariantMap good{{"generation", 2}};
    const Case cases[] = {
        {"staging", nullptr},
        {"sync", nullptr},
        {"backup", nullptr},
        {"install", nullptr},
        {"", [] { return QVariantMap{{"track", kv::objectVariant(std::make_shared<FailingRecord>())}}; }},
        {"", [this] {
             QString error;
             EXPECT_FALSE(project_media::placeFile(dir.path() + "/missing", g_ProjectPath.get(), "Video1", &error));
             return QVariantMap{{"track", kv::objectVariant(std::make_shared<FailingRecord>())}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        const QString step = c.step;
        // The step is captured by value because the hook stays installed after this statement,
        // until the next case or TearDown replaces it.
        project_folder::setFaultHook([step](const QString &s) { return s == step; });
        // The good tracks carry generation 2, so anything that leaked from the failed save would
        // show as 2 in the reopen check, which expects 1.
        EXPECT_FALSE(store.saveCurrentProject(c.tracks ? c.tracks : [&] { return good; }));
        EXPECT_FALSE(store.lastError().isEmpty());
        EXPECT_EQ(entries(projects), QStringList({"2026-03-01 10:00:00"}));
        EXPECT_EQ(entries(projectFolder()), before);
        // A path left pointing elsewhere after a failure would send later media to the wrong
        // folder.
        EXPECT_EQ(g_ProjectPath.get(), projectFolder());
        EXPECT_EQ(generationOnReopen(), 1);
    }
}
