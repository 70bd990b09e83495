// Start-up: the data folder and its one-time migration, the process state and the preference.
#include "shell/AppStartup.h"

#include "shell/ProjectStoreTestSupport.h"
#include "timeline/model/ProjectGlobals.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace storetest;

TEST(AppStartup, DataFolderIsMigratedOnceFromTheLegacyFolder)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("org.korvane.studio");
    QDir().mkpath(data + "Pello/ProjectInfo/2026-01-01 09:00:00");
    QFile f(data + "Pello/ProjectInfo/2026-01-01 09:00:00/ProjectInfo");
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();

    ASSERT_TRUE(AppStartup::prepareDataFolder(data));
    EXPECT_EQ(entries(data), QStringList({"ProjectInfo"})); // the two missing ones are skipped
    EXPECT_EQ(readAll(data + "/ProjectInfo/2026-01-01 09:00:00/ProjectInfo"), "x");

    // Second start: the legacy folder is not copied again.
    QDir().mkpath(data + "Pello/RecordAudio");
    ASSERT_TRUE(AppStartup::prepareDataFolder(data));
    EXPECT_EQ(entries(data), QStringList({"ProjectInfo"}));

    // No legacy folder: an empty data folder with its projects folder.
    const QString fresh = dir.filePath("other");
    ASSERT_TRUE(AppStartup::prepareDataFolder(fresh));
    EXPECT_EQ(entries(fresh), QStringList({"ProjectInfo"}));
}

TEST(AppStartup, ProcessStateAndAutoCropPreference)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    g_exportSize = QSizeF(1, 1);
    g_TimeLineRate = 3.0;
    g_isConverting = true;
    AppStartup::resetProcessState();
    EXPECT_EQ(g_exportSize.get(), QSizeF(1280, 720));
    EXPECT_EQ(g_TimeLineRate.get(), 1.0);
    EXPECT_FALSE(g_isConverting);
    EXPECT_TRUE(g_AutoCrop); // never written

    PreferenceStore::setPreferenceValueForKey(kAutoCropPhotoKey, false);
    AppStartup::resetProcessState();
    EXPECT_FALSE(g_AutoCrop);
    PreferenceStore::setPreferenceValueForKey(kAutoCropPhotoKey, true);
    g_AutoCrop = true;
}

TEST(AppStartup, QuitHooksRunOnceInOrder)
{
    QStringList ran;
    AppStartup::addQuitHook([&] { ran << "a"; });
    AppStartup::addQuitHook([&] { ran << "b"; });
    AppStartup::runQuitHooks();
    AppStartup::runQuitHooks();
    EXPECT_EQ(ran, QStringList({"a", "b"}));
}
