/*
 * Checks how composition JSON is turned into a Composition: what loads, what is refused, and what
 * the error text says. Most inputs are short JSON texts put together in memory and given to
 * fromJson with a base folder for picture files; loadFromFile is tried on the example compositions
 * and on files in a temporary folder. A refused composition comes back as null with the reason in
 * the error string, so tests that go on to use a result assert it first. The tests share no state
 * beyond the helper that builds the JSON, and can run in any order.
 */
#include "PictureSupport.h"
#include "platform/composition/Composition.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QFileInfo>

#include <gtest/gtest.h>

using kv::Composition;

namespace {

// Pastes its arguments in unchanged, so they must already be comma-separated JSON members (inputs,
// extra) or elements (layers). extra is for further top-level keys such as "variables" and is
// given without a trailing comma: the separator is added only when it is not empty, as a stray
// comma would make the whole text invalid JSON and hide the mistake under test.
QByteArray wrap(const QByteArray &inputs, const QByteArray &layers, const QByteArray &extra = QByteArray())
{
    return "{\"format\": \"korvane-composition\", \"version\": 1, \"inputs\": {" + inputs + "}, " + extra
           + (extra.isEmpty() ? "" : ", ") + "\"layers\": [" + layers + "]}";
}


} // namespace

TEST(CompositionParse, ExampleCompositionsLoad)
{
    for (const char *name : {"dissolve.json", "slideshow.json", "slideshow-index.json", "title.json", "curl.json"}) {
        QString error;
        auto c = Composition::loadFromFile(picture_test::compositionsDir() + QLatin1Char('/') + QLatin1String(name), &error);
        ASSERT_TRUE(c) << name << ": " << error.toStdString();
        EXPECT_GE(c->inputIndex(QStringLiteral("Time")), 0);
    }
    // Loaded without an error string, so a null error pointer must be accepted too.
    auto index = Composition::loadFromFile(picture_test::compositionsDir() + QStringLiteral("/slideshow-index.json"), nullptr);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->publishesIndexs());
}

// The JSON has no "inputs" key at all, yet one input is expected: Time is supplied by the parser.
// An empty "layers" array is valid, while leaving the key out is an error, as the table of bad
// files shows.
TEST(CompositionParse, MinimalCompositionHasTimeInput)
{
    QString error;
    auto c = Composition::fromJson(R"({"format": "korvane-composition", "version": 1, "layers": []})", {}, &error);
    ASSERT_TRUE(c) << error.toStdString();
    ASSERT_EQ(c->inputs().size(), 1u);
    EXPECT_EQ(c->inputs()[0].name, QStringLiteral("Time"));
}

