// A save killed at any moment never loses the project: a child process saves again and again
// and is killed with SIGKILL at random moments; after each kill the project opens whole, with
// the content of one completed save.
#include "shell/ProjectStoreTestSupport.h"

#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/ProjectMediaFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace storetest;

namespace {

// The variable carries the projects folder to the child and is also its switch: in an ordinary run
// it is unset and Child skips itself.
const char *kChildEnv = "KORVANE_SAVE_CHILD_PROJECTS";

// The bytes depend on the generation alone, so the parent can work out what a save must hold: 12
// gives "12" 20000 times, 40000 bytes. A cut file or one from another save compares unequal.
QByteArray payloadOf(int generation)
{
    return QByteArray::number(generation).repeated(20000);
}

} // namespace

// Runs only inside the child started below: saves generation after generation until killed.
TEST(ProjectSaveKill, Child)
{
    const QString projects = qEnvironmentVariable(kChildEnv);
    if (projects.isEmpty())
        GTEST_SKIP() << "started by ProjectSaveKill.NeverLosesTheProject";
    RecordingDelegate delegate;
    ProjectStore store;
    store.setDelegate(&delegate);
    store.updateProjectInfoDirecotry(projects);
    // Counting goes on from the generation on disk, so it rises across rounds; with no dictionary
    // yet this is 0 and the first save is 1.
    int generation = delegate.lastDictionary.value("generation").toInt();
    const QString source = projects + "/../media.src";
    std::printf("ready\n");
    // Standard output is a pipe here and so buffered; without the flush the parent would not see
    // "ready".
    std::fflush(stdout);
    for (;;) {
        ++generation;
        QFile f(source + QString::number(generation));
        f.open(QIODevice::WriteOnly);
        f.write(payloadOf(generation));
        f.close();
        // Name, dictionary and media file carry the same generation, which lets the parent tell
        // one whole save from a mixture of two.
        store.oCurrentProjectInfoItem()->strProjectName = QStringLiteral("gen %1").arg(generation);
        store.saveCurrentProject([&] {
            project_media::placeFile(f.fileName(), g_ProjectPath.get(), "Video0", nullptr);
            return QVariantMap{{"generation", generation}, {"payload", payloadOf(generation)}};
        });
        QFile::remove(f.fileName());
    }
}

TEST(ProjectSaveKill, NeverLosesTheProject)
{
    QTemporaryDir dir;
    const QString projects = dir.filePath("ProjectInfo");
    QDir().mkpath(projects);
    int lastGeneration = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildEnv, projects);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProjectSaveKill.Child"});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The test runner's own lines come first; the saves start after "ready".
        QByteArray output;
        // Gives up once 20 seconds pass with no new output.
        while (!output.contains("ready") && child.waitForReadyRead(20000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready")) << output.toStdString();
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 60000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before this process opens the same folder.
        child.waitForFinished(10000);

        RecordingDelegate delegate;
        ProjectStore store;
        store.setDelegate(&delegate);
        store.updateProjectInfoDirecotry(projects);
        ASSERT_EQ(store.numberOfProjectInfos(), 1);
        ASSERT_EQ(entries(projects).size(), 1) << entries(projects).join(", ").toStdString();
        const int generation = delegate.lastDictionary.value("generation").toInt();
        // A kill before the round's first completed save leaves the number unchanged, so equal is
        // allowed but lower is not.
        EXPECT_GE(generation, lastGeneration);
        // At 0 no save has completed yet, so there is no payload or Video0 to compare.
        if (generation > 0) {
            EXPECT_EQ(delegate.lastDictionary.value("payload").toByteArray(), payloadOf(generation));
            EXPECT_EQ(readAll(store.currentProjectPath() + "/Video0"), payloadOf(generation));
            EXPECT_EQ(store.oCurrentProjectInfoItem()->strProjectName, QStringLiteral("gen %1").arg(generation));
        }
        lastGeneration = generation;
    }
    // Without this the test would also pass if every child died before completing a save.
    EXPECT_GT(lastGeneration, 0);
}
