// The project media files: numbered names per save, hard link else copy, paths that follow the
// project folder after a save, and failures that stop the save.
#include "RecordsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectMediaFiles.h"
#include "timeline/model/SlideLineItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace records_test;

namespace {

struct Project {
    QTemporaryDir root;
    QString media() const { return root.filePath("media"); }
    QString folder(const QString &name) const
    {
        QDir().mkpath(root.filePath(name));
        return root.filePath(name);
    }
};

// Archives the records as a save does: counters restarted, each record told the folder.
QByteArray save(const QString &folder, const QList<std::shared_ptr<kv::Coding>> &records, QString *error = nullptr)
{
    PhotoLineItem::prepareToSave();
    SlideshowBGItem::prepareToSave();
    QVariantList list;
    for (const auto &record : records) {
        if (auto photo = std::dynamic_pointer_cast<PhotoLineItem>(record))
            photo->setStrProjectPath(folder);
        if (auto slot = std::dynamic_pointer_cast<SlideLineItem>(record))
            slot->oSlideshowBGItem()->setStrProjectPath(folder);
        list.append(kv::objectVariant(record));
    }
    return archive(QVariant(list), error);
}

void announce(const QString &folder)
{
    kv::NotificationCenter::defaultCenter().postNotification("SavingProjectNotification", nullptr,
                                                             {{"NewProjectPath", folder}});
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

TEST(ProjectMediaFiles, NumberedNamesAcrossTwoSaves)
{
    Project p;
    QDir().mkpath(p.media());
    const QString a = writeImage(p.media() + "/a.png", 64, 48);
    const QString aSmall = writeImage(p.media() + "/a_small.png", 32, 24);
    const QString b = writeImage(p.media() + "/b.png", 64, 48);
    auto first = std::dynamic_pointer_cast<PhotoLineItemImage>(PhotoLineItem::itemWithSourceImagePath(a, aSmall));
    auto second = std::dynamic_pointer_cast<PhotoLineItemImage>(PhotoLineItem::itemWithSourceImagePath(b, b));

    const QString save1 = p.folder("save1");
    ASSERT_FALSE(save(save1, {first, second}).isEmpty());
    EXPECT_EQ(first->strSourceImageName(), "SourceImage1");
    EXPECT_EQ(first->strSmallImageName(), "SmallImage1");
    EXPECT_EQ(second->strSourceImageName(), "SourceImage2");
    EXPECT_EQ(second->strSmallImageName(), "SourceImage2"); // one file for equal names
    EXPECT_FALSE(QFile::exists(save1 + "/SmallImage2"));
    EXPECT_EQ(inodeOf(save1 + "/SourceImage1"), inodeOf(a)); // a hard link
    EXPECT_EQ(first->strSourceImagePath(), a);                // until the save is announced

    announce(save1);
    EXPECT_EQ(first->strSourceImagePath(), save1 + "/SourceImage1");
    EXPECT_EQ(first->strSmallImagePath(), save1 + "/SmallImage1");
    EXPECT_EQ(first->imgPhotoLineThumb().size(), QSize(80, 70));

    // The next save numbers from 1 again; a record left out of it keeps its paths.
    const QString save2 = p.folder("save2");
    ASSERT_FALSE(save(save2, {first}).isEmpty());
    EXPECT_EQ(first->strSourceImageName(), "SourceImage1");
    announce(save2);
    EXPECT_EQ(first->strSourceImagePath(), save2 + "/SourceImage1");
    EXPECT_EQ(second->strSourceImagePath(), save1 + "/SourceImage2");

    // Restored from the archive, the record rebuilds its paths from the names.
    const QByteArray data = save(p.folder("save3"), {second});
    auto restored = kv::objectFromVariant<PhotoLineItemImage>(
        kv::KeyedUnarchiver::unarchiveObjectWithData(data).toList().value(0));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->strSourceImagePath().isEmpty());
    restored->updateProjectPathAfterIniting(p.folder("save3"));
    EXPECT_EQ(restored->strSourceImagePath(), p.folder("save3") + "/SourceImage1");
    EXPECT_FALSE(restored->sourceMotionCIImageAtTime(0).isNull());
}

TEST(ProjectMediaFiles, LinkElseCopyAcrossFileSystems)
{
    Project p;
    QDir().mkpath(p.media());
    const QString source = writeImage(p.media() + "/x.png", 16, 16);
    QString error;
    ASSERT_TRUE(project_media::placeFile(source, p.folder("same"), "SourceImage1", &error)) << error.toStdString();
    EXPECT_EQ(inodeOf(p.folder("same") + "/SourceImage1"), inodeOf(source));
    // Placing the very same file again is no error.
    EXPECT_TRUE(project_media::placeFile(p.folder("same") + "/SourceImage1", p.folder("same"), "SourceImage1", &error));

    QTemporaryDir other(QStringLiteral("/dev/shm/records-XXXXXX"));
    if (!other.isValid() || deviceOf(other.path()) == deviceOf(source))
        GTEST_SKIP() << "no second file system here";
    ASSERT_TRUE(project_media::placeFile(source, other.path(), "Video1", &error)) << error.toStdString();
    const QString copy = other.path() + "/Video1";
    EXPECT_NE(deviceOf(copy), deviceOf(source));
    QFile a(source), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

// A file that is there but cannot be placed stops the save; a file that is gone does not: the
// record is saved under its new name with nothing there (a background keeps its path), so it
// reads back as the same item, missing its file.
TEST(ProjectMediaFiles, AFileThatCannotBePlacedStopsTheSaveAMissingOneDoesNot)
{
    Project p;
    QDir().mkpath(p.media());
    const QString a = writeImage(p.media() + "/a.png", 16, 16);
    auto item = PhotoLineItem::itemWithSourceImagePath(a, a);
    QString error;
    // A folder that does not exist: no link, no copy, so no archive.
    EXPECT_TRUE(save(p.root.filePath("missing/folder"), {item}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    auto gone = PhotoLineItem::itemWithSourceImagePath(p.media() + "/gone.png", p.media() + "/gone.png");
    auto clip = std::make_shared<PhotoLineItemVideo>(); // a clip without its file
    clip->setStrVideoPath(p.media() + "/gone.mp4");
    auto slot = SlideLineItem::create();
    slot->oSlideshowBGItem()->setEnumBackgroundType(SlideshowBGItem::BackgroundType_Image);
    slot->oSlideshowBGItem()->setStrImagePath(p.media() + "/nothing.png");
    const QString folder = p.folder("s");
    const QByteArray data = save(folder, {gone, clip, slot});
    ASSERT_FALSE(data.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "nothing placed";
    announce(folder);
    EXPECT_EQ(gone->mediaFilePath(), folder + "/SourceImage1");
    EXPECT_EQ(gone->mediaFileProblem(), "missing");
    EXPECT_EQ(clip->mediaFilePath(), folder + "/Video1");
    EXPECT_EQ(clip->mediaFileProblem(), "missing");
    EXPECT_EQ(slot->oSlideshowBGItem()->strImagePath(), p.media() + "/nothing.png");
    const QVariantList read = kv::KeyedUnarchiver::unarchiveObjectWithData(data).toList();
    EXPECT_EQ(read.size(), 3) << "every record reads back";
}

TEST(ProjectMediaFiles, BackgroundsNumberedAndRebuilt)
{
    Project p;
    QDir().mkpath(p.media());
    const QString pic1 = writeImage(p.media() + "/one.png", 40, 30, Qt::blue);
    const QString pic2 = writeImage(p.media() + "/two.png", 40, 30, Qt::green);
    auto colour = SlideLineItem::create();
    colour->oSlideshowBGItem()->setEnumColorType(SlideshowBGItem::ColorType_Single);
    auto first = SlideLineItem::create();
    first->oSlideshowBGItem()->setEnumBackgroundType(SlideshowBGItem::BackgroundType_Image);
    first->oSlideshowBGItem()->setStrImagePath(pic1);
    auto second = SlideLineItem::create();
    second->oSlideshowBGItem()->setEnumBackgroundType(SlideshowBGItem::BackgroundType_Image);
    second->oSlideshowBGItem()->setStrImagePath(pic2);

    const QString folder = p.folder("project");
    const QByteArray data = save(folder, {colour, first, second});
    ASSERT_FALSE(data.isEmpty());
    EXPECT_TRUE(colour->oSlideshowBGItem()->strImageName().isEmpty());
    EXPECT_EQ(first->oSlideshowBGItem()->strImageName(), "Background2");
    EXPECT_EQ(second->oSlideshowBGItem()->strImageName(), "Background3");
    EXPECT_EQ(inodeOf(folder + "/Background2"), inodeOf(pic1));
    announce(folder);
    EXPECT_EQ(first->oSlideshowBGItem()->strImagePath(), folder + "/Background2");
    EXPECT_TRUE(colour->oSlideshowBGItem()->strImagePath().isEmpty());

    // The archive holds the name; opened from another folder the slot finds its own picture.
    const QString moved = p.root.filePath("moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    const QVariantList slots = kv::KeyedUnarchiver::unarchiveObjectWithData(data).toList();
    ASSERT_EQ(slots.size(), 3);
    auto back = kv::objectFromVariant<SlideLineItem>(slots[2]);
    ASSERT_TRUE(back);
    back->updateProjectPathAfterIniting(moved);
    EXPECT_EQ(back->oSlideshowBGItem()->strImagePath(), moved + "/Background3");
    const QImage drawn = back->oSlideshowBGItem()->pathImageOfSize(QSizeF(40, 30));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(20, 15), QColor(Qt::green));
    ASSERT_TRUE(QDir().rename(moved, folder));

    // Saved alone, the second picture becomes Background1 in the next save; the first slot,
    // left out of that save, does not follow the new folder (it would meet another picture).
    const QString again = p.folder("again");
    ASSERT_FALSE(save(again, {second}).isEmpty());
    announce(again);
    EXPECT_EQ(second->oSlideshowBGItem()->strImagePath(), again + "/Background1");
    EXPECT_EQ(first->oSlideshowBGItem()->strImagePath(), folder + "/Background2");
}