// Whether any value can change with the time decides whether a frame may be drawn once.
TEST(CompositionParse, ChangesWithTimeWhenAValueReadsTheTime)
{
    const QByteArray shade = R"("Shade": {"type": "number", "default": 1})";
    // Shade, Width and Height may be read without counting as change over time. Time counts even
    // when reached indirectly: in the variable case the layer reads only Fade, and it is Fade that
    // reads Time. Keyframes and photo sequences count although no expression in them names Time.
    // The raw strings with the delimiter j hold a call that ends in )" and would close a plain raw
    // string too early.
    const struct {
        const char *name;
        QByteArray json;
        bool changes;
    } cases[] = {
        {"constant values", wrap("", R"({"type": "color", "color": "#FF0000", "opacity": 0.5})"), false},
        {"an input read", wrap(shade, R"({"type": "color", "opacity": "=Shade * Width / Height"})"), false},
        {"the time read", wrap("", R"j({"type": "color", "opacity": "=min(Time, 1)"})j"), true},
        {"the time read by a variable", wrap(shade, R"({"type": "color", "opacity": "=Fade"})",
                                              R"("variables": [{"name": "Fade", "value": "=Shade * Time"}])"), true},
        {"keyframes", wrap("", R"({"type": "color", "opacity": {"keyframes": [[0, 0], [1, 1]]}})"), true},
        {"a photo sequence", wrap(R"("Images": {"type": "imageList"})", R"({"type": "photoSequence"})"), true},
    };
    // Parsing is asserted before the flag is read, since a case that fails to parse gives a null
    // pointer.
    for (const auto &c : cases) {
        QString error;
        const auto composition = Composition::fromJson(c.json, {}, &error);
        ASSERT_TRUE(composition) << c.name << ": " << error.toStdString();
        EXPECT_EQ(composition->changesWithTime(), c.changes) << c.name;
    }
    for (const char *title : {"title.json"}) {
        const auto composition = Composition::loadFromFile(picture_test::compositionsDir() + QLatin1Char('/') + QLatin1String(title), nullptr);
        ASSERT_TRUE(composition);
        EXPECT_TRUE(composition->changesWithTime()) << title; // it moves in and out
    }
}

// Runs each text through fromJson and expects null together with a message that names the place
// and the mistake. The expected texts are therefore tied to the parser's wording: rewording an
// error there means changing the table here.
TEST(CompositionParse, BadFilesGiveClearErrors)
{
    // expected is only a part of the message, not all of it, so a case pins down the place, such
    // as layers[0].masks[0].shape, or just the wording that matters. what labels a failure and has
    // no effect on the check.
    struct Case {
        const char *what;
        QByteArray json;
        const char *expected;
    };
    // Cases that need an input declare it, so the error cannot be about a missing one: the bad fit
    // publishes ImageA, and the zero duration publishes Count. Order matters in some: keyframe
    // times 1 then 0.5 fail at keyframes[1], and variable a may not read b because b is defined
    // after it. Time is taken even if the file never declares it, so a variable of that name is a
    // redefinition.
    const Case cases[] = {
        {"not json", "{\"format\": ", "line 1, column"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"wrong format name", R"({"format": "qtz", "version": 1, "layers": []})", "format: expected \"korvane-composition\""},
        {"future version", R"({"format": "korvane-composition", "version": 2, "layers": []})", "version: unsupported version"},
        {"no layers", R"({"format": "korvane-composition", "version": 1})", "layers: missing"},
        {"unknown top key", R"({"format": "korvane-composition", "version": 1, "layers": [], "speed": 2})", "unknown key \"speed\""},
        {"unknown layer type", wrap("", R"({"type": "video"})"), "layers[0].type: unknown layer type \"video\""},
        {"unknown layer key", wrap("", R"({"type": "color", "colour": "#FF0000"})"), "layers[0]: unknown key \"colour\""},
        {"bad colour", wrap("", R"({"type": "color", "color": "#FF00"})"), "layers[0].color: bad colour \"#FF00\""},
        {"number expected", wrap("", R"({"type": "color", "opacity": "half"})"), "layers[0].opacity: expected a number or \"=expression\""},
        {"bad expression", wrap("", R"({"type": "color", "opacity": "=Time +"})"), "layers[0].opacity: bad expression \"Time +\": unexpected end"},
        {"unknown name", wrap("", R"({"type": "color", "opacity": "=Speed * 2"})"), "unknown name \"Speed\""},
        {"local outside sequence", wrap("", R"({"type": "color", "opacity": "=Progress"})"), "unknown name \"Progress\""},
        {"unknown function", wrap("", R"j({"type": "color", "opacity": "=wobble(Time)"})j"), "unknown function \"wobble\""},
        {"wrong argument count", wrap("", R"j({"type": "color", "opacity": "=clamp(Time, 0)"})j"), "wrong number of arguments to clamp"},
        {"decreasing keyframes", wrap("", R"({"type": "color", "opacity": {"keyframes": [[1, 0], [0.5, 1]]}})"), "keyframes[1].t: keyframe times must not decrease"},
        {"empty keyframes", wrap("", R"({"type": "color", "opacity": {"keyframes": []}})"), "expected a non-empty array of keyframes"},
        {"unknown easing", wrap("", R"({"type": "color", "opacity": {"keyframes": [[0, 0, "wobbly"], [1, 1]]}})"), "unknown easing \"wobbly\""},
        {"bezier out of range", wrap("", R"({"type": "color", "opacity": {"keyframes": [[0, 0, [2, 0, 1, 1]], [1, 1]]}})"), "Bezier x control values"},
        {"vector size", wrap("", R"({"type": "color", "translate": [1, 2, 3]})"), "layers[0].translate: expected 2 values, found 3"},
        {"image without source", wrap("", R"({"type": "image"})"), "needs either \"source\" or \"file\""},
        {"unpublished picture", wrap("", R"({"type": "image", "source": "ImageA"})"), "\"ImageA\" is not a published picture input"},
        {"photo outside sequence", wrap("", R"({"type": "image", "source": "Photo"})"), "\"Photo\" is only known inside a photo sequence"},
        {"file escaping", wrap("", R"({"type": "image", "file": "../secret.png"})"), "without \"..\""},
        {"absolute file", wrap("", R"({"type": "image", "file": "/etc/passwd"})"), "without \"..\""},
        {"missing file", wrap("", R"({"type": "image", "file": "nothing-here.png"})"), "no picture file \"nothing-here.png\""},
        {"bad fit", wrap(R"("ImageA": {"type": "image"})", R"({"type": "image", "source": "ImageA", "fit": "fill"})"), "unknown fit \"fill\""},
        {"unknown input type", wrap(R"("Speed": {"type": "float"})", ""), "inputs.Speed.type: unknown input type \"float\""},
        {"system input mistyped", wrap(R"("ImageA": {"type": "string"})", ""), "the input \"ImageA\" must have type \"image\""},
        {"time mistyped", wrap(R"("Time": {"type": "string"})", ""), "the input \"Time\" must have type \"number\""},
        {"reserved input name", wrap(R"("Progress": {"type": "number"})", ""), "\"Progress\" is a reserved name"},
        {"bad input name", wrap(R"("My Input": {"type": "number"})", ""), "input names are letters"},
        {"picture default", wrap(R"("ImageA": {"type": "image", "default": 1})", ""), "picture inputs have no default"},
        {"dictionary without fields", wrap(R"("FromInfo": {"type": "dictionary"})", ""), "declares its fields"},
        {"unknown mask shape", wrap("", R"({"type": "color", "masks": [{"shape": "star"}]})"), "layers[0].masks[0].shape: unknown shape \"star\""},
        {"mask key of other shape", wrap("", R"({"type": "color", "masks": [{"shape": "rect", "radius": 0.1}]})"), "layers[0].masks[0]: unknown key \"radius\""},
        {"wipe without progress", wrap("", R"({"type": "color", "masks": [{"shape": "linearWipe"}]})"), "a wipe needs \"progress\""},
        {"small polygon", wrap("", R"({"type": "color", "masks": [{"shape": "polygon", "points": [[0,0],[1,1]]}]})"), "at least 3 points"},
        {"bad mask mode", wrap("", R"({"type": "color", "masks": [{"shape": "rect", "mode": "xor"}]})"), "unknown mode \"xor\""},
        {"unknown warp", wrap("", R"({"type": "color", "warp": {"type": "twist", "progress": 0}})"), "unknown warp \"twist\""},
        {"fold strips", wrap("", R"({"type": "color", "warp": {"type": "fold", "progress": 0, "strips": 0}})"), "strips: expected a whole number from 1 to 64"},
        {"gradient one stop", wrap("", R"({"type": "gradient", "stops": [[0, "#000000"]]})"), "at least two stops"},
        {"text without text", wrap("", R"({"type": "text"})"), "a text layer needs \"text\""},
        {"text bound to number", wrap(R"("X": {"type": "number"})", R"({"type": "text", "text": "=X"})"), "\"X\" is not a published string input"},
        {"title placement without X", wrap("", R"({"type": "text", "text": "Hi", "placement": "title"})"), "needs the published inputs \"X\" and \"Y\""},
        {"sequence without photos", wrap("", R"({"type": "photoSequence"})"), "needs a published \"Images\" or \"Count\" input"},
        {"sequence zero duration", wrap(R"("Count": {"type": "integer"})", R"({"type": "photoSequence", "duration": 0})"), "duration per photo must be above 0"},
        {"nested sequences", wrap(R"("Images": {"type": "imageList"})", R"({"type": "photoSequence", "photo": {"type": "photoSequence"}})"), "photo sequences do not nest"},
        {"unknown output", R"({"format": "korvane-composition", "version": 1, "outputs": ["Index"], "layers": []})", "unknown output \"Index\""},
        {"variable redefined", R"({"format": "korvane-composition", "version": 1, "variables": [{"name": "Time", "value": 1}], "layers": []})", "\"Time\" is already defined"},
        {"variable used before definition", R"({"format": "korvane-composition", "version": 1, "variables": [{"name": "a", "value": "=b"}, {"name": "b", "value": 1}], "layers": []})", "unknown name \"b\""},
        {"zero perspective", wrap("", R"({"type": "color", "perspective": 0})"), "camera distance must be above 0"},
    };
    // Copied into a vector because the nested cases are built at run time and appended to the
    // fixed table.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Crafted nesting is refused, not a crash.
    all.push_back({"deep parentheses", wrap("", "{\"type\": \"color\", \"opacity\": \"=" + QByteArray(5000, '(') + "1"
                                                    + QByteArray(5000, ')') + "\"}"), "nested too deeply"});
    // A run of minus signs opens no parenthesis but must meet the same limit: a depth counted on
    // parentheses alone would let 5000 nested negations through.
    all.push_back({"deep negation", wrap("", "{\"type\": \"color\", \"opacity\": \"=" + QByteArray(5000, '-') + "1\"}"),
                   "nested too deeply"});
    for (const Case &c : all) {
        QString error;
        // The temporary folder is the base for the picture file cases, so nothing-here.png must
        // not exist in it. The absolute path and the one with ".." are refused for their form,
        // with the same message, whether or not such files exist.
        auto comp = Composition::fromJson(c.json, QDir::tempPath(), &error);
        // These are EXPECT checks, so one wrong message does not keep the rest of the table from
        // running.
        EXPECT_FALSE(comp) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.expected))) << c.what << ": got \"" << error.toStdString()
                                                              << "\", expected \"" << c.expected << "\"";
    }
}

// A parse error from a file must carry both the path, at the very start, and the place inside the
// JSON; a file that cannot be opened has a message of its own.
TEST(CompositionParse, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("broken.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first layer is valid and the second is not, so the error must say layers[1]: the index
    // counts from 0 and points at the failing layer, not simply at the first one.
    f.write(wrap("", R"({"type": "color"},
        {"type": "video"})"));
    // QFile buffers what is written, so the file has to be closed before loading or the loader
    // could read it incomplete.
    f.close();
    QString error;
    EXPECT_FALSE(Composition::loadFromFile(path, &error));
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("layers[1].type"))) << error.toStdString();

    // Uses the same error string again, so the earlier message has to be replaced by the new one.
    EXPECT_FALSE(Composition::loadFromFile(dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot open"))) << error.toStdString();
}

// A relative "file" is looked up from the base folder passed to fromJson, not from the working
// directory of the process.
TEST(CompositionParse, PictureFilesResolveBesideTheComposition)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder has to exist before the save below, as QImage::save does not create missing
    // folders.
    QDir(dir.path()).mkdir(QStringLiteral("art"));
    QImage img(4, 4, QImage::Format_RGBA8888);
    img.fill(Qt::red);
    // The picture must be on disk before parsing, because a name with no file behind it is refused
    // at that point.
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("art/frame.png"))));
    QString error;
    auto c = Composition::fromJson(wrap("", R"({"type": "image", "file": "art/frame.png"})"), dir.path(), &error);
    ASSERT_TRUE(c) << error.toStdString();
    // The layer keeps the resolved path, base folder included, rather than the "art/frame.png"
    // written in the JSON.
    EXPECT_EQ(c->layers()[0].file, dir.filePath(QStringLiteral("art/frame.png")));
}
