// The disc stand-in over libburn, driven through "stdio:" pseudo-drives (files as discs).
#include "platform/disc/DiscBurn.h"
#include "platform/disc/DiscDevice.h"
#include "platform/disc/DiscNotificationCenter.h"
#include "support/DiscFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using kv::DiscBurn;
using kv::DiscDevice;

namespace {

QString pseudo(const QString &path)
{
    return QStringLiteral("stdio:") + path;
}

// Replaces what the file held. A failed open ends only this helper, while the calling test runs
// on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs one burn to its end and returns the final status, or a default one when the address gives
// no device or the image no layout.
DiscBurn::Status burnSynchronously(const QString &address, const QString &image, bool overwrite = false,
                                   bool verify = false)
{
    auto burn = DiscBurn::burnForDevice(DiscDevice::deviceForAddress(address));
    const auto layout = DiscBurn::layoutForImageFile(image);
    if (!burn || !layout)
        return {};
    // The first flag makes writeLayout wait for the end of the burn; without it the status below
    // could be read midway. Properties have to be set before writing, as a burn object writes
    // once.
    burn->setProperties({true, overwrite, verify});
    // True also for burns that go on to fail, as on a full device: the outcome is in the status,
    // not in this result.
    EXPECT_TRUE(burn->writeLayout(*layout));
    return burn->status();
}

} // namespace

TEST(DiscBurn, LayoutAcceptsOnlyDiscImages)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("a.iso"), 100000, QStringLiteral("HOLIDAY_2024"));
    ASSERT_FALSE(iso.isEmpty());
    const auto layout = DiscBurn::layoutForImageFile(iso);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->volumeId, QStringLiteral("HOLIDAY_2024"));
    EXPECT_EQ(layout->size, QFile(iso).size());

    // The name ends in .iso but the bytes are no disc image, so acceptance has to rest on the
    // content.
    const QString text = dir.file(QStringLiteral("notes.iso"));
    writeBytes(text, QByteArray(200000, 'x'));
    // Not an image, a missing file, a folder and an empty path: each is refused with a message.
    for (const QString &path : {text, dir.file(QStringLiteral("missing.iso")), dir.path(), QString()}) {
        QString error;
        EXPECT_FALSE(DiscBurn::layoutForImageFile(path, &error).has_value()) << qPrintable(path);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DiscBurn, MediaStatusOfEmptyAndWrittenPseudoDrives)
{
    kvtest::FixtureDir dir;
    // The file does not exist yet, which counts as a blank disc in the drive rather than as an
    // empty drive.
    const auto fresh = DiscDevice::deviceForAddress(pseudo(dir.file(QStringLiteral("new.img"))));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isValid());
    EXPECT_TRUE(fresh->writesDVD());
    EXPECT_TRUE(fresh->info().value(QStringLiteral("displayName")).toString().contains(QStringLiteral("new.img")));
    kv::DiscMediaStatus status = fresh->mediaStatus();
    EXPECT_TRUE(status.present);
    EXPECT_TRUE(status.blank);
    EXPECT_FALSE(status.holdsData);
    EXPECT_FALSE(status.needsOverwriteConsent());
    EXPECT_GT(status.freeSectors, 0);
    EXPECT_EQ(status.usedSectors, 0);

    const QString written = dir.file(QStringLiteral("written.img"));
    writeBytes(written, QByteArray(100000, 'd'));
    status = DiscDevice::deviceForAddress(pseudo(written))->mediaStatus();
    EXPECT_TRUE(status.present);
    EXPECT_FALSE(status.blank);
    EXPECT_TRUE(status.holdsData);
    EXPECT_TRUE(status.overwritable);
    EXPECT_TRUE(status.needsOverwriteConsent());
    EXPECT_EQ(status.freeSectors, 0);
    // Sectors hold 2048 bytes: 100000 / 2048 = 48.8, rounded up to 49.
    EXPECT_EQ(status.usedSectors, 49);
    // No sector is free, yet the space can be written again, which is why consent is asked for
    // instead of calling the disc full.
    EXPECT_GT(status.overwritableSectors, 0);

    // Addresses that cannot be drives.
    EXPECT_FALSE(DiscDevice::deviceForAddress(QString()));
    // A prefix without a path, or a bare name without a folder, gives no device object at all.
    EXPECT_FALSE(DiscDevice::deviceForAddress(QStringLiteral("stdio:")));
    EXPECT_FALSE(DiscDevice::deviceForAddress(QStringLiteral("sr0")));
    // A folder and a file in a missing folder are well-formed addresses, so a device comes back.
    // It is invalid, and its media status carries the reason.
    for (const QString &bad : {dir.path(), dir.file(QStringLiteral("no/such/folder/x.img"))}) {
        const auto device = DiscDevice::deviceForAddress(pseudo(bad));
        ASSERT_TRUE(device);
        EXPECT_FALSE(device->isValid());
        status = device->mediaStatus();
        EXPECT_FALSE(status.present) << qPrintable(bad);
        EXPECT_FALSE(status.error.isEmpty()) << qPrintable(bad);
    }
}

