/*
 * Loads libavdevice at run time into a table of function pointers, once through functions() or
 * afresh through load(), and registers its devices as soon as the table is complete.
 */
#include "capture/LMFFDeviceLibrary.h"

#include "media/LMFFDynamicLibrary.h"

extern "C" {
#include <libavdevice/version.h>
}

const char *LMFFDeviceLibrary::soname()
{
    return LMFF_SONAME("libavdevice", LIBAVDEVICE_VERSION_MAJOR);
}

const LMFFDeviceFunctions *LMFFDeviceLibrary::functions(QString *reason)
{
    return LMFFDynamicLibrary::loadOnce<LMFFDeviceFunctions>(&load, soname(), reason);
}

std::unique_ptr<const LMFFDeviceFunctions> LMFFDeviceLibrary::load(const char *soname, QString *reason)
{
    LMFFDynamicLibrary library(soname);
    auto table = std::make_unique<LMFFDeviceFunctions>();
    LMFF_RESOLVE(library, table, avdevice_register_all);
    LMFF_RESOLVE(library, table, avdevice_list_input_sources);
    LMFF_RESOLVE(library, table, avdevice_free_list_devices);
    // The result is null when the library or one of the symbols could not be found, so the
    // registration below needs its check.
    table = library.take(std::move(table), reason);
    // The devices (video4linux2, lavfi) join libavformat's input formats.
    if (table)
        table->avdevice_register_all();
    return table;
}
