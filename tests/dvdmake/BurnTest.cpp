// The DVD burner over pseudo-drives, its progress estimate and the device notifier.
#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDBurnNotification.h"
#include "platform/disc/DiscNotificationCenter.h"
#include "support/DiscFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Turns a file path into the address of a pseudo-drive, so a plain file, pipe or device node
// stands in for a burner.
QString pseudo(const QString &path)
{
    return QStringLiteral("stdio:") + path;
}

} // namespace

// The expected values fit a weighted sum. For 4.3 GB, writing carries about 0.914 and closing
// about 0.086 spread over 300 s, so half written gives 0.457 and 150 s into closing gives 0.914 +
// 0.043 = 0.957. With verification allowed, a written and closed disc stands at only about 0.55,
// because verifying claims the rest.
TEST(BurnProgress, EstimateWeighsWritingAgainstClosing)
{
    const struct {
        int64_t size;
        double write, verify, elapsed;
        bool allowVerify;
        double expected;
    } cases[] = {
        {4300000000, 0, 0, 1, false, 0.00029},       // before any status
        {4300000000, 0.5, 0, 1, false, 0.4572},      // half written
        {4300000000, 1, 0, 150, false, 0.9570},      // 150 s into closing
        {4300000000, 1, 0.02, 150, true, 0.5522},    // verifying past 1 %: closing counts fully
        {10000000, 1, 0, 1, false, 0.0939},          // small image: writing is 9 %
        {10000000, 0, 0, 300, false, 0.9091},        // ... closing 91 %
        {10000000, 1, 0, 500000, false, 0.0939},     // absurd elapsed counts as 1 s
    };
    // The tolerance is smaller than the lowest expected value, 0.00029, so an estimate of plain
    // zero would fail the first case.
    for (const auto &c : cases)
        EXPECT_NEAR(DVDBurn::progressEstimate(c.size, c.write, c.verify, c.elapsed, c.allowVerify), c.expected, 0.0001)
            << c.size << " " << c.write << " " << c.elapsed;

    // Through the burner's fields, without a burn.
    DVDBurn burner;
    // No start time has been set yet, and the result must still equal the first case above, which
    // counts 1 s as elapsed.
    burner.setBurnFileSize(4300000000);
    EXPECT_NEAR(burner.progress(), 0.00029, 0.00001);
    burner.setWriteProgress(1);
    // The start is dated back 150 s instead of waiting. One second of closing is worth about
    // 0.00029, so the tolerance of 0.001 leaves some 3 s for a slow machine.
    burner.setWriteDiscStartTime(DVDBurn::referenceTime() - 150);
    EXPECT_NEAR(burner.progress(), 0.9570, 0.001);
}

TEST(DVDBurnTest, WithoutValidDriveEverythingAnswersNoOrZero)
{
    kvtest::FixtureDir dir;
    DVDBurn burner;
    // The directory "gone" does not exist, so the address cannot lead to a usable drive and the
    // burner ends up with no device.
    burner.setDevice(kv::DiscDevice::deviceForAddress(pseudo(dir.file(QStringLiteral("gone/drive.img")))));
    EXPECT_EQ(burner.device(), nullptr);
    EXPECT_FALSE(burner.isValid());
    EXPECT_FALSE(burner.mediaIsPresent());
    EXPECT_FALSE(burner.mediaIsBlank());
    EXPECT_EQ(burner.mediaWritableSpace(), 0);
    EXPECT_EQ(burner.mediaFreeSpace(), 0);
    EXPECT_TRUE(burner.isDeviceFree());
    EXPECT_TRUE(burner.burnStatus().isEmpty());

    // A file that is no image burns nothing.
    const QString notIso = dir.file(QStringLiteral("notes.iso"));
    QFile file(notIso);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is long enough to reach past byte 32768, where an ISO 9660 image keeps its volume
    // descriptors, so its content is what rules it out and not a short length.
    file.write(QByteArray(100000, 'n'));
    file.close();
    // This drive is usable, so the refusal below comes from the image. It must come before the
    // drive is touched: no size is recorded and no target file appears.
    burner.setDevice(kv::DiscDevice::deviceForAddress(pseudo(dir.file(QStringLiteral("drive.img")))));
    EXPECT_FALSE(burner.burnISOPath(notIso));
    EXPECT_EQ(burner.burnFileSize(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("drive.img"))));
}

TEST(DVDBurnTest, BurnsImageAndAsksBeforeOverwritingData)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("dvd.iso"), 2000000);
    ASSERT_FALSE(iso.isEmpty());

    DVDBurn burner;
    const QString blank = dir.file(QStringLiteral("blank.img"));
    // The backing file has not been created yet; the drive still counts as present and blank.
    burner.setDevice(kv::DiscDevice::deviceForAddress(pseudo(blank)));
    ASSERT_TRUE(burner.isValid());
    EXPECT_TRUE(burner.mediaIsPresent());
    EXPECT_TRUE(burner.mediaIsBlank());
    EXPECT_FALSE(burner.mediaNeedsOverwriteConfirmation());
    EXPECT_GT(burner.mediaWritableSpace(), QFileInfo(iso).size());
    burner.prepareForBurn();
    ASSERT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFinished());
    EXPECT_FALSE(burner.isFailed());
    EXPECT_EQ(burner.burnFileSize(), QFileInfo(iso).size());
    EXPECT_EQ(burner.burnStatus().value(QStringLiteral("State")).toString(), QStringLiteral("done"));
    EXPECT_TRUE(kvtest::sameFileContent(blank, iso));

    // The same drive now holds data: not blank until the user agrees.
    burner.prepareForBurn();
    EXPECT_TRUE(burner.mediaIsPresent());
    EXPECT_FALSE(burner.mediaIsBlank());
    EXPECT_TRUE(burner.mediaNeedsOverwriteConfirmation());
    // The return value tells that a burn was run, not that it succeeded. The refusal to overwrite
    // shows up in isFailed and errorString.
    EXPECT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFailed());
    EXPECT_TRUE(burner.errorString().contains(QStringLiteral("holds data"))) << qPrintable(burner.errorString());

    burner.setOverwriteConfirmed(true);
    // The data is still on the drive; the user's consent alone makes it count as blank. The
    // consent also outlasts prepareForBurn, or the burn below would be refused again.
    EXPECT_TRUE(burner.mediaIsBlank());
    burner.prepareForBurn();
    ASSERT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFinished()) << qPrintable(burner.errorString());
}

