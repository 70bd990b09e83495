// The template library's loader, lookups and renderer factories over template folders made in
// a temporary folder.
#include "TemplateLibraryFixtures.h"

#include "timeline/render/MotionRenderer.h"
#include "timeline/render/RenderController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace templatefixtures;

namespace {

// Each test gets a fresh, empty temporary folder. A test first writes its templates with
// addTemplate(), then constructs a RenderController on dir_.path() and checks what that library
// finds and which renderers it makes.
class TemplateLibraryTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
    // against a folder that could not be created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // One subfolder per template type. The tests write through this path and the library is given
    // only the parent, so both sides must agree on quartzTypeFolder().
    QString folder(int type) const { return dir_.filePath(quartzTypeFolder(type)); }

    // A template: its property list at `relativePlist` below the type's folder; the composition
    // (when `composition` is not empty) and a thumbnail (when `thumbnail`) beside it.
    void addTemplate(int type, const QString &relativePlist, const QVariantMap &info,
                     const QByteArray &composition = QByteArray(), bool thumbnail = true)
    {
        const QString plist = folder(type) + QLatin1Char('/') + relativePlist;
        // A failed ASSERT in this helper leaves only the helper, and the calling test goes on with
        // the failure recorded. Relative paths such as "c/d/C.plist" rely on writeFile() to make
        // the missing folders, since nothing here creates them.
        ASSERT_TRUE(writeFile(plist, plistXml(info)));
        const QDir beside = QFileInfo(plist).dir();
        const QString name = info.value(TemplateKeys::QuartzName).toString();
        // A name such as "../evil.qtz" would put the composition outside the template's own
        // folder, so for names that are not plain only the property list and the thumbnail are
        // written.
        if (!composition.isEmpty() && QuartzController::isPlainFileName(name)) {
            ASSERT_TRUE(writeFile(beside.filePath(name), composition));
        }
        // The thumbnail's name comes from the property list, so passing false for `thumbnail`
        // leaves a list that names a picture which is not on disk.
        if (thumbnail && info.contains(TemplateKeys::ThumbnailName)) {
            ASSERT_TRUE(pngOf(Qt::red).save(beside.filePath(info.value(TemplateKeys::ThumbnailName).toString()), "PNG"));
        }
    }

