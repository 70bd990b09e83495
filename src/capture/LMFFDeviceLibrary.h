// libavdevice, loaded on first use (see media/LMFFDynamicLibrary for why and how): the camera
// recorder is its only user, so the program and the export tools never load it, and the camera
// helper loads it when its recorder is made. Without it no camera is listed or opened.
#pragma once

#include <QString>

#include <memory>

extern "C" {
#include <libavdevice/avdevice.h>
}

// The libavdevice functions the camera recorder calls, named and typed as declared.
struct LMFFDeviceFunctions {
    decltype(&::avdevice_register_all) avdevice_register_all = nullptr;
    decltype(&::avdevice_list_input_sources) avdevice_list_input_sources = nullptr;
    decltype(&::avdevice_free_list_devices) avdevice_free_list_devices = nullptr;
};

class LMFFDeviceLibrary {
public:
    // The soname of the libavdevice the headers describe ("libavdevice.so.59").
    static const char *soname();
    // The table, loaded on the first call (which also registers the devices); null with
    // `reason` set (when given) if libavdevice or one of its functions is missing.
    static const LMFFDeviceFunctions *functions(QString *reason = nullptr);
    // Loads the table from the library `soname`, each call anew; what functions() uses.
    static std::unique_ptr<const LMFFDeviceFunctions> load(const char *soname, QString *reason);
};