TEST(DiscBurn, BurnsImageToPseudoDriveByteForByte)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("a.iso"), 3000000);
    ASSERT_FALSE(iso.isEmpty());
    const QString drive = dir.file(QStringLiteral("drive.img"));
    // No consent is needed, since the drive file is new. Verification is switched on here, so Done
    // covers the reading back as well.
    const DiscBurn::Status status = burnSynchronously(pseudo(drive), iso, false, true);
    EXPECT_EQ(status.state, DiscBurn::State::Done) << qPrintable(status.error);
    EXPECT_EQ(status.bytesWritten, QFile(iso).size());
    EXPECT_TRUE(kvtest::sameFileContent(drive, iso));
    EXPECT_EQ(status.toVariantMap().value(QStringLiteral("State")).toString(), QStringLiteral("done"));
}

TEST(DiscBurn, DiscHoldingDataIsOverwrittenOnlyWithConsent)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("a.iso"), 500000);
    ASSERT_FALSE(iso.isEmpty());
    const QString drive = dir.file(QStringLiteral("drive.img"));
    const QByteArray old(5000000, 'o'); // larger than the image: nothing of it may remain
    writeBytes(drive, old);

    // Without consent the burn has to fail before the first byte is written; the full comparison
    // below would show even a partial write.
    DiscBurn::Status status = burnSynchronously(pseudo(drive), iso, false);
    EXPECT_EQ(status.state, DiscBurn::State::Failed);
    EXPECT_TRUE(status.error.contains(QStringLiteral("holds data"))) << qPrintable(status.error);
    QFile kept(drive);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    kept.close();

    status = burnSynchronously(pseudo(drive), iso, true);
    EXPECT_EQ(status.state, DiscBurn::State::Done) << qPrintable(status.error);
    // The old content was ten times the size of the image, so equal files mean that its tail is
    // gone too.
    EXPECT_TRUE(kvtest::sameFileContent(drive, iso));
}

TEST(DiscBurn, FullDeviceFailsWithClearError)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("a.iso"), 500000);
    ASSERT_FALSE(iso.isEmpty());
    // On Linux each write to /dev/full fails with ENOSPC, which gives a full disc without filling
    // one.
    const DiscBurn::Status status = burnSynchronously(QStringLiteral("stdio:/dev/full"), iso);
    EXPECT_EQ(status.state, DiscBurn::State::Failed);
    // A failed burn and a cancelled one share the state Failed; this flag tells them apart.
    EXPECT_FALSE(status.cancelled);
    EXPECT_TRUE(status.error.contains(QStringLiteral("No space left on device"))) << qPrintable(status.error);
}

