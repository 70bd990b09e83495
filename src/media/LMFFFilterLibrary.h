// libavfilter, loaded on first use (see LMFFDynamicLibrary for why and how). The picture
// pipeline's converter graphs are its only user; they ask for the table each time they build a
// graph and fail with a clear message when it cannot be had.
#pragma once

#include <QString>

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

// The libavfilter functions the pipeline calls, named and typed as declared.
struct LMFFFilterFunctions {
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc = nullptr;
    decltype(&::avfilter_graph_free) avfilter_graph_free = nullptr;
    decltype(&::avfilter_graph_config) avfilter_graph_config = nullptr;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter = nullptr;
    decltype(&::avfilter_get_by_name) avfilter_get_by_name = nullptr;
    decltype(&::avfilter_link) avfilter_link = nullptr;
    decltype(&::av_buffersrc_add_frame_flags) av_buffersrc_add_frame_flags = nullptr;
    decltype(&::av_buffersink_get_frame) av_buffersink_get_frame = nullptr;
};

class LMFFFilterLibrary {
public:
    // The soname of the libavfilter the headers describe ("libavfilter.so.8").
    static const char *soname();
    // The table, loaded on the first call; null with `reason` set (when given) if libavfilter
    // or one of its functions is missing.
    static const LMFFFilterFunctions *functions(QString *reason = nullptr);
    // Loads the table from the library `soname`, each call anew; what functions() uses.
    static std::unique_ptr<const LMFFFilterFunctions> load(const char *soname, QString *reason);
};
