// Checks over the shipped template library (the resource folder's Template/ folders): keys,
// required names, and that each kind of template draws what the program relies on.
#include "PlayControlTestSupport.h"
#include "TemplateLibraryFixtures.h"

#include "platform/composition/CompositionRenderer.h"
#include "platform/composition/TitleLayout.h"
#include "platform/picture/TextRaster.h"
#include "timeline/render/MotionRenderer.h"
#include "timeline/render/RenderController.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace templatefixtures;

namespace {

// An unset variable gives an empty string, and the search below then runs relative to the working
// directory.
QString resourceFolder() { return qEnvironmentVariable("KORVANE_RESOURCE_DIR"); }

QStringList propertyLists(int type)
{
    // The files are counted on disk, independently of the library's loader, so that a list the
    // loader passes over can be noticed. A missing folder gives an empty list.
    QStringList out;
    const QString folder = QDir(resourceFolder()).filePath(quartzTypeFolder(type));
    QDirIterator it(folder, {QStringLiteral("*.plist")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

// Loads the library once for the whole suite and shares it through a static pointer, so the tests
// must treat it as read-only. Without templates the pointer stays null and SetUp skips each test.
class TemplateLibraryLintTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        int count = 0;
        for (int type = 0; type <= 4; ++type)
            count += int(propertyLists(type).size());
        // The library is built only when at least one property list was found; a null pointer is
        // the sign SetUp looks for.
        if (count > 0)
            library_ = std::make_shared<RenderController>(resourceFolder());
    }
    // Releasing the library here frees it while the program is still running, not during static
    // destruction.
    static void TearDownTestSuite() { library_.reset(); }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests can use library_ without
        // a null check.
        if (!library_)
            GTEST_SKIP() << "no templates in " << resourceFolder().toStdString() << "/Template yet";
    }

    static QList<std::shared_ptr<QuartzItem>> items(int type) { return library_->quartzItemsOfQuartzType(type); }

    static std::shared_ptr<RenderController> library_;
};

// A static data member that is not inline needs this definition outside the class.
std::shared_ptr<RenderController> TemplateLibraryLintTest::library_;

bool isNumber(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::ULongLong || id == QMetaType::Int;
}

// NaN already fails the comparison with 0; isfinite is there to refuse infinity.
bool isPositive(const QVariant &v) { return isNumber(v) && v.toDouble() > 0 && std::isfinite(v.toDouble()); }

void expectInput(const kv::Composition &c, const QString &name, kv::CompositionInput::Type type, const QString &what)
{
    const kv::CompositionInput *input = c.input(name);
    // A failed ASSERT returns from this helper alone, which is enough to keep the null pointer
    // from being read below; the calling test goes on with its next input.
    ASSERT_TRUE(input) << what.toStdString() << " does not publish \"" << name.toStdString() << "\"";
    EXPECT_EQ(int(input->type), int(type)) << what.toStdString() << ": \"" << name.toStdString() << "\"";
}

void expectNumbers(const QVariant &dict, const QStringList &fields, const QString &what)
{
    // A missing dictionary arrives as an invalid variant, whose type is not a map, so it is
    // reported here once and not field by field.
    ASSERT_EQ(dict.metaType().id(), QMetaType::QVariantMap) << what.toStdString();
    for (const QString &f : fields)
        EXPECT_TRUE(isNumber(dict.toMap().value(f))) << what.toStdString() << " lacks number \"" << f.toStdString() << "\"";
}

// Mean absolute difference per channel of two frames of equal size.
double meanDifference(const QImage &a, const QImage &b)
{
    // Walks raw bytes, so both images need four bytes per pixel and `b` must be at least as large
    // as `a`. In a frame of two pixels, one channel off by 8 gives 8 / (2 * 4) = 1.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
    return sum / (double(a.width()) * a.height() * 4);
}

// Share of pixels where some channel differs by more than `tolerance`.
double shareDiffering(const QImage &a, const QImage &b, int tolerance)
{
    // Shows small but strong faults, such as a stray line, which a mean over the frame would
    // dilute.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 4; ++k)
                if (std::abs(int(a.constScanLine(y)[4 * x + k]) - int(b.constScanLine(y)[4 * x + k])) > tolerance) {
                    ++count;
                    // Leaving the channel loop counts a pixel once, however many of its channels
                    // differ.
                    break;
                }
    return double(count) / (double(a.width()) * a.height());
}

int maxDifference(const QImage &a, const QImage &b)
{
    // Reports the single worst channel, so one wrong pixel is enough to exceed a limit.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return worst;
}

// A smooth test picture: two gradients crossing, in one of two colour schemes.
QImage testPicture(bool second, int w, int h)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // u and v run from 0 to 255 across the width and height, so both sizes must be at
            // least 2. In the first scheme red falls from 220 to 93 downwards and blue rises from
            // 40 to 167 to the right; the second scheme swaps the directions of the changing
            // colours and uses other levels.
            const int u = 255 * x / (w - 1), v = 255 * y / (h - 1);
            img.setPixelColor(x, y, second ? QColor(40 + u / 2, 200 - v / 2, 90) : QColor(220 - v / 2, 60, 40 + u / 2));
        }
    return img;
}

