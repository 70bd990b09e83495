// The filter library loaded on first use: the real one gives every function; a library that is
// missing, or lacks a function, gives no table and a reason naming what was missing.
#include "media/LMFFFilterLibrary.h"

extern "C" {
#include <libavutil/version.h>
}

#include <gtest/gtest.h>

#define TEST_TEXT_(x) #x
#define TEST_TEXT(x) TEST_TEXT_(x)

TEST(FilterLibraryTest, LoadsEveryFunctionOnce)
{
    EXPECT_STREQ(LMFFFilterLibrary::soname(), "libavfilter.so." TEST_TEXT(LIBAVFILTER_VERSION_MAJOR));
    const LMFFFilterFunctions *table = LMFFFilterLibrary::functions();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LMFFFilterLibrary::functions(), table);
    const void *functions[] = {
        reinterpret_cast<const void *>(table->avfilter_graph_alloc),
        reinterpret_cast<const void *>(table->avfilter_graph_free),
        reinterpret_cast<const void *>(table->avfilter_graph_config),
        reinterpret_cast<const void *>(table->avfilter_graph_create_filter),
        reinterpret_cast<const void *>(table->avfilter_get_by_name),
        reinterpret_cast<const void *>(table->avfilter_link),
        reinterpret_cast<const void *>(table->av_buffersrc_add_frame_flags),
        reinterpret_cast<const void *>(table->av_buffersink_get_frame),
    };
    for (const void *function : functions)
        EXPECT_NE(function, nullptr);
    EXPECT_NE(table->avfilter_get_by_name("transpose"), nullptr);
}

TEST(FilterLibraryTest, MissingLibraryOrFunctionGivesNoTableAndAReason)
{
    struct Case {
        const char *soname;
        const char *named; // what the reason must name
    };
    const Case cases[] = {
        {"libavfilter-korvane-missing.so.99", "libavfilter-korvane-missing.so.99"},
        // A library that is there but is not libavfilter: its first function is missing.
        {"libavutil.so." TEST_TEXT(LIBAVUTIL_VERSION_MAJOR), "avfilter_graph_alloc"},
        {"", "no library"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.soname);
        QString reason;
        EXPECT_EQ(LMFFFilterLibrary::load(c.soname, &reason), nullptr);
        EXPECT_TRUE(reason.contains(QLatin1String(c.named))) << qPrintable(reason);
        EXPECT_EQ(LMFFFilterLibrary::load(c.soname, nullptr), nullptr);
    }
}
