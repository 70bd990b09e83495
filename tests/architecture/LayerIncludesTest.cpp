// The layers of src/ run one way: a file may include headers of its own layer and of the layers
// below it, never of a layer above or beside it. The build links each layer only downward; this
// check catches the include that would make a layer reach upward before the linker does.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Layer {
    const char *folder; // path prefix below src/
    int rank;           // lower ranks are used by higher ones
};

// Most specific prefix first: the timeline's folders are ordered among themselves too.
constexpr Layer kLayers[] = {
    {"platform/", 0},       {"media/", 1},          {"dvdmake/", 1},
    {"conversion/", 2},     {"timeline/model/", 3}, {"timeline/render/", 4},
    {"timeline/play/", 5},  {"export/", 6},         {"capture/", 6},
    {"editor/", 7},         {"inspector/", 7},      {"shell/", 8},
    {"app/", 9},
};

const Layer *layerOf(const QString &path)
{
    for (const Layer &layer : kLayers)
        if (path.startsWith(QLatin1String(layer.folder)))
            return &layer;
    return nullptr;
}

// Why `includer` (a path below src/) may not include `included`, or nothing when it may.
std::optional<QString> includeViolation(const QString &includer, const QString &included)
{
    const Layer *from = layerOf(includer);
    const Layer *to = layerOf(included);
    if (!from || !to || from == to)
        return std::nullopt;
    if (to->rank < from->rank)
        return std::nullopt;
    const char *how = to->rank > from->rank ? "a layer above" : "a layer beside";
    return QStringLiteral("%1 includes %2, %3 its own").arg(includer, included, QLatin1String(how));
}

// Every violation in one source file's text.
QStringList violationsInText(const QString &includer, const QString &text)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = include.globalMatch(text); it.hasNext();) {
        if (auto why = includeViolation(includer, it.next().captured(1)))
            found << *why;
    }
    return found;
}

TEST(LayerIncludes, RulesAsATable)
{
    struct Case {
        const char *includer;
        const char *included;
        bool allowed;
    } cases[] = {
        {"media/LMFFMovie.cpp", "platform/foundation/FileOps.h", true},
        {"media/LMFFMovie.cpp", "media/LMFFCommon.h", true},
        {"conversion/VCMovie.cpp", "media/LMFFMovie.h", true},
        {"timeline/render/MotionRenderer.cpp", "timeline/model/MotionItem.h", true},
        {"export/TimelineConverter.cpp", "timeline/play/PlayControl.h", true},
        {"shell/MainWndController.cpp", "editor/PhotoTrack.h", true},
        {"platform/picture/Picture.cpp", "media/LMFFCommon.h", false},   // upward
        {"media/LMFFMovie.cpp", "dvdmake/DVDLibrary.h", false},          // beside
        {"timeline/model/PhotoLineItem.cpp", "timeline/render/X.h", false},
        {"timeline/render/MotionRenderer.cpp", "timeline/play/PlayControl.h", false},
        {"conversion/VCMovie.cpp", "export/TimelineConverter.h", false},
        {"capture/AudioRecorder.cpp", "export/TimelineConverter.h", false},
        {"editor/PhotoTrack.cpp", "shell/MainWndController.h", false},
        {"media/LMFFMovie.cpp", "gtest/gtest.h", true}, // not ours
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.includer) + " -> " + c.included);
        EXPECT_EQ(!includeViolation(QString::fromLatin1(c.includer), QString::fromLatin1(c.included)),
                  c.allowed);
    }
}

TEST(LayerIncludes, FindsAWrongIncludeInText)
{
    const QString text = QStringLiteral("#include <vector>\n"
                                        "#include \"media/LMFFMovie.h\"\n"
                                        "  #  include \"export/TimelineConverter.h\"\n");
    const QStringList found = violationsInText(QStringLiteral("conversion/VCMovie.cpp"), text);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().contains(QLatin1String("export/TimelineConverter.h")));
}

TEST(LayerIncludes, SourceTreeRunsOneWay)
{
    const QString root = qEnvironmentVariable("KORVANE_SOURCE_DIR") + QStringLiteral("/src/");
    QStringList violations;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        violations << violationsInText(path.mid(root.size()), QString::fromUtf8(file.readAll()));
        ++files;
    }
    EXPECT_GT(files, 100) << "the source tree was not found under " << root.toStdString();
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

} // namespace