void collectTitleLayers(const std::vector<kv::CompositionLayer> &layers, std::vector<const kv::CompositionLayer *> *out)
{
    // Goes depth first, so titles nested inside other layers are found as well. Text layers
    // without the title placement are passed over.
    for (const kv::CompositionLayer &l : layers) {
        if (l.type == kv::CompositionLayer::Type::Text && l.titlePlacement)
            out->push_back(&l);
        collectTitleLayers(l.children, out);
        if (l.photo)
            collectTitleLayers({*l.photo}, out);
    }
}

// The one text layer of a title template placed by the title rule (null unless exactly one).
const kv::CompositionLayer *titleLayerOf(const kv::Composition &c)
{
    std::vector<const kv::CompositionLayer *> titles;
    collectTitleLayers(c.layers(), &titles);
    // With two such layers it would be unclear which one the placement checks should follow, so
    // that case is refused like having none.
    return titles.size() == 1 ? titles.front() : nullptr;
}

// Gathers photo sequences at any depth of children. The pointers refer to elements of the vectors
// passed in, so the composition must outlive the result.
void collectSequences(const std::vector<kv::CompositionLayer> &layers, std::vector<const kv::CompositionLayer *> *out)
{
    for (const kv::CompositionLayer &l : layers) {
        if (l.type == kv::CompositionLayer::Type::PhotoSequence)
            out->push_back(&l);
        collectSequences(l.children, out);
    }
}

// A value driven by an expression becomes NaN, which compares equal to nothing. The timing checks
// then fail on it without asking for a constant that is not there.
double constantOf(const kv::CompositionScalar &s) { return s.isConstant() ? s.constant() : std::nan(""); }

// --- keys and names ------------------------------------------------------------------------------

TEST_F(TemplateLibraryLintTest, EveryPropertyListLoadsWithTheKeysOfItsType)
{
    for (int type = 0; type <= 4; ++type) {
        const QList<std::shared_ptr<QuartzItem>> loaded = items(type);
        // A loader that drops a bad property list would otherwise go unnoticed, since the loop
        // below sees just the items that were loaded.
        EXPECT_EQ(loaded.size(), propertyLists(type).size()) << quartzTypeFolder(type).toStdString()
                                                              << ": a property list was skipped";
        // The set is made anew for each type: names must be unique within a type, while two types
        // may share one, because lookups go by type and name.
        std::set<QString> names;
        for (const auto &item : loaded) {
            const TemplateDicInfo &info = item->dicInformation();
            const QString what = quartzTypeFolder(type) + QLatin1Char('/') + item->strQuartzName();
            SCOPED_TRACE(what.toStdString());
            EXPECT_EQ(info.value(TemplateKeys::QuartzType).toString(), quartzTypeString(type));
            EXPECT_TRUE(item->strQuartzName().endsWith(QLatin1String(".qtz")));
            EXPECT_NE(item->strQuartzName(), QuartzController::kCustomQuartzName);
            // insert reports false in `second` when the name is already in the set.
            EXPECT_TRUE(names.insert(item->strQuartzName()).second) << "name used twice";
            EXPECT_TRUE(item->oComposition()) << "composition does not load";
            EXPECT_FALSE(item->imgThumbnailImage().isNull()) << "thumbnail does not load";
            EXPECT_TRUE(isPositive(info.value(TemplateKeys::BestDuration))) << "\"BestDuration\"";

            switch (type) {
            case QuartzType_Slideshow:
                EXPECT_FALSE(info.value(TemplateKeys::QuartzIndex).toString().isEmpty());
                EXPECT_TRUE(item->oCompositionIndexs()) << "index composition does not load";
                for (const QString &key : {TemplateKeys::NormalDuration, TemplateKeys::FirstRatio, TemplateKeys::LastRatio})
                    EXPECT_TRUE(isPositive(info.value(key))) << key.toStdString();
                // Zero is allowed here, unlike for the durations and ratios above, which must be
                // greater than 0.
                EXPECT_TRUE(isNumber(info.value(TemplateKeys::VideoStartRatio)) && info.value(TemplateKeys::VideoStartRatio).toDouble() >= 0);
                // The stored type must be an integer: a count kept as the real number 3.0 fails
                // although its value is whole.
                EXPECT_TRUE(info.value(TemplateKeys::BestCount).metaType().id() == QMetaType::LongLong
                            && info.value(TemplateKeys::BestCount).toLongLong() >= 1)
                    << "\"BestCount\" must be a whole number of photos";
                break;
            case QuartzType_Motion: {
                // If the arguments are missing, toMap gives an empty map and the three checks
                // below each report their dictionary as absent.
                const QVariantMap args = info.value(TemplateKeys::DefaultArguments).toMap();
                expectNumbers(args.value(TemplateKeys::FromInfo), {TemplateKeys::X, TemplateKeys::Y, TemplateKeys::Zoom}, what + " FromInfo");
                expectNumbers(args.value(TemplateKeys::ToInfo), {TemplateKeys::X, TemplateKeys::Y, TemplateKeys::Zoom}, what + " ToInfo");
                expectNumbers(args.value(TemplateKeys::MaskInfo),
                              {TemplateKeys::X, TemplateKeys::Y, TemplateKeys::Width, TemplateKeys::Height}, what + " MaskInfo");
                // expectNumbers looks at the type alone, so the sign of the zoom is checked
                // separately. X and Y may be zero or negative.
                EXPECT_GT(args.value(TemplateKeys::FromInfo).toMap().value(TemplateKeys::Zoom).toDouble(), 0);
                EXPECT_GT(args.value(TemplateKeys::ToInfo).toMap().value(TemplateKeys::Zoom).toDouble(), 0);
                break;
            }
            default:
                break;
            }
        }
    }
}

