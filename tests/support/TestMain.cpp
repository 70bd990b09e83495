// Test entry: the folders the tests use, the program's font substitutions and accessibility
// factory, a Qt application on the main thread (offscreen), then every test.
#include "platform/ui/Accessibility.h"
#include "platform/ui/FontSubstitutions.h"

#include <QApplication>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

static void setDefaultEnvironment(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

int main(int argc, char **argv)
{
    setDefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
    setDefaultEnvironment("KORVANE_RESOURCE_DIR", KORVANE_TEST_RESOURCE_DIR);
    setDefaultEnvironment("KORVANE_HELPER_DIR", KORVANE_TEST_HELPER_DIR);
    setDefaultEnvironment("KORVANE_SOURCE_DIR", KORVANE_TEST_SOURCE_DIR);
    av_log_set_level(AV_LOG_ERROR); // errors only: encoders are chatty at their default level
    kv::ui::loadFontSubstitutions();
    QApplication app(argc, argv);
    kv::ui::installAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
