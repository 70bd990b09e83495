// Every record through the keyed archive, and damaged archives that fail cleanly.
#include "RecordsTestSupport.h"

#include "timeline/model/FilterItem.h"
#include "timeline/model/ImageCropItem.h"
#include "timeline/model/MaskItem.h"
#include "timeline/model/MotionItem.h"
#include "timeline/model/MotionStatusItem.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/model/TransitionItem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace records_test;

namespace {

// An object that writes whatever a test wants under a class name of its choice.
class Forged : public kv::Coding
{
public:
    // The function is kept and runs when the object is archived, so a test decides exactly which
    // keys exist and what they hold.
    Forged(QString name, std::function<void(kv::KeyedArchiver &)> write) : name_(std::move(name)), write_(std::move(write)) {}
    // The archive stores this name, so on reading, the record class of that name is asked to load
    // the forged keys.
    QString className() const override { return name_; }
    void encodeWithCoder(kv::KeyedArchiver &coder) override { write_(coder); }
    // Forged objects are for writing; reading is left to the real record classes.
    bool initWithCoder(kv::KeyedUnarchiver &) override { return false; }

private:
    QString name_;
    std::function<void(kv::KeyedArchiver &)> write_;
};

// Returns the archive of one forged root object. A writer that encodes nothing gives a record in
// which every key is missing.
QByteArray forged(const QString &name, std::function<void(kv::KeyedArchiver &)> write)
{
    return archive(std::make_shared<Forged>(name, std::move(write)));
}

} // namespace

