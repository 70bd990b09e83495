// The settings records: motion timing and framing, crop, transition, filter and mask.
#include "RecordsTestSupport.h"

#include "timeline/model/FilterItem.h"
#include "timeline/model/ImageCropItem.h"
#include "timeline/model/MaskItem.h"
#include "timeline/model/MotionItem.h"
#include "timeline/model/MotionStatusItem.h"
#include "timeline/model/TransitionItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace records_test;

// Checks the settings records one at a time by setting fields, calling the method under test and
// reading the getters back. MotionItem holds two sets of times: the edited ones (the UI getters)
// and the effective ones, and checkMotionInfo derives the second from the first. MotionStatusItem
// holds the start and end framing that goes with a motion. The crop, transition, filter and mask
// cases fix the defaults and the point at which a record starts to count as changed. Objects are
// reused within a test, so later expectations build on earlier calls.
TEST(MotionRecords, NewMotionItemAndStandardize)
{
    MotionItem m;
    EXPECT_EQ(m.enumMotionType(), 0);
    EXPECT_TRUE(m.strMotionName().isNull());
    EXPECT_EQ(m.dMaxDuration(), 20);
    EXPECT_EQ(m.dDuration(), 5);
    EXPECT_EQ(m.dFadeInDuration(), 1);
    EXPECT_EQ(m.dFadeOutDuration(), 1);
    EXPECT_EQ(m.dMotionEndAt(), 5);
    EXPECT_EQ(m.dUIDuration(), 5);
    EXPECT_EQ(m.dUIFadeInDuration(), 1);
    EXPECT_EQ(m.dUIFadeOutDuration(), 1);
    EXPECT_EQ(m.dUIMotionEndAt(), 5);

    // A length shorter than the default end of 5 s pulls both end values down to 1.5. The fades
    // stay at 1 s each, although together they are longer than the motion.
    m.setDDuration(1.5);
    m.standardize();
    EXPECT_EQ(m.dFadeInDuration(), 1);
    EXPECT_EQ(m.dFadeOutDuration(), 1);
    EXPECT_EQ(m.dMotionEndAt(), 1.5);
    EXPECT_EQ(m.dUIMotionEndAt(), 1.5);
}

TEST(MotionRecords, CheckMotionInfoClamps)
{
    struct Case {
        double ui[4]; // duration, end, in, out
        double expect[4];
    };
    // The end is capped by the duration, the fade-in by the end, and the fade-out gets what is
    // left. In the first row the end drops from 6 to 4, the fade-in keeps 3 and the fade-out
    // shrinks from 2 to 4 - 3 = 1. In the second the end of 2 cuts the fade-in to 2 and leaves 0
    // for the fade-out. Negative input becomes 0, except the duration, which has a floor of 0.1.
    const Case cases[] = {
        {{4, 6, 3, 2}, {4, 4, 3, 1}},
        {{5, 2, 5, 1}, {5, 2, 2, 0}},
        // Negative edited values never reach the renderers.
        {{-3, -1, -2, -4}, {0.1, 0, 0, 0}},
        {{6, 5, -1, 2}, {6, 5, 0, 2}},
    };
    for (const Case &c : cases) {
        MotionItem m;
        m.setDUIDuration(c.ui[0]);
        m.setDUIMotionEndAt(c.ui[1]);
        m.setDUIFadeInDuration(c.ui[2]);
        m.setDUIFadeOutDuration(c.ui[3]);
        m.checkMotionInfo();
        EXPECT_DOUBLE_EQ(m.dDuration(), c.expect[0]);
        EXPECT_DOUBLE_EQ(m.dMotionEndAt(), c.expect[1]);
        EXPECT_DOUBLE_EQ(m.dFadeInDuration(), c.expect[2]);
        EXPECT_DOUBLE_EQ(m.dFadeOutDuration(), c.expect[3]);
        EXPECT_EQ(m.dUIDuration(), c.ui[0]); // the edited values stay
    }
}

TEST(MotionRecords, TextPresetsAndCustom)
{
    MotionItem m;
    // The 9 s show that a preset also resets the times: duration and edited end return to 5, not
    // just the name changes.
    m.setDDuration(9);
    m.makeMotionUpToDown();
    EXPECT_EQ(m.strMotionName(), "UpToDown");
    EXPECT_EQ(m.dDuration(), 5);
    EXPECT_EQ(m.dUIMotionEndAt(), 5);
    m.makeMotionDownToUp();
    EXPECT_EQ(m.strMotionName(), "DownToUp");
    m.makeMotionCustom();
    EXPECT_EQ(m.strMotionName(), "Custom.qtz");

    auto s = MotionStatusItem::create();
    // Rotation is set before the preset so that the check below can tell that presets replace the
    // framing but leave the rotation alone.
    s->setEnumRotationDegree(3);
    s->makeMotionUpToDown();
    EXPECT_EQ(s->sMotionStatusStart(), (_MotionStatus_{0, 1.95, 1}));
    EXPECT_EQ(s->sMotionStatusEnd(), (_MotionStatus_{0, -1.95, 1}));
    EXPECT_EQ(s->enumRotationDegree(), 3);
    // The archive must carry each ratio with its sign; a swap of start and end would show up as
    // 1.95 against -1.95.
    auto back = roundTrip(s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sMotionStatusStart().dYRatio, 1.95);
    EXPECT_EQ(back->sMotionStatusEnd().dYRatio, -1.95);
    EXPECT_EQ(back->sMotionStatusStart().dZoomRatio, 1);
    EXPECT_EQ(back->sMotionStatusEnd().dXRatio, 0);
    s->makeMotionDownToUp();
    EXPECT_EQ(s->sMotionStatusStart().dYRatio, -1.95);
}

