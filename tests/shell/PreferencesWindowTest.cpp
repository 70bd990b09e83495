// The preferences window: a change of the proportion rows takes effect when the window closes.
#include "shell/AppStartup.h"
#include "shell/PreferenceWndController.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/FileRevealService.h"
#include "timeline/model/ProjectGlobals.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

// Keeps every report in order, so a test checks how many came as well as their values. A report of
// true means keeping the proportions, the opposite of the crop flag.
class RecordingPreferenceDelegate : public PreferenceWndControllerDelegate
{
public:
    QList<bool> reports;
    void reflushPhotoKeepSourceRate(bool keep) override { reports << keep; }
};

// Stands in as the current reveal service for as long as it lives and leaves none set afterwards.
class RecordingReveal : public kv::FileRevealService
{
public:
    RecordingReveal() { setCurrent(this); }
    ~RecordingReveal() override { setCurrent(nullptr); }
    bool selectFile(const QString &path) override
    {
        shown << path;
        return true;
    }
    QStringList shown;
};

struct PreferencesFixture : ::testing::Test {
    QTemporaryDir settingsDir;
    void SetUp() override
    {
        // Affects only QSettings objects made later, so it runs before the test body. It keeps the
        // test's values apart from the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    // The flag is shared by the whole process, so it is put back for the tests that follow.
    void TearDown() override { g_AutoCrop.store(true); }
    // The invalid default tells "nothing stored" apart from a stored false.
    QVariant stored() const { return PreferenceStore::preferenceValueForKey(kAutoCropPhotoKey, QVariant()); }
};

} // namespace

TEST_F(PreferencesFixture, ChangesApplyOnCloseOnly)
{
    const struct
    {
        const char *label;
        bool autoCropAtLoad;
        bool autoCropBeforeShowing; // a project opened meanwhile may change it
        int rowChosen;              // -1: untouched
        QVariant storedAfter;       // invalid: nothing stored
        QList<bool> reports;
        bool autoCropAfter;
    } cases[] = {
        {"untouched", true, true, -1, QVariant(), {}, true},
        {"crop to keep", true, true, 0, QVariant(false), {true}, false},
        {"keep to crop", false, false, 1, QVariant(true), {false}, true},
        {"a project changed the flag", true, false, -1, QVariant(false), {true}, false},
    };
    for (const auto &c : cases) {
        // The cases share one settings folder, so a value stored by the case before must go first.
        QSettings(QStringLiteral("korvane.org"), QString::fromLatin1(kv::kBundleIdentifier)).remove(kAutoCropPhotoKey);
        g_AutoCrop.store(c.autoCropAtLoad);
        PreferenceWndController window(QStringLiteral("/data/folder"));
        RecordingPreferenceDelegate delegate;
        window.setDelegate(&delegate);
        // In the last case the flag was true when the window was made and is false now. The window
        // shows row 0, and closing it untouched still stores false and reports true, because the
        // row is compared with the flag at load.
        g_AutoCrop.store(c.autoCropBeforeShowing);
        window.initAutoCropMode();
        EXPECT_EQ(window.selectedRow(), c.autoCropBeforeShowing ? 1 : 0) << c.label;
        if (c.rowChosen >= 0)
            window.selectRow(c.rowChosen);
        EXPECT_TRUE(delegate.reports.isEmpty()) << c.label; // nothing happens before the close
        window.show();
        // The close event is handled within this call, so the results can be checked at once.
        window.close();
        EXPECT_EQ(delegate.reports, c.reports) << c.label;
        EXPECT_EQ(g_AutoCrop.load(), c.autoCropAfter) << c.label;
        // An invalid QVariant also converts to false, so comparing the bools alone would not show
        // whether anything was stored.
        if (c.storedAfter.isValid())
            EXPECT_EQ(stored().toBool(), c.storedAfter.toBool()) << c.label;
        else
            EXPECT_FALSE(stored().isValid()) << c.label;
    }
}

TEST_F(PreferencesFixture, ShowsAndRevealsTheDataFolder)
{
    // Declared before the window, so the service is still there until the window is gone.
    RecordingReveal reveal;
    PreferenceWndController window(QStringLiteral("/home/user/Videos/org.korvane.studio"));
    EXPECT_EQ(window.shownPath(), "/home/user/Videos/org.korvane.studio");
    window.showSavePath();
    EXPECT_EQ(reveal.shown, QStringList{"/home/user/Videos/org.korvane.studio"});
}
