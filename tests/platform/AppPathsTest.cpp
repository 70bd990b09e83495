#include "platform/foundation/AppPaths.h"

#include <gtest/gtest.h>

TEST(AppPaths, EnvironmentOverridesResourceAndHelperFolders)
{
    qputenv("KORVANE_RESOURCE_DIR", "/tmp");
    EXPECT_EQ(kv::resourceDir(), QStringLiteral("/tmp"));
    EXPECT_TRUE(kv::resourcePath(QStringLiteral("no-such-resource")).isEmpty());
    qputenv("KORVANE_HELPER_DIR", "/bin");
    EXPECT_EQ(kv::helperPath(QStringLiteral("sh")), QStringLiteral("/bin/sh"));
    EXPECT_TRUE(kv::helperPath(QStringLiteral("no-such-helper")).isEmpty());
}
