// The families the windows and templates name resolve to the fonts the program installs,
// whatever else the machine has (ImageMagick's fonts make "Times" Nimbus Roman and
// "Helvetica" Nimbus Sans when the program's substitutions are not loaded). The test main
// loads the substitutions before the application, as the program's main does.
#include "platform/ui/FontSubstitutions.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FontSubstitutionsTest, NamedFamiliesResolveToTheProgramsFonts)
{
    ASSERT_FALSE(kv::ui::fontSubstitutionFile().isEmpty()) << "resources/fonts/korvane-fonts.conf";
    const struct {
        const char *asked;
        const char *resolved;
    } cases[] = {
        {"Lucida Grande", "Noto Sans"},  {"Times", "Noto Serif"},       {"Times New Roman", "Noto Serif"},
        {"Helvetica", "Noto Sans"},      {"Arial", "Noto Sans"},        {"Courier", "DejaVu Sans Mono"},
        {"sans-serif", "Noto Sans"},     {"serif", "Noto Serif"},       {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto &c : cases) {
        QFont font(QString::fromLatin1(c.asked));
        font.setPixelSize(20);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.resolved)) << c.asked;
        font.setBold(true);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.resolved)) << c.asked << " bold";
    }
}

TEST(FontSubstitutionsTest, AMissingOrBrokenFileLeavesTheConfigurationAlone)
{
    EXPECT_FALSE(kv::ui::loadFontSubstitutions(QString()));
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.conf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write("<fontconfig><match"), 0);
    file.close();
    EXPECT_FALSE(kv::ui::loadFontSubstitutions(broken));
    QFont font(QStringLiteral("Times"));
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Serif")) << "the loaded rules still hold";
}