TEST(MotionRecords, StatusFromTemplateInfoAndZeroZoom)
{
    MotionStatusItem s;
    // The first map gives the start framing and the second the end.
    s.updateWithStartInfo({{"X", 0.2}, {"Y", -0.1}, {"Zoom", 0.5}}, {{"X", 0}, {"Y", 0}, {"Zoom", 1}});
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_{0.2, -0.1, 0.5}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_{0, 0, 1}));

    // A missing or zero zoom would make the renderer's scale 1/0: it reads as 1.
    s.updateWithStartInfo({{"X", 0.3}}, {{"Zoom", 0}});
    // A missing key is reset, not kept: Y was -0.1 from the call above and now reads 0.
    EXPECT_EQ(s.sMotionStatusStart(), (_MotionStatus_{0.3, 0, 1}));
    EXPECT_EQ(s.sMotionStatusEnd(), (_MotionStatus_{0, 0, 1}));
    // The setter applies the same zoom rule as the template path, and it covers negative values as
    // well as zero.
    s.setSMotionStatusEnd(_MotionStatus_{0.1, 0.1, -2});
    EXPECT_EQ(s.sMotionStatusEnd().dZoomRatio, 1);
}

TEST(CropRecord, IsCroppedTolerance)
{
    ImageCropItem c;
    EXPECT_FALSE(c.isCropped());
    EXPECT_EQ(c.enumRotationDegree(), 0);
    EXPECT_TRUE(c.bIsFreeCroped());

    struct Case {
        double cx, cy, w, h;
        bool cropped;
    };
    // Small deviations from the full frame are ignored. A width off by 0.0005 or a centre off by
    // 0.001 is no crop, while a width off by 0.002 is. The fourth row keeps the full size and is
    // cropped by its shifted centre alone.
    const Case cases[] = {
        {0.5, 0.5, 0.9995, 1, false}, {0.5, 0.5, 0.998, 1, true}, {0.501, 0.5, 1, 1, false},
        {0.5, 0.4, 1, 1, true},       {0.5, 0.5, 0.5, 0.5, true},
    };
    for (const Case &k : cases) {
        c.setDCenterXRatio(k.cx);
        c.setDCenterYRatio(k.cy);
        c.setDWidthRatio(k.w);
        c.setDHeightRatio(k.h);
        EXPECT_EQ(c.isCropped(), k.cropped) << k.cx << " " << k.cy << " " << k.w << " " << k.h;
    }
    // The last row left a half-size crop, so standardize has to restore the full frame before
    // rotation can be tested by itself.
    c.standardize();
    c.setEnumRotationDegree(2);
    EXPECT_FALSE(c.isCropped()); // turning alone is no crop
    // standardize keeps the rotation of 3 but turns free cropping back on.
    c.setEnumRotationDegree(3);
    c.setBIsFreeCroped(false);
    c.standardize();
    EXPECT_EQ(c.enumRotationDegree(), 3);
    EXPECT_TRUE(c.bIsFreeCroped());
    // The sign of the tolerance does not matter: -0.1 accepts a difference of 0.05 and rejects one
    // of 0.2.
    EXPECT_TRUE(ImageCropItem::compareFloat(1.0, 1.05, -0.1));
    EXPECT_FALSE(ImageCropItem::compareFloat(1.0, 1.2, -0.1));
}

TEST(TransitionFilterMask, Defaults)
{
    TransitionItem t;
    EXPECT_TRUE(t.strTransitionName().isNull());
    EXPECT_EQ(t.dDuration(), 3);
    EXPECT_TRUE(t.bBeUsed());
    t.setDDuration(-2);
    EXPECT_EQ(t.dDuration(), 0); // never a negative length

    FilterItem f;
    EXPECT_TRUE(f.snapshot().isNeutral());
    // Neutral has no tolerance here, unlike the crop: a brightness of 0.0001 already counts as a
    // change.
    f.setDBrightness(0.0001);
    EXPECT_FALSE(f.snapshot().isNeutral());

    MaskItem m;
    EXPECT_FALSE(m.isMasked());
    // The mask test is just as strict, so a height a ten-millionth below 1 masks. NaN must count
    // as masked too, which a check written as "less than 1" would miss because comparisons with
    // NaN are false.
    m.setDHeight(0.9999999);
    EXPECT_TRUE(m.isMasked());
    m.setDHeight(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(m.isMasked());
    // Height is absent from the map and becomes 0, which also replaces the NaN set above.
    m.keepTheSameFrom({{"X", 0.1}, {"Y", 0.2}, {"Width", 0.5}});
    EXPECT_EQ(m.dHeight(), 0);
    EXPECT_TRUE(m.isMasked());
    const QVariantMap info = m.makeInfoDictionary();
    EXPECT_EQ(info.value("X").toDouble(), 0.1);
    EXPECT_EQ(info.value("Width").toDouble(), 0.5);
}