TEST(DiscBurn, CancelStopsRunningBurnAndBeforeStartKeepsItFromStarting)
{
    kvtest::FixtureDir dir;
    const QString iso = kvtest::makeIsoImage(dir, QStringLiteral("a.iso"), 8000000);
    ASSERT_FALSE(iso.isEmpty());
    const auto layout = DiscBurn::layoutForImageFile(iso);
    ASSERT_TRUE(layout);

    // A reader that drains slowly keeps the burn running long enough to be cancelled midway.
    kvtest::SlowPipeDrive pipe(dir.file(QStringLiteral("pipe")));
    ASSERT_TRUE(pipe.isOpen());
    auto burn = DiscBurn::burnForDevice(DiscDevice::deviceForAddress(pipe.address()));
    ASSERT_TRUE(burn->writeLayout(*layout)); // asynchronous
    QElapsedTimer clock;
    clock.start();
    // Waits for the first byte, so that abort meets a burn in progress and not one still starting.
    // The limit of 10 s keeps a stuck burn from hanging the test.
    while (pipe.bytesRead() == 0 && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(pipe.bytesRead(), 0);
    EXPECT_EQ(burn->status().state, DiscBurn::State::TrackWrite);
    burn->abort();
    // The burn runs on its own after abort, so its status is final only once wait returns.
    burn->wait();
    DiscBurn::Status status = burn->status();
    EXPECT_EQ(status.state, DiscBurn::State::Failed);
    EXPECT_TRUE(status.cancelled);
    EXPECT_LT(pipe.bytesRead(), layout->size);
    EXPECT_FALSE(burn->writeLayout(*layout)); // a burn object writes once

    const QString drive = dir.file(QStringLiteral("drive.img"));
    auto early = DiscBurn::burnForDevice(DiscDevice::deviceForAddress(pseudo(drive)));
    // Aborted before it began: writing is refused, the status still reads as cancelled, and no
    // drive file is created.
    early->abort();
    EXPECT_FALSE(early->writeLayout(*layout));
    status = early->status();
    EXPECT_EQ(status.state, DiscBurn::State::Failed);
    EXPECT_TRUE(status.cancelled);
    EXPECT_FALSE(QFile::exists(drive));
}

TEST(DiscNotificationCenter, ReportsPseudoDriveChangesAndDriveListChanges)
{
    kvtest::FixtureDir dir;
    const QString drive = dir.file(QStringLiteral("watched.img"));
    const QString listed = pseudo(dir.file(QStringLiteral("listed.img")));
    // One center serves the whole thread, so observers and the poll interval set here would
    // outlast this test. Both are put back at the end.
    auto center = kv::DiscNotificationCenter::currentThreadCenter();
    EXPECT_EQ(center, kv::DiscNotificationCenter::currentThreadCenter());
    center->watchAddress(pseudo(drive));

    QList<std::pair<kv::DiscNotificationCenter::Event, QString>> seen;
    // Declared before the first observer, which captures it by reference and reads it only on
    // delivery, when it holds the real id.
    int second = 0;
    int removed = 0;
    const int first = center->addObserver([&](kv::DiscNotificationCenter::Event event, const QString &address) {
        seen.append({event, address});
        center->removeObserver(second); // removal during delivery: the next observer is skipped
    });
    // Counts its own calls. It must stay at 0, because the first observer removes it before its
    // turn.
    second = center->addObserver([&](kv::DiscNotificationCenter::Event, const QString &) { ++removed; });

    writeBytes(drive, QByteArray(4096, 'x'));
    // Checks and delivers at once, without the event loop, so the event can be read on the next
    // line.
    center->checkNow();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first, kv::DiscNotificationCenter::Event::DeviceStatusChanged);
    EXPECT_EQ(seen[0].second, pseudo(drive));
    EXPECT_EQ(removed, 0);

    seen.clear();
    // The variable adds a drive to the list of devices. This time the change has to be found by
    // the timer, not by checkNow.
    qputenv("KORVANE_DISC_DEVICES", listed.toLocal8Bit());
    center->setPollInterval(20);
    QElapsedTimer clock;
    clock.start();
    // The poll timer fires only while events are processed, hence the loop; it gives up after 5 s.
    while (seen.isEmpty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0].first, kv::DiscNotificationCenter::Event::DeviceAppeared);
    EXPECT_EQ(seen[0].second, listed);
    ASSERT_EQ(DiscDevice::devices().size() >= 1, true);
    // The machine may have drives of its own, so only the last entry is compared.
    EXPECT_EQ(DiscDevice::devices().last()->address(), listed);

    seen.clear();
    qunsetenv("KORVANE_DISC_DEVICES");
    center->checkNow();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first, kv::DiscNotificationCenter::Event::DeviceDisappeared);
    // The observer refers to local variables and must be gone before they are.
    center->removeObserver(first);
    center->setPollInterval(2000);
}