TEST_F(TemplateLibraryLintTest, NamesTheProgramAsksForArePresent)
{
    // These names are looked up literally, so renaming a template file's entry breaks this test
    // even if the template itself still works.
    for (const char *name : {"ZoomIn.qtz", "ZoomOut.qtz"})
        EXPECT_TRUE(library_->informationOfQuartzTypeQuartzName(QuartzType_Motion, QLatin1String(name))) << name;
    for (const char *name : {"Fold 1.qtz", "Float Up.qtz", "Furl1.qtz", "Evert2.qtz", "Close3.qtz", "Page Curl Mid.qtz",
                             "Mid Open.qtz", "Zoom Dissolve.qtz", "Dissolve.qtz", "Circle Close.qtz"})
        EXPECT_TRUE(library_->informationOfQuartzTypeQuartzName(QuartzType_Transition, QLatin1String(name))) << name;
    // Indexes start at 0, so an entry at index 1 needs at least two text templates.
    EXPECT_GE(items(QuartzType_Text).size(), 2) << "the text template at index 1 is the default title style";
    // One slideshow with an index composition is enough here; the key test reports each one that
    // lacks it.
    bool slideshowWithIndex = false;
    for (const auto &item : items(QuartzType_Slideshow))
        slideshowWithIndex = slideshowWithIndex || item->oCompositionIndexs();
    EXPECT_TRUE(slideshowWithIndex);
}

TEST_F(TemplateLibraryLintTest, CompositionsPublishTheInputsOfTheirKind)
{
    using T = kv::CompositionInput::Type;
    for (int type = 0; type <= 4; ++type)
        for (const auto &item : items(type)) {
            if (!item->oComposition())
                continue; // reported by the key test
            // Values are handed to a composition by input name, as the setNumber and setImage
            // calls further down do, so both the name and the declared type have to match.
            const kv::Composition &c = *item->oComposition();
            const QString what = item->strQuartzName();
            expectInput(c, QStringLiteral("Time"), T::Number, what);
            switch (type) {
            case QuartzType_Slideshow:
                expectInput(c, QStringLiteral("Images"), T::ImageList, what);
                expectInput(c, QStringLiteral("BackgroundImage"), T::Image, what);
                // A missing index composition is left to the key test; here it just guards the
                // dereference.
                if (item->oCompositionIndexs()) {
                    const kv::Composition &index = *item->oCompositionIndexs();
                    expectInput(index, QStringLiteral("Time"), T::Number, what + " index");
                    expectInput(index, QStringLiteral("Count"), T::Integer, what + " index");
                    EXPECT_TRUE(index.publishesIndexs()) << what.toStdString();
                }
                break;
            case QuartzType_Motion:
                expectInput(c, QStringLiteral("Image"), T::Image, what);
                for (const char *d : {"FromInfo", "ToInfo", "MaskInfo"})
                    expectInput(c, QLatin1String(d), T::Dictionary, what);
                break;
            case QuartzType_Transition:
                for (const char *p : {"ImageA", "ImageB", "BackgroundImage"})
                    expectInput(c, QLatin1String(p), T::Image, what);
                break;
            case QuartzType_Text:
                for (const char *s : {"Content", "FontName"})
                    expectInput(c, QLatin1String(s), T::String, what);
                expectInput(c, QStringLiteral("FontColor"), T::Color, what);
                for (const char *n : {"FontSize", "MoveIn", "MoveOut", "X", "Y"})
                    expectInput(c, QLatin1String(n), T::Number, what);
                break;
            default:
                break;
            }
        }
}

// --- what the templates draw --------------------------------------------------------------------