    // Builds a complete, valid property list; `more` adds keys or replaces the defaults. The
    // thumbnail name is derived from `name` first, so "Grid.qtz" gives "Grid.png", and replacing
    // the template's name through `more` does not change it.
    static QVariantMap info(int type, const QString &name, const QVariantMap &more = {})
    {
        QVariantMap m{{TemplateKeys::QuartzType, quartzTypeString(type)},
                      {TemplateKeys::QuartzName, name},
                      {TemplateKeys::ThumbnailName, QFileInfo(name).completeBaseName() + QStringLiteral(".png")},
                      {TemplateKeys::BestDuration, 2.5}};
        // insert() overwrites a key that is already there, which is how a test swaps the 2.5
        // duration for 9 or the name for a number.
        for (auto it = more.begin(); it != more.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    }

    // Keeps the order of the items, so comparing the result with a list checks the library's
    // ordering as well as its contents.
    static QStringList names(const QList<std::shared_ptr<QuartzItem>> &items)
    {
        QStringList out;
        for (const auto &i : items)
            out.append(i->strQuartzName());
        return out;
    }

    // A render request with both sizes set. The sides are doubles, so tests can pass fractions,
    // zero or negative values; a request without sizes has to come from makeRenderInfoDic()
    // directly.
    static RenderInfoDic request(int type, const QString &name, double w = 64, double h = 48)
    {
        RenderInfoDic r = makeRenderInfoDic(quartzTypeString(type), name);
        r.insert(TemplateKeys::RenderingWidth, w);
        r.insert(TemplateKeys::RenderingHeight, h);
        return r;
    }

    // Removes the folder and its contents when the fixture is destroyed, after the test body and
    // the controllers local to it are gone.
    QTemporaryDir dir_;
};

TEST_F(TemplateLibraryTest, LoadsPropertyListsBelowTheFolderInPathOrderAndSkipsBadOnes)
{
    const int T = QuartzType_Transition;
    // Written in the order b, a, c/d, while the expected result is A, B, C, so creation order
    // cannot pass for path order.
    addTemplate(T, QStringLiteral("b/B.plist"), info(T, QStringLiteral("B.qtz")), dissolveJson());
    addTemplate(T, QStringLiteral("a.plist"), info(T, QStringLiteral("A.qtz")), dissolveJson());
    addTemplate(T, QStringLiteral("c/d/C.plist"), info(T, QStringLiteral("C.qtz")), dissolveJson());
    // Capital extension: not a template.
    addTemplate(T, QStringLiteral("e/E.PLIST"), info(T, QStringLiteral("E.qtz")), dissolveJson());
    // No "QuartzName", a name leaving the folder, a name that is no string, not a property list.
    QVariantMap nameless = info(T, QStringLiteral("N.qtz"));
    // Only the name is missing; the type, thumbnail name and duration stay valid, so the name
    // alone is the reason for the skip.
    nameless.remove(TemplateKeys::QuartzName);
    addTemplate(T, QStringLiteral("n.plist"), nameless);
    addTemplate(T, QStringLiteral("bad.plist"), info(T, QStringLiteral("../evil.qtz")));
    addTemplate(T, QStringLiteral("bad2.plist"), info(T, QStringLiteral("sub/evil.qtz")));
    // The number 7 replaces the name "x". A QVariant holding 7 converts to the string "7", so a
    // loader that only tested for an empty string would accept this list; the value's type has to
    // be checked.
    addTemplate(T, QStringLiteral("bad3.plist"), info(T, QStringLiteral("x"), {{TemplateKeys::QuartzName, 7}}));
    ASSERT_TRUE(writeFile(folder(T) + QStringLiteral("/garbage.plist"), "not a property list"));
    // Hidden folders are not searched.
    addTemplate(T, QStringLiteral(".hidden/H.plist"), info(T, QStringLiteral("H.qtz")), dissolveJson());

    // Created before the library so that messages logged while loading are captured.
    LogCapture log;
    RenderController library(dir_.path());
    // Ten files were written and three are expected. The skipped lists are also checked for a log
    // message below, but the capital extension and the hidden folder are checked only by their
    // absence here.
    EXPECT_EQ(names(library.quartzItemsOfQuartzType(T)),
              (QStringList{QStringLiteral("A.qtz"), QStringLiteral("B.qtz"), QStringLiteral("C.qtz")}));
    EXPECT_TRUE(log.contains(QStringLiteral("n.plist skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("../evil.qtz")));
    EXPECT_TRUE(log.contains(QStringLiteral("sub/evil.qtz")));
    EXPECT_TRUE(log.contains(QStringLiteral("bad3.plist skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("garbage.plist skipped")));

    // A template in a subfolder finds its files beside its property list.
    const auto c = library.oTransitionQuartzController()->getQuartzItemByName(QStringLiteral("C.qtz"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->oComposition());
    EXPECT_FALSE(c->imgThumbnailImage().isNull());
    EXPECT_EQ(c->enumQuartzType(), T);
    EXPECT_DOUBLE_EQ(c->dBestDuration(), 2.5);
    EXPECT_EQ(c->dicInformation().value(TemplateKeys::QuartzType).toString(), QStringLiteral("QuartzType_Transition"));
    // Other libraries are empty; a missing folder is an empty library.
    EXPECT_EQ(library.countOfQuartzsForType(QuartzType_Slideshow), 0);
    EXPECT_EQ(library.countOfQuartzsForType(T), 3);
    // A type number with no library behind it gives a count of zero and a null controller, so
    // callers have to test the controller before using it.
    EXPECT_EQ(library.countOfQuartzsForType(7), 0);
    EXPECT_FALSE(library.quartzControllerOfType(5));
    EXPECT_EQ(RenderController(dir_.filePath(QStringLiteral("nowhere"))).countOfQuartzsForType(T), 0);

    // A resource folder given relative to the working folder loads the same.
    const QString previous = QDir::currentPath();
    // The current folder becomes the parent of the temporary one, so the folder's bare name is a
    // valid relative path: for "/tmp/abc" the current folder is "/tmp" and the library is given
    // "abc".
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(dir_.path()).absolutePath()));
    const RenderController relative(QFileInfo(dir_.path()).fileName());
    // The current folder belongs to the whole process, so it is put back for other tests. Doing so
    // before the library is used also shows that lookups and renderer creation no longer depend on
    // the folder that was current at construction.
    QDir::setCurrent(previous);
    EXPECT_EQ(names(relative.quartzItemsOfQuartzType(T)), names(library.quartzItemsOfQuartzType(T)));
    EXPECT_TRUE(relative.transitionRenderWithInformation(request(T, QStringLiteral("B.qtz"))));
}

TEST_F(TemplateLibraryTest, MissingThumbnailIsLoggedAndBrokenCompositionKeepsTheItem)
{
    const int T = QuartzType_Transition;
    // The property list still names NoThumb.png; only the picture is left out.
    addTemplate(T, QStringLiteral("NoThumb.plist"), info(T, QStringLiteral("NoThumb.qtz")), dissolveJson(), false);
    // The JSON object is never closed, so the composition file exists but cannot be parsed. In the
    // next template the file does not exist at all; both must end in the same state.
    addTemplate(T, QStringLiteral("Broken.plist"), info(T, QStringLiteral("Broken.qtz")), "{\"format\": 3");
    addTemplate(T, QStringLiteral("Absent.plist"), info(T, QStringLiteral("Absent.qtz")));

    LogCapture log;
    RenderController library(dir_.path());
    ASSERT_EQ(library.countOfQuartzsForType(T), 3);
    // The line break in the expected text pins the file name to the end of its log line.
    EXPECT_TRUE(log.contains(QStringLiteral("NoThumb.png\n")));

    const auto noThumb = library.oTransitionQuartzController()->getQuartzItemByName(QStringLiteral("NoThumb.qtz"));
    ASSERT_TRUE(noThumb);
    EXPECT_TRUE(noThumb->imgThumbnailImage().isNull());
    EXPECT_TRUE(library.thumbnailWithInformation(request(T, QStringLiteral("NoThumb.qtz"))).isNull());
    // A missing picture affects only thumbnails; the composition still renders.
    EXPECT_TRUE(library.transitionRenderWithInformation(request(T, QStringLiteral("NoThumb.qtz"))));

    // The item stays listed with a null composition, so lookups succeed while both the typed and
    // the plain factory return nothing. Callers cannot take a found item as proof that it renders.
    for (const char *name : {"Broken.qtz", "Absent.qtz"}) {
        const auto item = library.oTransitionQuartzController()->getQuartzItemByName(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(item->oComposition());
        EXPECT_FALSE(item->imgThumbnailImage().isNull()) << "the thumbnail stays usable";
        EXPECT_FALSE(library.transitionRenderWithInformation(request(T, QLatin1String(name)))) << name;
        EXPECT_FALSE(library.renderWithInformation(request(T, QLatin1String(name)))) << name;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Broken.qtz cannot be loaded")));
}

TEST_F(TemplateLibraryTest, NameLookupsCustomNameAndIndexes)
{
    const int M = QuartzType_Motion, S = QuartzType_Subtitle, T = QuartzType_Transition;
    addTemplate(M, QStringLiteral("1.plist"), info(M, QStringLiteral("ZoomIn.qtz")), dissolveJson());
    addTemplate(M, QStringLiteral("2.plist"), info(M, QStringLiteral("ZoomOut.qtz"), {{TemplateKeys::BestDuration, 9}}),
                dissolveJson());
    // The same name twice: the one enumerated first answers.
    addTemplate(M, QStringLiteral("3.plist"), info(M, QStringLiteral("ZoomIn.qtz"), {{TemplateKeys::BestDuration, 7}}));
    addTemplate(S, QStringLiteral("s.plist"), info(S, QStringLiteral("Rise.qtz")), dissolveJson());
    addTemplate(T, QStringLiteral("t.plist"), info(T, QStringLiteral("Dissolve.qtz")), dissolveJson());

    RenderController library(dir_.path());
    const auto motions = library.oMotionQuartzController();
    EXPECT_EQ(motions->getQuartzItemByName(QStringLiteral("ZoomIn.qtz")), motions->mtAryQuartzItems().at(0));
    EXPECT_FALSE(motions->getQuartzItemByName(QStringLiteral("zoomin.qtz"))) << "names are case-sensitive";
    EXPECT_FALSE(motions->getQuartzItemByName(QStringLiteral("ZoomIn"))) << "the extension is part of the name";

    // "Custom.qtz": the last motion or subtitle; any other library looks it up as a name.
    EXPECT_EQ(motions->getQuartzItemByName(QStringLiteral("Custom.qtz")), motions->mtAryQuartzItems().last());
    EXPECT_EQ(library.oSubtitleQuartzController()->getQuartzItemByName(QStringLiteral("Custom.qtz"))->strQuartzName(),
              QStringLiteral("Rise.qtz"));
    // This library holds Dissolve.qtz, so falling back to the last item would have returned
    // something; null shows that the special name has no effect here.
    EXPECT_FALSE(library.oTransitionQuartzController()->getQuartzItemByName(QStringLiteral("Custom.qtz")));
    EXPECT_FALSE(library.oTextQuartzController()->getQuartzItemByName(QStringLiteral("Custom.qtz")))
        << "an empty library has no last item";
    // The special name works only in the controller's lookup. The information lookup finds nothing
    // for it, even for motions.
    EXPECT_FALSE(library.informationOfQuartzTypeQuartzName(M, QStringLiteral("Custom.qtz")));

    // Information by name and by index.
    const auto zoomOut = library.informationOfQuartzTypeQuartzName(M, QStringLiteral("ZoomOut.qtz"));
    ASSERT_TRUE(zoomOut);
    EXPECT_EQ(zoomOut->value(TemplateKeys::BestDuration).toDouble(), 9);
    // The first of the two duplicates answers here too: 2.5, not 7.
    EXPECT_EQ(library.informationOfQuartzTypeQuartzName(M, QStringLiteral("ZoomIn.qtz"))->value(TemplateKeys::BestDuration),
              2.5);
    EXPECT_FALSE(library.informationOfQuartzTypeQuartzName(M, QStringLiteral("Nothing.qtz")));
    EXPECT_EQ(library.informationOfQuartzTypeAtIndex(M, 1).value(TemplateKeys::QuartzName), QStringLiteral("ZoomOut.qtz"));
    // Three motions make 0 to 2 the valid indexes; beyond them the information is empty.
    EXPECT_TRUE(library.informationOfQuartzTypeAtIndex(M, 3).isEmpty()) << "index equal to the count";
    // This value does not fit a signed 32-bit integer. Narrowed to one it would become -294967296
    // and pass a plain "less than the count" test, so the comparison must not be made that way.
    EXPECT_TRUE(library.informationOfQuartzTypeAtIndex(M, 4000000000u).isEmpty());
    EXPECT_TRUE(library.informationOfQuartzTypeAtIndex(9, 0).isEmpty());

    // Thumbnails by request; "QuartzType_Indexs" names nothing.
    EXPECT_FALSE(library.thumbnailWithInformation(request(T, QStringLiteral("Dissolve.qtz"))).isNull());
    // The name is still that of an existing template, so the changed type alone makes the lookups
    // fail.
    RenderInfoDic indexs = request(T, QStringLiteral("Dissolve.qtz"));
    indexs.insert(TemplateKeys::QuartzType, kQuartzTypeIndexsString);
    EXPECT_FALSE(library.quartzItemWithInformation(indexs));
    EXPECT_TRUE(library.thumbnailWithInformation(indexs).isNull());
}

TEST_F(TemplateLibraryTest, FactoriesCheckTheTemplateTypeAndTheSize)
{
    const int SL = QuartzType_Slideshow, T = QuartzType_Transition, X = QuartzType_Text, S = QuartzType_Subtitle;
    addTemplate(SL, QStringLiteral("Grid/Grid.plist"),
                info(SL, QStringLiteral("Grid.qtz"), {{TemplateKeys::QuartzIndex, QStringLiteral("Grid Index.qtz")}}),
                slideshowJson());
    // addTemplate() writes only the main composition, so the index composition is written by hand.
    // It goes into the Grid folder because a template's files are looked for beside its property
    // list.
    ASSERT_TRUE(writeFile(folder(SL) + QStringLiteral("/Grid/Grid Index.qtz"), indexJson()));
    addTemplate(SL, QStringLiteral("Plain.plist"), info(SL, QStringLiteral("Plain.qtz"), {{TemplateKeys::QuartzIndex, QString()}}),
                slideshowJson());
    addTemplate(T, QStringLiteral("t.plist"), info(T, QStringLiteral("Dissolve.qtz")), dissolveJson());
    addTemplate(X, QStringLiteral("x.plist"), info(X, QStringLiteral("Plain Title.qtz")), titleJson());
    addTemplate(S, QStringLiteral("s.plist"), info(S, QStringLiteral("Rise.qtz")), dissolveJson());
    // No composition is written, so this motion has a property list and a thumbnail only.
    addTemplate(QuartzType_Motion, QStringLiteral("m.plist"), info(QuartzType_Motion, QStringLiteral("ZoomIn.qtz")));

    RenderController library(dir_.path());
    // Motions need no composition: the motion renderer draws them itself at the size asked for.
    const auto motion = library.motionRenderWithInformation(request(QuartzType_Motion, QStringLiteral("ZoomIn.qtz"), 320, 240));
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->szDisplaySize(), QSizeF(320, 240));
    // One request serves both factories: the slideshow renderer and the index renderer are made
    // from the same template, without changing the type in the request.
    const auto grid = request(SL, QStringLiteral("Grid.qtz"));
    EXPECT_TRUE(library.slideshowRendererWithInformation(grid));
    const auto index = library.indexsRenderWithInformation(grid);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->composition()->publishesIndexs());
    // "QuartzIndex" "" means no index composition.
    EXPECT_TRUE(library.oSlideshowQuartzController()->getQuartzItemByName(QStringLiteral("Plain.qtz")));
    EXPECT_FALSE(library.indexsRenderWithInformation(request(SL, QStringLiteral("Plain.qtz"))));

    const auto dissolve = request(T, QStringLiteral("Dissolve.qtz"));
    const auto title = request(X, QStringLiteral("Plain Title.qtz"));
    EXPECT_TRUE(library.transitionRenderWithInformation(dissolve));
    EXPECT_TRUE(library.textRenderWithInformation(title));
    // Each typed factory refuses templates of other types; the plain one takes any.
    EXPECT_FALSE(library.transitionRenderWithInformation(title));
    EXPECT_FALSE(library.textRenderWithInformation(dissolve));
    EXPECT_FALSE(library.slideshowRendererWithInformation(dissolve));
    EXPECT_FALSE(library.indexsRenderWithInformation(dissolve));
    // A text card's motion lives in its records: its request makes a motion renderer whatever
    // the name (its presets have no template file); a photo's needs its motion template.
    for (const QString &name : {QStringLiteral("Rise.qtz"), QStringLiteral("UpToDown"), QStringLiteral("ZoomIn.qtz")})
        EXPECT_TRUE(library.motionRenderWithInformation(request(S, name))) << name.toStdString();
    EXPECT_FALSE(library.motionRenderWithInformation(request(QuartzType_Motion, QStringLiteral("UpToDown"))));
    EXPECT_FALSE(library.motionRenderWithInformation(dissolve));
    // Four template types pass through the plain factory, each at the 64 by 48 default of
    // request(). The motion is not among them, as its template has no composition.
    for (const auto &r : {grid, dissolve, title, request(S, QStringLiteral("Rise.qtz"))}) {
        const auto plain = library.renderWithInformation(r);
        ASSERT_TRUE(plain) << r.value(TemplateKeys::QuartzName).toString().toStdString();
        EXPECT_EQ(plain->pixelSize(), QSize(64, 48));
    }

    // "QuartzType_Indexs", an unknown type or an unknown name: nothing.
    for (const QString &type : {kQuartzTypeIndexsString, QStringLiteral("QuartzType_Other"), QString()}) {
        // A copy of a request that works, with only the type replaced, so each refusal is due to
        // the type.
        RenderInfoDic r = grid;
        r.insert(TemplateKeys::QuartzType, type);
        EXPECT_FALSE(library.renderWithInformation(r));
        EXPECT_FALSE(library.slideshowRendererWithInformation(r));
        EXPECT_FALSE(library.indexsRenderWithInformation(r));
        EXPECT_FALSE(library.motionRenderWithInformation(r));
        EXPECT_FALSE(library.transitionRenderWithInformation(r));
        EXPECT_FALSE(library.textRenderWithInformation(r));
    }
    EXPECT_FALSE(library.transitionRenderWithInformation(request(T, QStringLiteral("Nothing.qtz"))));

    // Sizes: zero and negative sides are refused with "Invilidate Size"; no size given reads 0.
    LogCapture log;
    // One bad side is enough: a width of 0 is refused despite the valid height of 720, and a
    // height of -1 despite the width of 1280.
    EXPECT_FALSE(library.transitionRenderWithInformation(request(T, QStringLiteral("Dissolve.qtz"), 0, 720)));
    EXPECT_FALSE(library.textRenderWithInformation(request(X, QStringLiteral("Plain Title.qtz"), 1280, -1)));
    // Built without request(), so the width and height keys are absent rather than zero.
    EXPECT_FALSE(library.transitionRenderWithInformation(makeRenderInfoDic(quartzTypeString(T), QStringLiteral("Dissolve.qtz"))));
    EXPECT_EQ(log.lines().count(QStringLiteral("Invilidate Size")), 3);
    // Fractions are cut off, not rounded: 1280.9 by 720.5 gives 1280 by 720, where rounding would
    // give 1281 by 721.
    const auto odd = library.transitionRenderWithInformation(request(T, QStringLiteral("Dissolve.qtz"), 1280.9, 720.5));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->pixelSize(), QSize(1280, 720));
}

} // namespace