// Each record is archived and read back, and the copy is compared with the values set before.
// Doubles are compared exactly, so the archive must keep them without rounding.
TEST(RecordsArchive, RoundTripOfEveryRecord)
{
    auto motion = MotionItem::create();
    motion->setStrMotionName("Pan.qtz");
    motion->setDDuration(7);
    motion->setDMaxDuration(30);
    motion->setDUIFadeInDuration(2);
    auto m = roundTrip(motion);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->strMotionName(), "Pan.qtz");
    EXPECT_EQ(m->dDuration(), 7);
    EXPECT_EQ(m->dMaxDuration(), 30);
    EXPECT_EQ(m->dUIFadeInDuration(), 2);
    // The end of the motion was not set directly; it must come back as 5 and not as the new
    // duration of 7.
    EXPECT_EQ(m->dMotionEndAt(), 5);
    // A name that was never set must stay null; an empty string would fail this check.
    EXPECT_TRUE(roundTrip(MotionItem::create())->strMotionName().isNull());

    auto status = MotionStatusItem::create();
    status->setSMotionStatusStart({0.2, -0.3, 0.6});
    status->setEnumRotationDegree(3);
    auto s = roundTrip(status);
    ASSERT_TRUE(s);
    // The extra parentheses keep the macro from splitting the braced values at their commas.
    EXPECT_EQ(s->sMotionStatusStart(), (_MotionStatus_{0.2, -0.3, 0.6}));
    EXPECT_EQ(s->enumRotationDegree(), 3);

    auto crop = ImageCropItem::create();
    crop->setDWidthRatio(0.4);
    crop->setBIsFreeCroped(false);
    crop->setEnumRotationDegree(1);
    auto c = roundTrip(crop);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dWidthRatio(), 0.4);
    EXPECT_FALSE(c->bIsFreeCroped());
    EXPECT_EQ(c->enumRotationDegree(), 1);

    // Nothing is set here, so this checks the values of a new transition: no name, 3 s, in use.
    // The flag has to be stored, because a missing one reads as not in use.
    auto transition = TransitionItem::create();
    auto t = roundTrip(transition);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->strTransitionName().isNull());
    EXPECT_EQ(t->dDuration(), 3);
    EXPECT_TRUE(t->bBeUsed());

    auto filter = FilterItem::create();
    filter->setDContrast(1.4);
    EXPECT_EQ(roundTrip(filter)->dContrast(), 1.4);
    auto mask = MaskItem::create();
    mask->setDY(0.25);
    EXPECT_EQ(roundTrip(mask)->dY(), 0.25);

    auto title = TextLineItem::itemWithText("Bonjour");
    title->setDPositionX(0.3);
    title->oTextItem()->setClFontColor(QColor(10, 20, 30));
    title->oTemplateItem()->setStrTemplateName("Wave.qtz");
    title->setRenderDuration(4);
    auto tl = roundTrip(title);
    ASSERT_TRUE(tl);
    EXPECT_EQ(tl->textContent(), "Bonjour");
    EXPECT_EQ(tl->dPositionX(), 0.3);
    // rgb() leaves out the alpha, so just the three colour channels are compared.
    EXPECT_EQ(tl->oTextItem()->clFontColor().rgb(), QColor(10, 20, 30).rgb());
    // The name was set on the nested template record and is read through the title, so the nested
    // record must have been restored too.
    EXPECT_EQ(tl->templateName(), "Wave.qtz");
    EXPECT_EQ(tl->rendertDuration(), 4);

    auto slot = SlideLineItem::create();
    slot->oSlideshowItem()->setStrSlideshowName("Grid.qtz");
    slot->oSlideshowItem()->setDLastRatio(2);
    slot->oTransitionItem()->setBBeUsed(false);
    slot->oSlideshowBGItem()->setEnumColorType(SlideshowBGItem::ColorType_Vertical);
    slot->oSlideshowBGItem()->setClGradientColorFrom(Qt::red);
    QImage thumb(80, 70, QImage::Format_ARGB32);
    thumb.fill(Qt::blue);
    // The picture's size is checked after loading, not its pixels.
    slot->setImgTransitionThumb(thumb);
    // A photo is put in the list on purpose: the empty list after loading then shows that the
    // photos are not restored with the slot.
    slot->setMtAryPhotoLineItems({std::make_shared<PhotoLineItemImage>()});
    auto sl = roundTrip(slot);
    ASSERT_TRUE(sl);
    EXPECT_EQ(sl->slideshowName(), "Grid.qtz");
    EXPECT_EQ(sl->slideshowLastRatio(), 2);
    EXPECT_FALSE(sl->isTransitionUsed());
    EXPECT_EQ(sl->oSlideshowBGItem()->enumColorType(), SlideshowBGItem::ColorType_Vertical);
    EXPECT_EQ(sl->oSlideshowBGItem()->clGradientColorFrom().rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(sl->imgTransitionThumb().size(), QSize(80, 70));
    EXPECT_TRUE(sl->mtAryPhotoLineItems().isEmpty()); // the slot view rebuilds the list

    // A picture record with its settings records and media file.
    QTemporaryDir dir;
    const QString file = writeImage(dir.filePath("p.png"), 32, 24);
    // The factory returns the base type, so the cast also checks that a picture path gives an
    // image record; the lines below use it without a further check.
    auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(PhotoLineItem::itemWithSourceImagePath(file, file));
    image->oMotionItem()->setStrMotionName("Zoom.qtz");
    image->oMaskItem()->setDX(0.1);
    image->oFilterItem()->setDSaturation(0.5);
    image->useTransitionOrNot(false);
    // The saving steps come in this order: prepareToSave, then the project folder, then the
    // archive. The picture comes back under the name "SourceImage1", not under its file name
    // p.png.
    PhotoLineItem::prepareToSave();
    image->setStrProjectPath(dir.path());
    auto im = roundTrip(image);
    ASSERT_TRUE(im);
    EXPECT_EQ(im->enumPhotoLineType(), 0);
    EXPECT_EQ(im->strSourceImageName(), "SourceImage1");
    EXPECT_EQ(im->oMotionItem()->strMotionName(), "Zoom.qtz");
    // No mask flag was set: the mask's x of 0.1 is enough for the photo to count as masked.
    EXPECT_TRUE(im->isMasked());
    EXPECT_FALSE(im->isTransitionUsed());
    EXPECT_EQ(im->oFilterItem()->dSaturation(), 0.5);
    // The filter object was not set here either; it has to be there after loading, next to the
    // stored saturation. The check is fatal because the next line uses the pointer.
    ASSERT_TRUE(im->oFilter());
    EXPECT_EQ(im->oFilter()->name(), "CIColorControls");
}