TEST_F(TemplateLibraryLintTest, TransitionsStartAtImageAAndEndAtImageB)
{
    const QSize size(160, 120);
    // The sources are twice the render size, so the templates have to scale them, and the
    // references are scaled the same way for comparison.
    const QImage a = testPicture(false, 320, 240), b = testPicture(true, 320, 240);
    // The comparisons read raw bytes, so the references need a known channel order. The pictures
    // are opaque, so premultiplying leaves their colours as they are.
    const QImage refA = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage refB = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (const auto &item : items(QuartzType_Transition)) {
        if (!item->oComposition())
            continue;
        SCOPED_TRACE(item->strQuartzName().toStdString());
        kv::CompositionRenderer r(item->oComposition());
        r.setImage(QStringLiteral("ImageA"), a);
        r.setImage(QStringLiteral("ImageB"), b);
        const QImage start = r.renderImage(size, 0), end = r.renderImage(size, 1), middle = r.renderImage(size, 0.5);
        ASSERT_FALSE(start.isNull());
        // Resampling leaves a fraction of a level; a stray line of the other picture or of
        // black is a fault.
        EXPECT_LE(meanDifference(start, refA), 1.0) << "Time 0 shows ImageA";
        // At 160 by 120 there are 19200 pixels, so 0.002 allows 38 of them to be off by more than
        // 12. That is less than one full row or column, so a stray edge line fails.
        EXPECT_LE(shareDiffering(start, refA, 12), 0.002) << "Time 0 shows ImageA";
        EXPECT_LE(meanDifference(end, refB), 1.0) << "Time 1 shows ImageB";
        EXPECT_LE(shareDiffering(end, refB, 12), 0.002) << "Time 1 shows ImageB";
        // The smaller of the two differences must be large. A template that simply cuts from A to
        // B would match one of them at 0.5 and give a minimum near 0.
        EXPECT_GT(std::min(meanDifference(middle, refA), meanDifference(middle, refB)), 3.0) << "Time 0.5 is between";
    }
}

// The timeline's picture of a transition at `time` (sharpened, as the slot controllers use
// it) from picture `a` to picture `b`, as an image (row 0 at the top).
QImage transitionFrame(const RenderController &library, const QString &name, const QSize &size, const kv::Picture &a,
                       const kv::Picture &b, double time)
{
    // The renderer is requested through the same kind of information map as a slot's: type, name
    // and render size. The type is the string form, not the enum value.
    RenderInfoDic info;
    info.insert(TemplateKeys::QuartzType, QStringLiteral("QuartzType_Transition"));
    info.insert(TemplateKeys::QuartzName, name);
    info.insert(TemplateKeys::RenderingWidth, double(size.width()));
    info.insert(TemplateKeys::RenderingHeight, double(size.height()));
    const auto renderer = library.transitionRenderWithInformation(info);
    // An unknown name gives a null image, which the callers catch with an ASSERT before reading
    // pixels.
    if (!renderer)
        return QImage();
    renderer->updateImageA(a);
    renderer->updateImageB(b);
    return kv::qimageFromPicture(renderer->snapshotCIImageAtTime(time), kv::PixelRect{0, 0, size.width(), size.height()});
}

kv::Picture flat(const QColor &c, const QSize &size)
{
    // Cropping limits the colour to the frame, so the picture has definite edges for the
    // transition to move about.
    return kv::Picture::withColor(kv::Color::rgba(c.redF(), c.greenF(), c.blueF())).cropped(QRectF(QPointF(0, 0), size));
}

// The incoming picture as a slot hands it over: the first frame of a photo's motion.
kv::Picture motionFrameOf(const QColor &c, const QSize &size)
{
    // The photo is 4:3 while the frames used here are 16:9, so the motion has to frame it and does
    // not merely copy it.
    auto photo = std::make_shared<play_test::TestPhoto>(flat(c, QSize(400, 300)));
    auto renderer = MotionRenderer::withDisplaySize(QSizeF(size));
    renderer->setupWith(photo, MotionRenderer::RenderType_Preview);
    return renderer->snapshotCIImageAtTime(0);
}

// Integer brightness with weights that add up to 1000, so white gives 255 and black 0.
int luma(QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; }

// The doors swing open over the incoming photo, which fills the frame all along: no black at
// the top and bottom edges (where the turned doors leave wedges) and none anywhere at the end.
TEST_F(TemplateLibraryLintTest, DoorOpenLeavesNoBlackAndEndsOnTheWholeIncomingPhoto)
{
    const QSize size(320, 180);
    // The two colours have brightness 139 and 144, both far above the limit of 50 used below, so a
    // pixel under it belongs to neither picture.
    const QColor a(200, 120, 80), b(90, 160, 210);
    const kv::Picture incoming = motionFrameOf(b, size);
    for (const double t : {0.1, 0.3, 0.5, 0.7, 0.85, 0.95, 0.99}) {
        const QImage frame = transitionFrame(*library_, QStringLiteral("Door Open.qtz"), size, flat(a, size), incoming, t);
        ASSERT_FALSE(frame.isNull());
        // Each comparison adds 0 or 1, so this counts dark pixels over the whole frame; a single
        // one fails the test.
        int black = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                black += luma(frame.pixel(x, y)) < 50;
        EXPECT_EQ(black, 0) << "time " << t;
    }
    const QImage end = transitionFrame(*library_, QStringLiteral("Door Open.qtz"), size, flat(a, size), incoming, 0.999);
    // The four corners and the centre are sampled, the corners being where turned doors would
    // leave gaps longest.
    for (const QPoint p : {QPoint(0, 0), QPoint(319, 0), QPoint(160, 90), QPoint(0, 179), QPoint(319, 179)})
        EXPECT_LE(std::abs(luma(end.pixel(p)) - luma(b.rgb())), 6) << p.x() << "," << p.y();
}

