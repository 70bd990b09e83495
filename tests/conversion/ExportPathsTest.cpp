#include "conversion/CommonFunction.h"
#include "conversion/FileManagerExtention.h"
#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

TEST(CommonFunction, ShaStringAndScaleRect)
{
    struct Sha { QString text; const char *hex; };
    const Sha shas[] = {
        {QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QStringLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Sha &s : shas)
        EXPECT_EQ(CommonFunction::shaString(s.text), QLatin1String(s.hex));
    // The UTF-8 bytes are hashed as they are: another normal form is another digest.
    const QString composed = QString(QChar(0x00e9));
    EXPECT_NE(CommonFunction::shaString(composed), CommonFunction::shaString(composed.normalized(QString::NormalizationForm_D)));
    EXPECT_EQ(CommonFunction::shaString(composed).size(), 64);

    struct Fit { QRectF s, t, expected; };
    const Fit fits[] = {
        {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 480, 320), QRectF(0, 25, 480, 270)},
        {QRectF(0, 0, 100, 50), QRectF(0, 0, 400, 400), QRectF(0, 100, 400, 200)},
        {QRectF(5, 5, 720, 576), QRectF(10, 20, 720, 576), QRectF(10, 20, 720, 576)},
        {QRectF(0, 0, 100, 50), QRectF(0, 0, 0, 300), QRectF(0, 150, 0, 0)},
    };
    for (const Fit &f : fits)
        EXPECT_EQ(CommonFunction::scaleRectIn(f.s, f.t), f.expected) << f.s.width() << "x" << f.s.height();
    const QRectF tiny = CommonFunction::scaleRectIn(QRectF(0, 0, 1, 1), QRectF(0, 0, 1000, 1000));
    EXPECT_NEAR(tiny.width(), 100, 1e-3); // the factor stops at 0.01
}

TEST(CommonFunction, RunsWorkOnANewThread)
{
    struct Worker
    {
        std::promise<std::thread::id> ranOn;
        void start() { ranOn.set_value(std::this_thread::get_id()); }
    };
    auto worker = std::make_shared<Worker>();
    auto ranOn = worker->ranOn.get_future();
    CommonFunction::object(worker, &Worker::start);
    worker.reset(); // the thread keeps it alive
    ASSERT_EQ(ranOn.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());

    std::promise<void> done;
    CommonFunction::object([] { throw std::runtime_error("ignored"); });
    CommonFunction::object([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

class FileManagerExtentionTest : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path())); }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }
    QString appTemp() const { return cache.path() + QStringLiteral("/org.korvane.studio/tmp"); }
    QTemporaryDir cache;
};

TEST_F(FileManagerExtentionTest, TempFilesByPrefix)
{
    const QString path = FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX), QStringLiteral("m4a"));
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), appTemp() + QStringLiteral("/CONVERT_AUDIO_TEMP_PATH_PREFIX"));
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX)));
    EXPECT_EQ(info.suffix(), QStringLiteral("m4a"));
    // The name is reserved by an empty file only this user can read.
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_EQ(info.permissions() & 0x0077, 0);
    EXPECT_NE(FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX), QStringLiteral("m4a")), path);
    EXPECT_EQ(FileManagerExtention::tempFileDirectory(QLatin1String(CONVERT_TEMP_PATH_PREFIX)),
              appTemp() + QStringLiteral("/CONVERT_TEMP_PATH_PREFIX"));

    FileManagerExtention::removeTempFile(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX));
    EXPECT_FALSE(QFileInfo::exists(info.absolutePath()));
    FileManagerExtention::removeTempFile(QStringLiteral("never-made")); // no folder: nothing to report
    EXPECT_FALSE(QFileInfo::exists(appTemp() + QStringLiteral("/never-made")));

    // A prefix that is not a plain name never reaches outside the temporary folder.
    for (const char *bad : {"../escape", "a/b", "", ".."}) {
        EXPECT_TRUE(FileManagerExtention::tempFilePath(QString::fromUtf8(bad)).isEmpty()) << bad;
        FileManagerExtention::removeTempFile(QString::fromUtf8(bad));
    }
    EXPECT_TRUE(QFileInfo::exists(cache.path()));
}

TEST_F(FileManagerExtentionTest, CreateDirectoryIfCan)
{
    const QString deep = cache.path() + QStringLiteral("/a/b/c");
    EXPECT_TRUE(FileManagerExtention::createDirectoryAtPathIfCan(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(FileManagerExtention::createDirectoryAtPathIfCan(deep));
    const QString file = cache.path() + QStringLiteral("/file");
    ASSERT_TRUE(kv::writeFileAtomically(file, "keep"));
    EXPECT_FALSE(FileManagerExtention::createDirectoryAtPathIfCan(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
}
