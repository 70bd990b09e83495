/*
 * Checks the payload that carries a template's type and name through a drag, without running a
 * real drag. Template information is turned into a payload, then into mime data or encoded bytes,
 * and read back on the receiving side, where a lookup function turns the type and name into the
 * library's own information. Malformed input is fed in at both ends: decoding must answer with an
 * empty optional and an error text, building a payload with an empty result. The last test needs a
 * template library holding at least one transition.
 */
#include "timeline/model/TemplateDragPayload.h"
#include "timeline/render/RenderController.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>

namespace {

// The name is passed through unchanged, so a test can also hand in one that must be refused, such
// as "sub/a.qtz".
TemplateDicInfo transitionInfo(const QString &name)
{
    // The type goes in as its string form; the round trip below expects it back as the enum value.
    return {{TemplateKeys::QuartzType, QStringLiteral("QuartzType_Transition")},
            {TemplateKeys::QuartzName, name},
            {TemplateKeys::BestDuration, 2.0}};
}

} // namespace

TEST(TemplateDragPayloadTest, RoundTripsThroughMimeDataAndKnowsItsSender)
{
    const auto payload = TemplateDragPayload::fromTemplateInfo(transitionInfo(QStringLiteral("01 Dissolve.qtz")));
    ASSERT_TRUE(payload);
    // The raw pointer from toMimeData is owned here, since no drag object takes it over.
    std::unique_ptr<QMimeData> mime(payload->toMimeData());
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("KVSB_Quartz_Preview_Drag")));

    QString error;
    const auto back = TemplateDragPayload::fromMimeData(mime.get(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->enumQuartzType, QuartzType_Transition);
    EXPECT_EQ(back->strQuartzName, QStringLiteral("01 Dissolve.qtz"));
    EXPECT_TRUE(back->isFromThisProcess());

    // The copy differs in the sender id alone, so the changed answer can come from nothing else.
    TemplateDragPayload other = *back;
    other.strSenderId = QStringLiteral("another-instance");
    EXPECT_FALSE(other.isFromThisProcess());
}

TEST(TemplateDragPayloadTest, RefusesMalformedDataAndIgnoresUnknownKeys)
{
    const struct
    {
        const char *label;
        // In the too-large case the padding alone is kMaxBytes long, so the JSON around it takes
        // the data over that limit. An extra key is otherwise accepted, as the second case shows,
        // which leaves the size as the reason for refusal.
        QByteArray data;
        bool accepted;
    } cases[] = {
        {"valid", R"({"QuartzType":"QuartzType_Motion","QuartzName":"a.qtz","SenderInstance":"x"})", true},
        {"unknown key ignored",
         R"({"QuartzType":"QuartzType_Text","QuartzName":"a.qtz","SenderInstance":"x","Extra":[1,2]})", true},
        {"empty", QByteArray(), false},
        {"not json", "\x01\x02garbage", false},
        {"array", R"(["QuartzType_Motion"])", false},
        {"name is a number", R"({"QuartzType":"QuartzType_Motion","QuartzName":7,"SenderInstance":"x"})", false},
        {"type is a number", R"({"QuartzType":1,"QuartzName":"a.qtz","SenderInstance":"x"})", false},
        {"no sender", R"({"QuartzType":"QuartzType_Motion","QuartzName":"a.qtz"})", false},
        {"unknown type", R"({"QuartzType":"QuartzType_Indexs","QuartzName":"a.qtz","SenderInstance":"x"})", false},
        {"empty name", R"({"QuartzType":"QuartzType_Motion","QuartzName":"","SenderInstance":"x"})", false},
        {"path in name", R"({"QuartzType":"QuartzType_Motion","QuartzName":"../../etc/passwd","SenderInstance":"x"})", false},
        {"dot dot", R"({"QuartzType":"QuartzType_Motion","QuartzName":"..","SenderInstance":"x"})", false},
        {"control char", "{\"QuartzType\":\"QuartzType_Motion\",\"QuartzName\":\"a\\u0007.qtz\",\"SenderInstance\":\"x\"}", false},
        {"too large",
         R"({"QuartzType":"QuartzType_Motion","QuartzName":"a.qtz","SenderInstance":"x","Pad":")"
             + QByteArray(TemplateDragPayload::kMaxBytes, 'p') + R"("})",
         false},
    };
    for (const auto &c : cases) {
        QString error;
        const auto payload = TemplateDragPayload::decode(c.data, &error);
        EXPECT_EQ(payload.has_value(), c.accepted) << c.label;
        // The error text must agree with the result: empty on success, filled on refusal.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.label << ": " << error.toStdString();
    }
    EXPECT_FALSE(TemplateDragPayload::fromMimeData(nullptr));
    QMimeData plain;
    // Plain text is no payload, even when it spells a template's name.
    plain.setText(QStringLiteral("01 Dissolve.qtz"));
    EXPECT_FALSE(TemplateDragPayload::fromMimeData(&plain));
}

TEST(TemplateDragPayloadTest, SenderRefusesInformationWithoutTypeOrName)
{
    EXPECT_FALSE(TemplateDragPayload::fromTemplateInfo({}));
    // A name without a type is not enough, because the receiver looks templates up by both.
    EXPECT_FALSE(TemplateDragPayload::fromTemplateInfo({{TemplateKeys::QuartzName, QStringLiteral("a.qtz")}}));
    EXPECT_FALSE(TemplateDragPayload::fromTemplateInfo(transitionInfo(QStringLiteral("sub/a.qtz"))));
}

TEST(TemplateDragPayloadTest, ReceiverLooksTheNameUpInTheLibrary)
{
    const auto library = RenderController::create();
    const auto lookup = [&](int type, const QString &name) {
        return library->informationOfQuartzTypeQuartzName(type, name);
    };
    // Taking whatever transition comes first keeps the test independent of particular template
    // names.
    const TemplateDicInfo first = library->informationOfQuartzTypeAtIndex(QuartzType_Transition, 0);
    ASSERT_FALSE(first.isEmpty());

    const auto payload = TemplateDragPayload::fromTemplateInfo(first);
    ASSERT_TRUE(payload);
    const auto decoded = TemplateDragPayload::decode(payload->encode());
    ASSERT_TRUE(decoded);
    const auto resolved = decoded->resolve(lookup);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, first); // the library's own information, exactly as loaded

    // The name is well formed but unknown, so the refusal has to come from the lookup and not from
    // decoding.
    TemplateDragPayload missing = *decoded;
    missing.strQuartzName = QStringLiteral("No Such Template.qtz");
    EXPECT_FALSE(missing.resolve(lookup));
    TemplateDragPayload wrongType = *decoded;
    wrongType.enumQuartzType = QuartzType_Text; // a transition's name under another type
    EXPECT_FALSE(wrongType.resolve(lookup));
    // With an empty lookup there is nothing to ask, and the result must be empty too.
    EXPECT_FALSE(decoded->resolve({}));
}