// Across the rising photo's top edge the frame steps from the outgoing side to the photo with
// no more than the sharpening of a clean step: no dark line beside it, no light one on it.
TEST_F(TemplateLibraryLintTest, FloatUpHasNoDarkLineAtThePhotoEdge)
{
    const QSize size(320, 180);
    // In the first pair the photo is brighter than the outgoing side (183 against 150), in the
    // second it is darker (84 against 230), so the edge is crossed in both directions.
    for (const auto &colors : {std::pair{QColor(150, 150, 150), QColor(200, 180, 160)},
                               std::pair{QColor(230, 230, 230), QColor(60, 90, 120)}}) {
        const kv::Picture incoming = motionFrameOf(colors.second, size);
        for (const double t : {0.4, 0.5}) {
            const QImage frame = transitionFrame(*library_, QStringLiteral("Float Up.qtz"), size, flat(colors.first, size), incoming, t);
            ASSERT_FALSE(frame.isNull());
            // One column near each side and one in the middle, so a line that does not span the
            // full width is also met.
            for (const int x : {5, 160, 314}) {
                // Rows 5 (outgoing side) and 170 (the photo) stand far from the edge.
                const int above = luma(frame.pixel(x, 5)), below = luma(frame.pixel(x, 170));
                // Both start at the opposite extreme, so the first pixel of the column replaces
                // them.
                int darkest = 255, lightest = 0;
                for (int y = 0; y < size.height(); ++y) {
                    darkest = std::min(darkest, luma(frame.pixel(x, y)));
                    lightest = std::max(lightest, luma(frame.pixel(x, y)));
                }
                // The allowed overshoot grows with the step. For 150 above and 183 below, the
                // contrast is 33 and the margin 33 / 6 + 2 = 7, so the column must stay between
                // 143 and 190.
                const int contrast = std::abs(above - below);
                EXPECT_GE(darkest, std::min(above, below) - contrast / 6 - 2) << "time " << t << ", column " << x;
                EXPECT_LE(lightest, std::max(above, below) + contrast / 6 + 2) << "time " << t << ", column " << x;
            }
        }
    }
}

// Photo i of a slideshow test: a saturated colour far from every other.
QColor photoColor(int i)
{
    static const QColor colors[] = {QColor(230, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230), QColor(240, 220, 30),
                                    QColor(220, 40, 220), QColor(30, 220, 220), QColor(250, 140, 20), QColor(120, 40, 160)};
    // The colours repeat after eight, so photos 0 and 8 look alike. The index must not be
    // negative.
    return colors[i % 8];
}

double shareOfColor(const QImage &img, const QColor &c)
{
    int hits = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Bytes are read as red, green, blue, so the image has to be in RGBA order. The
            // tolerance of 24 per channel forgives blending and shading while keeping the photo
            // colours apart.
            const uchar *p = img.constScanLine(y) + 4 * x;
            if (std::abs(p[0] - c.red()) <= 24 && std::abs(p[1] - c.green()) <= 24 && std::abs(p[2] - c.blue()) <= 24)
                ++hits;
        }
    return double(hits) / (img.width() * img.height());
}

TEST_F(TemplateLibraryLintTest, SlideshowsShowTheirFirstAndLastPhotoAndLastBestDuration)
{
    const QSize size(128, 96);
    for (const auto &item : items(QuartzType_Slideshow)) {
        if (!item->oComposition())
            continue;
        SCOPED_TRACE(item->strQuartzName().toStdString());
        const TemplateDicInfo &info = item->dicInformation();
        const int n = int(info.value(TemplateKeys::BestCount).toLongLong());
        const double d = info.value(TemplateKeys::NormalDuration).toDouble();
        const double first = info.value(TemplateKeys::FirstRatio).toDouble(), last = info.value(TemplateKeys::LastRatio).toDouble();
        // The first and last photo stretch their own spans and the n - 2 between them last d each.
        // With d = 2, ratios 1.5 and 1.25 and four photos this is (2.75 + 2) * 2 = 9.5; a single
        // photo uses the first ratio alone and lasts 3.
        const double length = n <= 1 ? first * d : (first + last + (n - 2)) * d;
        EXPECT_NEAR(item->dBestDuration(), length, 0.01) << "\"BestDuration\" for " << n << " photos";

        // The compositions' photo sequences follow the property list's timing.
        std::vector<const kv::CompositionLayer *> sequences;
        // Sequences of the main and the index composition go into one list, because both must keep
        // the property list's timing.
        collectSequences(item->oComposition()->layers(), &sequences);
        if (item->oCompositionIndexs())
            collectSequences(item->oCompositionIndexs()->layers(), &sequences);
        EXPECT_GE(sequences.size(), 2u) << "a photo sequence in the main and in the index composition";
        for (const kv::CompositionLayer *s : sequences) {
            // constantOf gives NaN for an expression, so the timing has to be written as plain
            // constants in the composition.
            EXPECT_DOUBLE_EQ(constantOf(s->duration), d) << s->path.toStdString();
            EXPECT_DOUBLE_EQ(constantOf(s->firstRatio), first) << s->path.toStdString();
            EXPECT_DOUBLE_EQ(constantOf(s->lastRatio), last) << s->path.toStdString();
        }

        // A missing count reads as 0. Stopping here keeps photoColor(n - 1) from getting a
        // negative index.
        if (n < 1)
            continue;
        kv::CompositionRenderer r(item->oComposition());
        QList<kv::Picture> photos;
        for (int i = 0; i < n; ++i)
            photos.append(kv::pictureFromQImage(solidImage(photoColor(i), 160, 120)));
        r.setPictureList(QStringLiteral("Images"), photos);
        // The frame has 128 * 96 = 12288 pixels, so 0.08 asks for about 983 of them in the photo's
        // colour. That leaves room for layouts that show the photo small.
        EXPECT_GE(shareOfColor(r.renderImage(size, 0), photoColor(0)), 0.08) << "photo 0 at Time 0";
        EXPECT_GE(shareOfColor(r.renderImage(size, item->dBestDuration()), photoColor(n - 1)), 0.08)
            << "the last photo at the end";
    }
}

