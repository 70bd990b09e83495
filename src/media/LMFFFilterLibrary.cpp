/*
 * Binds libavfilter at run time. load() opens the library by soname and fills a fresh table symbol
 * by symbol, while functions() passes load() to the shared loadOnce helper. The soname carries the
 * major version of the headers compiled in, which also give the table its function types.
 */
#include "media/LMFFFilterLibrary.h"

#include "media/LMFFDynamicLibrary.h"

extern "C" {
#include <libavfilter/version.h>
}

const char *LMFFFilterLibrary::soname()
{
    return LMFF_SONAME("libavfilter", LIBAVFILTER_VERSION_MAJOR);
}

const LMFFFilterFunctions *LMFFFilterLibrary::functions(QString *reason)
{
    return LMFFDynamicLibrary::loadOnce<LMFFFilterFunctions>(&load, soname(), reason);
}

std::unique_ptr<const LMFFFilterFunctions> LMFFFilterLibrary::load(const char *soname, QString *reason)
{
    LMFFDynamicLibrary library(soname);
    auto table = std::make_unique<LMFFFilterFunctions>();
    // A function added to LMFFFilterFunctions needs its own line here, or its pointer stays null.
    LMFF_RESOLVE(library, table, avfilter_graph_alloc);
    LMFF_RESOLVE(library, table, avfilter_graph_free);
    LMFF_RESOLVE(library, table, avfilter_graph_config);
    LMFF_RESOLVE(library, table, avfilter_graph_create_filter);
    LMFF_RESOLVE(library, table, avfilter_get_by_name);
    LMFF_RESOLVE(library, table, avfilter_link);
    LMFF_RESOLVE(library, table, av_buffersrc_add_frame_flags);
    LMFF_RESOLVE(library, table, av_buffersink_get_frame);
    return library.take(std::move(table), reason);
}
