// Colour and gradient layers drawn the same way as in the frame before are copied from that
// frame: the copy must match a fresh draw, and any change of the layer must draw it anew.
#include "platform/composition/CompositionRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kv;

namespace {

std::shared_ptr<CompositionRenderer> make(const QByteArray &layers)
{
    const QByteArray json = R"({"format": "korvane-composition", "version": 1, "background": "#102030",
        "inputs": {"Tone": {"type": "number", "default": 0}, "Tint": {"type": "color", "default": "#FF8000"}},
        "layers": [)" + layers + "]}";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c ? std::make_shared<CompositionRenderer>(c) : nullptr;
}

// A frame rendered by a renderer that has seen nothing before.
QImage fresh(const QByteArray &layers, double tone, const QColor &tint, const QSize &size, double time)
{
    auto r = make(layers);
    r->setNumber(QStringLiteral("Tone"), tone);
    r->setColor(QStringLiteral("Tint"), tint);
    return r->renderImage(size, time);
}

const char *kLayers = R"(
    {"type": "gradient", "gradient": "radial", "center": [0.5, 0.55], "radius": [0.9, 0.9],
     "stops": [[0, "#5B4636"], [1, [0.2, 0.1, "=Tone", 1]]]},
    {"type": "gradient", "start": [0, 0], "end": [1, 1], "opacity": 0.5, "frame": [0.1, 0.1, 0.6, 0.5],
     "stops": [[0, "=Tint"], [1, "#00000000"]], "rotate": 12},
    {"type": "color", "color": "#E8E2D4", "frame": ["=0.2 + 0.1 * Time", 0.6, 0.2, 0.2],
     "masks": [{"shape": "roundedRect", "radius": 0.03}]},
    {"type": "color", "color": "#FFFFFF80", "frame": [0.55, 0.05, 0.3, 0.3],
     "masks": [{"shape": "linearWipe", "angle": 30, "progress": "=Tone", "feather": 0.02}]})";

} // namespace

TEST(CompositionLayerCache, RepeatedFramesMatchFreshDrawsAndChangesDrawAnew)
{
    const QSize size(96, 54);
    auto r = make(kLayers);
    ASSERT_TRUE(r);
    struct Step {
        double tone;
        QColor tint;
        double time;
    };
    // Same frame three times (the second draws into the cache, the third copies it), then each
    // kind of change: an input, a colour input, time moving one layer only, back again.
    const Step steps[] = {{0.2, QColor(255, 128, 0), 0}, {0.2, QColor(255, 128, 0), 0}, {0.2, QColor(255, 128, 0), 0},
                          {0.7, QColor(255, 128, 0), 0}, {0.7, QColor(255, 128, 0), 0}, {0.7, QColor(0, 64, 255), 0},
                          {0.7, QColor(0, 64, 255), 0.5}, {0.7, QColor(0, 64, 255), 0.5}, {0.2, QColor(255, 128, 0), 0}};
    int k = 0;
    for (const Step &s : steps) {
        r->setNumber(QStringLiteral("Tone"), s.tone);
        r->setColor(QStringLiteral("Tint"), s.tint);
        const QImage got = r->renderImage(size, s.time);
        const QImage want = fresh(kLayers, s.tone, s.tint, size, s.time);
        ASSERT_EQ(got.size(), size);
        EXPECT_TRUE(got == want) << "step " << k;
        ++k;
    }
    // Another size uses its own copies.
    const QSize other(64, 48);
    EXPECT_TRUE(r->renderImage(other, 0) == fresh(kLayers, 0.2, QColor(255, 128, 0), other, 0));
    EXPECT_TRUE(r->renderImage(other, 0) == fresh(kLayers, 0.2, QColor(255, 128, 0), other, 0));
    r->dropCaches();
    EXPECT_TRUE(r->renderImage(size, 0) == fresh(kLayers, 0.2, QColor(255, 128, 0), size, 0));
}

TEST(CompositionLayerCache, GroupsAndSequencesKeepTheirOwnCopies)
{
    // The same layer drawn in two places of one frame (a photo sequence's slots) and inside a
    // moving group: every placement keeps its own pixels.
    const QByteArray layers = R"(
        {"type": "group", "translate": ["=0.25 * Time", 0], "frame": [0, 0, 0.5, 1], "layers": [
            {"type": "gradient", "stops": [[0, "#FF0000"], [1, "#0000FF"]], "frame": [0, 0, 0.5, 1]}]},
        {"type": "photoSequence", "duration": 1, "lead": 0, "trail": 5, "count": 3, "slots": 3,
         "photo": {"type": "gradient", "frame": ["=0.5 + 0.15 * Slot", 0.2, 0.12, 0.6],
                   "stops": [[0, "#00FF00"], [1, "#FFFFFF40"]]}})";
    auto r = make(layers);
    ASSERT_TRUE(r);
    const QSize size(80, 40);
    for (double t : {0.0, 0.0, 0.0, 1.5, 1.5, 2.5, 2.5, 0.0}) {
        const QImage got = r->renderImage(size, t);
        EXPECT_TRUE(got == fresh(layers, 0, QColor(255, 128, 0), size, t)) << "time " << t;
    }
}