TEST_F(TemplateLibraryLintTest, SlideshowIndexsNameEveryPhotoTheSlideshowDraws)
{
    // Feeding only the photos "Indexs" names for [T, T + 1] must give the same frames in that
    // second as feeding all of them: the program loads no other photo.
    const QSize size(64, 48);
    for (const auto &item : items(QuartzType_Slideshow)) {
        if (!item->oComposition() || !item->oCompositionIndexs())
            continue;
        SCOPED_TRACE(item->strQuartzName().toStdString());
        // One photo more than the best count, and never fewer than two, so the index is also tried
        // with a number the template was not tuned for. A best count of 4 gives n = 5.
        const int n = std::max<int>(2, int(item->dicInformation().value(TemplateKeys::BestCount).toLongLong()) + 1);
        QList<kv::Picture> photos;
        for (int i = 0; i < n; ++i)
            photos.append(kv::pictureFromQImage(solidImage(photoColor(i), 80, 60)));
        // `full` gets each photo, `partial` just the named ones, and `index` does the naming. The
        // first two share one composition, so a difference between their frames comes from the
        // photos fed.
        kv::CompositionRenderer full(item->oComposition()), partial(item->oComposition()), index(item->oCompositionIndexs());
        full.setPictureList(QStringLiteral("Images"), photos);
        index.setNumber(QStringLiteral("Count"), n);
        // Length of the slideshow for n photos, from the property list.
        const TemplateDicInfo &info = item->dicInformation();
        const double d = info.value(TemplateKeys::NormalDuration).toDouble();
        // The shorter formula without the one-photo case is enough, because n is at least 2 here.
        const double end = (info.value(TemplateKeys::FirstRatio).toDouble() + info.value(TemplateKeys::LastRatio).toDouble() + (n - 2)) * d;
        // The windows are a second long and start every half second, so they overlap. They begin
        // before time 0 and run past the end, since frames may be asked for there too.
        for (double t = -0.5; t <= end + 0.5; t += 0.5) {
            const QVariantMap named = index.evaluateOutputs(t);
            QList<kv::Picture> fed;
            // Iterating the map gives its values and not its keys; the set drops photos named
            // twice.
            std::set<int> indexes;
            for (const QVariant &v : named)
                indexes.insert(v.toInt());
            // A photo that is not named leaves a null picture in its place, so the others keep
            // their positions in the list.
            for (int i = 0; i < n; ++i)
                fed.append(indexes.count(i) ? photos[i] : kv::Picture());
            partial.setPictureList(QStringLiteral("Images"), fed);
            // Nine times an eighth of a second apart cover the window including both of its ends.
            for (int k = 0; k <= 8; ++k) {
                const double time = t + k / 8.0;
                // One level of difference is left for rounding. The worst pixel is compared, so
                // even a faint trace of an unnamed photo fails.
                EXPECT_LE(maxDifference(partial.renderImage(size, time), full.renderImage(size, time)), 1)
                    << "a photo missing from \"Indexs\" at " << t << " shows at " << time;
            }
        }
    }
}

// The box of the pixels of pure-green text (coverage above one half), in raster coordinates.
QRectF greenBox(const QImage &img)
{
    // The box starts inside out, and x1 still at -1 after the scan means that no pixel matched.
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uchar *p = img.constScanLine(y) + 4 * x;
            // In premultiplied bytes pure green at coverage c reads (0, c, 0), so an excess of 128
            // is about half coverage. Grey, black and white have no excess, so outlines and
            // shadows in those colours stay out of the box.
            if (int(p[1]) - std::max(int(p[0]), int(p[2])) >= 128) {
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
            }
        }
    // The last column and row belong to the box, hence the + 1: pixels in columns 10 to 14 give a
    // width of 5.
    return x1 < 0 ? QRectF() : QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

