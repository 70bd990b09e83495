/*
 * Points the resource and helper folders at existing system folders through the environment, then
 * checks that a file found there gives its full path and a missing one an empty string.
 */
#include "platform/foundation/AppPaths.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

TEST(AppPaths, EnvironmentOverridesResourceAndHelperFolders)
{
    // The test main's folders come back for the tests that follow.
    const QByteArray resources = qgetenv("KORVANE_RESOURCE_DIR"), helpers = qgetenv("KORVANE_HELPER_DIR");
    // Captures by reference, so both saved values must be declared before it.
    const auto restore = qScopeGuard([&] {
        qputenv("KORVANE_RESOURCE_DIR", resources);
        qputenv("KORVANE_HELPER_DIR", helpers);
    });
    qputenv("KORVANE_RESOURCE_DIR", "/tmp");
    EXPECT_EQ(kv::resourceDir(), QStringLiteral("/tmp"));
    EXPECT_TRUE(kv::resourcePath(QStringLiteral("no-such-resource")).isEmpty());
    qputenv("KORVANE_HELPER_DIR", "/bin");
    EXPECT_EQ(kv::helperPath(QStringLiteral("sh")), QStringLiteral("/bin/sh"));
    EXPECT_TRUE(kv::helperPath(QStringLiteral("no-such-helper")).isEmpty());
}
