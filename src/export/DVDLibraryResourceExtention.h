// The application's operations on the DVD menu template library.
#pragma once

#include <cstdint>
#include <memory>

class DVDLibraryResource;
class DVDMenu;

class DVDLibraryResourceExtention {
public:
    DVDLibraryResourceExtention() = delete;

    // Category and name of the template the application starts with.
    static constexpr const char *kDefaultCategory = "Cartoon";
    static constexpr const char *kDefaultName = "10";

    static void setupResourceForCustom(DVDLibraryResource &) {}
    // The last prototype page of that aspect of the template "Cartoon" "10"; null when the
    // library has none.
    static std::shared_ptr<DVDMenu> defaultMenuForAspectType(const DVDLibraryResource &library, int64_t aspectType);
};