TEST_F(TemplateLibraryLintTest, TitlesStandWhereThePlacementRulePutsThem)
{
    const QSize size(640, 360);
    for (const auto &item : items(QuartzType_Text)) {
        if (!item->oComposition())
            continue;
        SCOPED_TRACE(item->strQuartzName().toStdString());
        const kv::CompositionLayer *title = titleLayerOf(*item->oComposition());
        ASSERT_TRUE(title) << "one text layer placed by the title rule";
        const kv::CompositionLayer &layer = *title;
        // The reference copies the template's bold and italic flags, because a different style has
        // different letter widths and would shift the box. Each flag that is off adds nothing to
        // the JSON.
        const QByteArray style = QByteArray(layer.bold ? "\"bold\": true, " : "") + (layer.italic ? "\"italic\": true, " : "");
        QString error;
        // The reference is a bare title layer with no animation or decoration, so its position
        // shows the placement rule and nothing else.
        const auto reference = kv::Composition::fromJson(
            compositionJson(R"("Content": {"type": "string"}, "FontName": {"type": "string"}, "FontSize": {"type": "number"},
                               "FontColor": {"type": "color"}, "X": {"type": "number"}, "Y": {"type": "number"})",
                            "{\"type\": \"text\", \"text\": \"=Content\", \"font\": \"=FontName\", \"fontSize\": \"=FontSize\", "
                            "\"color\": \"=FontColor\", " + style + "\"placement\": \"title\"}"),
            QString(), &error);
        ASSERT_TRUE(reference) << error.toStdString();
        kv::CompositionRenderer r(item->oComposition()), ref(reference);
        for (kv::CompositionRenderer *each : {&r, &ref}) {
            each->setString(QStringLiteral("Content"), QStringLiteral("Korvane Title"));
            each->setString(QStringLiteral("FontName"), QStringLiteral("DejaVu Sans"));
            each->setNumber(QStringLiteral("FontSize"), 40);
            each->setColor(QStringLiteral("FontColor"), QColor(0, 255, 0));
        }
        // The reference declares no MoveIn or MoveOut, so these go to the template alone.
        r.setNumber(QStringLiteral("MoveIn"), 0.25);
        r.setNumber(QStringLiteral("MoveOut"), 0.75);
        // The second point is off centre in both directions and its coordinates differ, so swapped
        // axes or a flipped Y would show; the centre alone would hide both.
        for (const QPointF &xy : {QPointF(0.5, 0.5), QPointF(0.2, 0.8)}) {
            for (kv::CompositionRenderer *each : {&r, &ref}) {
                each->setNumber(QStringLiteral("X"), xy.x());
                each->setNumber(QStringLiteral("Y"), xy.y());
            }
            // Time 0.5 lies between MoveIn 0.25 and MoveOut 0.75, where the title should stand
            // still.
            const QRectF got = greenBox(r.renderImage(size, 0.5)), want = greenBox(ref.renderImage(size, 0.5));
            // The reference is checked first: if it is empty, the comparison has no basis and the
            // template is not to blame.
            ASSERT_FALSE(want.isEmpty());
            ASSERT_FALSE(got.isEmpty()) << "no text drawn at X " << xy.x() << ", Y " << xy.y();
            // Centres are compared and not whole boxes, so an effect that changes the letters'
            // extent evenly does not count as a shift.
            EXPECT_NEAR(got.center().x(), want.center().x(), 1.0) << "X " << xy.x() << ", Y " << xy.y();
            EXPECT_NEAR(got.center().y(), want.center().y(), 1.0) << "X " << xy.x() << ", Y " << xy.y();
        }
    }
}

// A template's title inputs: the text in `colour` at `points` in the default font, centred,
// rendered in its still middle phase.
QImage renderTitle(kv::CompositionRenderer &r, const QString &text, const QColor &colour, double points, const QSize &size)
{
    // Each input is set on each call, so one renderer can be reused for several sizes without
    // keeping old values.
    r.setString(QStringLiteral("Content"), text);
    r.setString(QStringLiteral("FontName"), QStringLiteral("Lucida Grande"));
    r.setNumber(QStringLiteral("FontSize"), points);
    r.setColor(QStringLiteral("FontColor"), colour);
    r.setNumber(QStringLiteral("MoveIn"), 0.25);
    r.setNumber(QStringLiteral("MoveOut"), 0.75);
    r.setNumber(QStringLiteral("X"), 0.5);
    r.setNumber(QStringLiteral("Y"), 0.5);
    return r.renderImage(size, 0.5);
}