TEST(DVDBurnTest, FullDeviceFailsAndCancelReachesTheBurn)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("dvd.iso"), 6000000);
    ASSERT_FALSE(iso.isEmpty());

    DVDBurn full;
    // On Linux /dev/full can be opened but fails each write with "no space left", so the burn
    // starts and then breaks on its first write.
    full.setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:/dev/full")));
    full.prepareForBurn();
    EXPECT_TRUE(full.burnISOPath(iso));
    EXPECT_TRUE(full.isFailed());
    EXPECT_FALSE(full.isCancelled());
    EXPECT_TRUE(full.errorString().contains(QStringLiteral("No space left on device"))) << qPrintable(full.errorString());
    EXPECT_FALSE(full.burnStatus().value(QStringLiteral("Error")).toString().isEmpty());

    // Cancelled before the burn: it does not start until the next attempt is prepared.
    const QString drive = dir.file(QStringLiteral("drive.img"));
    DVDBurn burner;
    burner.setDevice(kv::DiscDevice::deviceForAddress(pseudo(drive)));
    burner.prepareForBurn();
    burner.cancel();
    EXPECT_FALSE(burner.burnISOPath(iso));
    // A cancelled burn counts as failed as well, so callers need isCancelled to tell it from an
    // error such as the full device above.
    EXPECT_TRUE(burner.isFailed());
    EXPECT_TRUE(burner.isCancelled());
    EXPECT_FALSE(QFileInfo::exists(drive));

    // Cancelled while writing.
    kvtest::SlowPipeDrive pipe(dir.file(QStringLiteral("pipe")));
    ASSERT_TRUE(pipe.isOpen());
    burner.setDevice(kv::DiscDevice::deviceForAddress(pipe.address()));
    burner.prepareForBurn();
    // The same burner was cancelled above; preparing a new attempt has cleared that state.
    EXPECT_FALSE(burner.isCancelled());
    std::thread canceller([&] {
        // Waits for the first byte to arrive so that the cancel falls into the writing phase. The
        // wait ends after 1000 rounds of 10 ms, about 10 s, so a stuck burn is cancelled too.
        for (int i = 0; i < 1000 && pipe.bytesRead() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Reads the progress from a second thread while the burn runs on the test's thread.
        burner.progress();
        burner.cancel();
    });
    EXPECT_TRUE(burner.burnISOPath(iso));
    canceller.join();
    EXPECT_TRUE(burner.isFailed());
    EXPECT_TRUE(burner.isCancelled());
    EXPECT_GT(pipe.bytesRead(), 0);
    // More than nothing but less than the image arrived, which shows that the cancel cut the
    // writing short.
    EXPECT_LT(pipe.bytesRead(), QFileInfo(iso).size());
}

namespace {

struct CountingDelegate : DVDBurnNotificationDelegate {
    void deviceStatusDidChanged() override { ++statusChanges; }
    void devicesDidChanged() override { ++deviceChanges; }
    int statusChanges = 0;
    int deviceChanges = 0;
};

} // namespace

TEST(DVDBurnNotificationTest, ForwardsDeviceNoticesToDelegate)
{
    kvtest::FixtureDir dir;
    const QString drive = dir.file(QStringLiteral("watched.img"));
    // Declared before the notifiers, which are given its address: locals are destroyed in reverse
    // order, so the delegate outlives them.
    CountingDelegate counting;
    DVDBurnNotificationDelegate silent; // answers neither notice
    DVDBurnNotification notifier;
    DVDBurnNotification quiet;
    notifier.setDelegate(&counting);
    quiet.setDelegate(&silent);
    EXPECT_EQ(notifier.center(), quiet.center());
    // The address is watched while its file is still missing, so creating the file counts as a
    // change of status.
    notifier.center()->watchAddress(pseudo(drive));

    QFile file(drive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    notifier.center()->checkNow();
    EXPECT_EQ(counting.statusChanges, 1);
    EXPECT_EQ(counting.deviceChanges, 0);

    // Naming a further drive in the environment changes the device list, and removing the variable
    // changes it back: two checks, two device notices.
    qputenv("KORVANE_DISC_DEVICES", pseudo(dir.file(QStringLiteral("other.img"))).toLocal8Bit());
    notifier.center()->checkNow();
    qunsetenv("KORVANE_DISC_DEVICES");
    notifier.center()->checkNow();
    EXPECT_EQ(counting.deviceChanges, 2);

    notifier.setDelegate(nullptr);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    notifier.center()->checkNow();
    // The file has grown, but the notifier has no delegate any more, so the count stays where the
    // first change left it.
    EXPECT_EQ(counting.statusChanges, 1);
}