// Damage at three levels: bytes that are no archive, a class nobody knows, and well-formed records
// with a value of the wrong kind under a known key.
TEST(RecordsArchive, DamagedArchivesFailCleanly)
{
    QTemporaryDir dir;
    const QString file = writeImage(dir.filePath("p.png"), 32, 24);
    auto image = PhotoLineItem::itemWithSourceImagePath(file, file);
    PhotoLineItem::prepareToSave();
    image->setStrProjectPath(dir.path());
    const QByteArray good = archive(image);
    // Stops the test if no archive was made, since half of nothing would merely repeat the "empty"
    // case.
    ASSERT_FALSE(good.isEmpty());

    struct Case {
        const char *what;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("bplist00 this is not a property list")},
        {"truncated", good.left(good.size() / 2)},
        {"unknown class", forged("NoSuchRecord", [](kv::KeyedArchiver &) {})},
        {"settings record of another class", forged("PhotoLineItem", [](kv::KeyedArchiver &c) {
             // The type is valid, so the mask record stored under the motion key is what must make
             // loading fail.
             c.encodeInt(0, "BPI_PhotoLineType");
             c.encodeObject(MaskItem::create(), "BPI_MotionItem");
         })},
        {"text where a number belongs", forged("MotionItem", [](kv::KeyedArchiver &c) {
             // The same key holds a double in a proper record. Text must be an error here, not be
             // read as 0 and then repaired to the default length.
             c.encodeObject(QVariant(QStringLiteral("five")), "MI_WholeDuration");
         })},
        {"number where a name belongs", forged("PhotoLineItemImage", [](kv::KeyedArchiver &c) {
             // The reverse case: the number 12 must not be turned into the text "12".
             c.encodeObject(QVariant(12), "IPI_SourceImageName");
         })},
        {"colour of the wrong kind", forged("TextItem", [](kv::KeyedArchiver &c) {
             c.encodeObject(QVariant(3.5), "TI_FontColor");
         })},
    };
    for (const Case &k : cases) {
        // Declared inside the loop so that a message from one case cannot make the next one pass.
        QString error;
        const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithData(k.data, &error);
        // Both results are required: no half-filled record may come back, and the failure must
        // carry a message.
        EXPECT_TRUE(kv::objectFromVariant(root) == nullptr) << k.what;
        EXPECT_FALSE(error.isEmpty()) << k.what;
    }
}