// A title far wider than the frame, at the default 60 points, is fitted inside the frame's
// margins at every offered output size, exactly where the shared title rule (which the title
// placement editor uses) puts it.
TEST_F(TemplateLibraryLintTest, LongTitlesStayInsideTheMarginsAtEverySize)
{
    const QString title = QStringLiteral("A one-line title of fifty characters, far too wide");
    // Guards the wording: an edited title of another length would no longer be the case this test
    // describes.
    ASSERT_EQ(title.size(), 50);
    // The sizes mix 16:9, 4:3, 3:2 and 5:4 frames, since the width left for a title depends on the
    // shape as well as the scale.
    const QList<QSize> sizes{{640, 360},  {640, 480},   {720, 480},   {720, 576},  {960, 540},
                             {1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1440}};
    for (const auto &item : items(QuartzType_Text)) {
        if (!item->oComposition())
            continue;
        SCOPED_TRACE(item->strQuartzName().toStdString());
        const kv::CompositionLayer *layer = titleLayerOf(*item->oComposition());
        ASSERT_TRUE(layer) << "one text layer placed by the title rule";
        // The layer says how it deals with a title that is too wide, and the layout computed below
        // must use the same way to be comparable.
        const kv::TitleFit fit = layer->titleWrap ? kv::TitleFit::Wrap : kv::TitleFit::Shrink;
        kv::CompositionRenderer r(item->oComposition());
        for (const QSize &size : sizes) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            const QRectF ink = greenBox(renderTitle(r, title, QColor(0, 255, 0), 60, size));
            ASSERT_FALSE(ink.isEmpty());
            // The margins are alike on every side, so the area reads the same y down.
            const QRectF area = kv::titleArea(QSizeF(size));
            // One pixel of slack on each side allows for glyph edges that fall between pixels.
            EXPECT_GE(ink.left(), area.left() - 1);
            EXPECT_LE(ink.right(), area.right() + 1);
            EXPECT_GE(ink.top(), area.top() - 1);
            EXPECT_LE(ink.bottom(), area.bottom() + 1);
            // Font, size, position and fit repeat what renderTitle hands to the template. If they
            // drift apart, the box and the ink no longer describe the same title.
            const kv::TitleLayout laid = kv::layoutTitle(title, kv::fontWithName(QStringLiteral("Lucida Grande"), 60), 60,
                                                         QSizeF(size), 0.5, 0.5, fit);
            // Fitted: made smaller, or wrapped onto more lines.
            EXPECT_TRUE(fit == kv::TitleFit::Wrap ? laid.textSize.height() > 1.5 * laid.font.pixelSize() : laid.fitted);
            // The rule's box is widened by 2 pixels on each side, because drawn glyphs can reach
            // slightly beyond their measured box.
            const QRectF box = laid.textRect().adjusted(-2, -2, 2, 2);
            EXPECT_TRUE(box.contains(ink)) << "ink " << ink.left() << "," << ink.top() << " " << ink.width() << "x"
                                           << ink.height() << " outside the rule's box";
            // Fitted, not lost: the title still spans most of the area's width.
            EXPECT_GT(ink.width(), 0.6 * area.width());
        }
    }
}

// A white title over a white photo reads: every template rings its letters with dark pixels.
TEST_F(TemplateLibraryLintTest, WhiteTitlesReadOnWhitePhotos)
{
    // A ring whose width does not grow with the frame could pass at one size and fail at the
    // other, so a small and a large frame are both tried.
    for (const QSize &size : {QSize(640, 360), QSize(1920, 1080)}) {
        for (const auto &item : items(QuartzType_Text)) {
            if (!item->oComposition())
                continue;
            SCOPED_TRACE(item->strQuartzName().toStdString() + " at " + std::to_string(size.width()));
            kv::CompositionRenderer r(item->oComposition());
            const QImage title = renderTitle(r, QStringLiteral("White on white"), Qt::white, 40, size);
            // Over white, a pixel's brightness is its colour plus white where it is see-through.
            const auto brightness = [&](int x, int y) {
                // The bytes are premultiplied, so laying a pixel over white adds 255 - alpha to
                // each channel. A clear pixel gives 255, opaque black 0, and black at alpha 128
                // gives 127, which just counts as dark.
                const uchar *p = title.constScanLine(y) + 4 * x;
                const int clear = 255 - p[3];
                return (0.299 * (p[0] + clear) + 0.587 * (p[1] + clear) + 0.114 * (p[2] + clear));
            };
            // Letter pixels at a letter's left or right edge: each has a dark pixel (below
            // half brightness) within 3 pixels, so the letter's shape stands out.
            int edges = 0, ringed = 0;
            // The border of 3 pixels keeps the search around an edge pixel, which reaches 3 pixels
            // each way, inside the image.
            for (int y = 3; y < size.height() - 3; ++y)
                for (int x = 3; x < size.width() - 3; ++x) {
                    const uchar *p = title.constScanLine(y) + 4 * x;
                    // Skips what is not nearly opaque and bright in red. The text is white, so red
                    // can stand for the other channels.
                    if (p[3] < 250 || p[0] < 250)
                        continue;
                    const auto letter = [](const uchar *q) { return q[3] >= 250 && q[0] >= 250; };
                    // Four bytes are one pixel, so this looks at the direct neighbours to the left
                    // and right.
                    if (letter(p - 4) && letter(p + 4))
                        continue; // inside a letter, not at its left or right edge
                    ++edges;
                    bool dark = false;
                    // Searches the 7 by 7 square around the pixel and stops at the first dark one.
                    for (int dy = -3; dy <= 3 && !dark; ++dy)
                        for (int dx = -3; dx <= 3 && !dark; ++dx)
                            dark = brightness(x + dx, y + dy) < 128;
                    ringed += dark ? 1 : 0;
                }
            // Also protects the division below, and asks for enough edge pixels to make the share
            // meaningful.
            ASSERT_GT(edges, 50) << "no white letters drawn";
            // Of 200 edge pixels, 10 may lack a dark neighbour, which leaves room for spots where
            // strokes meet.
            EXPECT_GE(double(ringed) / edges, 0.95) << ringed << " of " << edges << " letter edges have a dark ring";
        }
    }
}

} // namespace