// Unlike damaged archives, these load: the values have the right kind but are missing or out of
// range, and are replaced one by one.
TEST(RecordsArchive, UnusableValuesAreRepairedOnLoad)
{
    // Zero or missing lengths and zooms never reach a renderer.
    auto motion = unarchive<MotionItem>(forged("MotionItem", [](kv::KeyedArchiver &c) {
        // A length of 0 becomes the default of 5 s, while the negative fade becomes 0, because
        // having no fade is a valid setting.
        c.encodeDouble(0, "MI_WholeDuration");
        c.encodeDouble(-2, "MI_FadeInDuration");
    }));
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->dDuration(), 5);
    EXPECT_EQ(motion->dFadeInDuration(), 0);

    // Just the start x is written. The missing y reads as 0, but the missing zoom becomes 1, at
    // the start as well as at the end, since a zoom of 0 would leave nothing to show.
    auto status = unarchive<MotionStatusItem>(forged("MotionStatusItem", [](kv::KeyedArchiver &c) {
        c.encodeDouble(0.4, "MSI_StartXRatio");
    }));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->sMotionStatusStart(), (_MotionStatus_{0.4, 0, 1}));
    EXPECT_EQ(status->sMotionStatusEnd().dZoomRatio, 1);

    auto templ = unarchive<TemplateItem>(forged("TemplateItem", [](kv::KeyedArchiver &c) {
        c.encodeDouble(0, "TI_Duration");
    }));
    ASSERT_TRUE(templ);
    // The default length depends on the record: 6 s for a template, 5 s for a motion or a
    // slideshow.
    EXPECT_EQ(templ->dDuration(), 6);

    // An archive without any keys must still give a slideshow with both lengths usable.
    auto slideshow = unarchive<SlideshowItem>(forged("SlideshowItem", [](kv::KeyedArchiver &) {}));
    ASSERT_TRUE(slideshow);
    EXPECT_EQ(slideshow->dDuration(), 5);
    EXPECT_EQ(slideshow->dStandardDuration(), 5);

    // A missing key reads as zero where zero is harmless.
    auto title = unarchive<TextLineItem>(forged("TextLineItem", [](kv::KeyedArchiver &c) {
        c.encodeDouble(0.7, "SI_PositionY");
    }));
    ASSERT_TRUE(title);
    // 0 is a valid position, so the missing x stays 0 and is not replaced by a default.
    EXPECT_EQ(title->dPositionX(), 0);
    EXPECT_EQ(title->dPositionY(), 0.7);
    auto transition = unarchive<TransitionItem>(forged("TransitionItem", [](kv::KeyedArchiver &c) {
        c.encodeDouble(2, "TI_Duration");
    }));
    ASSERT_TRUE(transition);
    // A new transition is in use, but a record without the flag loads as not in use, even though
    // it has a length of 2 s.
    EXPECT_FALSE(transition->bBeUsed());

    // A picture record without its mask record is unmasked.
    auto photo = unarchive<PhotoLineItemImage>(forged("PhotoLineItemImage", [](kv::KeyedArchiver &c) {
        // The stored name climbs out of its folder. The record still loads; the name is dealt with
        // when the project folder becomes known.
        c.encodeObject(QVariant(QStringLiteral("../outside")), "IPI_SourceImageName");
    }));
    ASSERT_TRUE(photo);
    EXPECT_FALSE(photo->isMasked());
    // The source path is built at this step from the project folder and the stored name, so it has
    // to run before the path is checked.
    photo->updateProjectPathAfterIniting(QStringLiteral("/project"));
    EXPECT_TRUE(photo->strSourceImagePath().isEmpty()); // never outside the project folder

    auto bg = unarchive<SlideshowBGItem>(forged("SlideshowBGItem", [](kv::KeyedArchiver &c) {
        // With the type set to 1, the image path is looked at; a relative path that climbs two
        // folders up must end as an empty path.
        c.encodeInt(1, "SBG_BackgroundType");
        c.encodeObject(QVariant(QStringLiteral("../../elsewhere/picture.png")), "SBG_ImagePath");
    }));
    ASSERT_TRUE(bg);
    bg->updateProjectPathAfterIniting(QStringLiteral("/project"));
    EXPECT_TRUE(bg->strImagePath().isEmpty());

    auto userFile = unarchive<SlideshowBGItem>(forged("SlideshowBGItem", [](kv::KeyedArchiver &c) {
        c.encodeInt(1, "SBG_BackgroundType");
        // An absolute path is treated differently from a relative one: it names a picture the user
        // picked elsewhere and is kept as it stands, although the test creates no such file.
        c.encodeObject(QVariant(QStringLiteral("/home/someone/Pictures/sky.jpg")), "SBG_ImagePath");
    }));
    ASSERT_TRUE(userFile);
    userFile->updateProjectPathAfterIniting(QStringLiteral("/project"));
    EXPECT_EQ(userFile->strImagePath(), "/home/someone/Pictures/sky.jpg");
}
