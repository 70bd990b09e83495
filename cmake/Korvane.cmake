# Shared build settings: dependencies, warnings and helpers for the targets.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Concurrent)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
# libavfilter and libavdevice (and the dozens of libraries they pull in) are opened on first use
# (src/media/LMFFDynamicLibrary.h): the engine takes their headers, never their link, so a
# process that neither filters nor records a camera does not load them.
pkg_check_modules(FFMPEG_RUNTIME REQUIRED IMPORTED_TARGET libavfilter libavdevice)

# korvane_ffmpeg_runtime_headers(<target>): the headers of the libraries opened on first use.
function(korvane_ffmpeg_runtime_headers target)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:PkgConfig::FFMPEG_RUNTIME,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE
    $<TARGET_PROPERTY:PkgConfig::FFMPEG_RUNTIME,INTERFACE_COMPILE_OPTIONS>)
endfunction()
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(BURN REQUIRED IMPORTED_TARGET libburn-1)
pkg_check_modules(DVDREAD REQUIRED IMPORTED_TARGET dvdread)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(UDEV IMPORTED_TARGET libudev)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-xfixes)
# Photo formats beyond Qt's plugins: HEIF/AVIF pictures, the EXIF blocks of WebP and HEIF, and
# libtiff's messages (behind Qt's TIFF reader) routed to the log.
pkg_check_modules(PHOTOFORMATS REQUIRED IMPORTED_TARGET libheif libwebpdemux libexif libtiff-4)

set(KORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(KORVANE_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# korvane_sources(<var> <dir>...): every .cpp below the given folders.
function(korvane_sources var)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# korvane_target_defaults(<target>): warnings, include root and Qt settings.
function(korvane_target_defaults target)
  target_compile_options(${target} PRIVATE ${KORVANE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# korvane_pch(<target>): the common headers, precompiled once per target. Off in working copies
# that share one ccache (a precompiled header differs per build folder, so nothing would hit).
option(KORVANE_PCH "Precompile the common headers of each library" ON)
function(korvane_pch target)
  if(NOT KORVANE_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <QString> <QVariant> <QVariantMap> <QList> <memory> <vector> <string> <functional> <mutex> <atomic>)
endfunction()

# korvane_layer(<name> DIRS <dir>... [PUBLIC <lib>...] [PRIVATE <lib>...]): one layer of src/ as
# its own shared library, linked only to the layers below it. A layer with no sources yet is an
# interface library, so the layers above it link the same way before and after it grows.
function(korvane_layer name)
  cmake_parse_arguments(LAYER "" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  korvane_sources(sources ${LAYER_DIRS})
  if(sources)
    add_library(${name} SHARED ${sources})
    korvane_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${LAYER_PUBLIC} PRIVATE ${LAYER_PRIVATE})
    korvane_pch(${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${LAYER_PUBLIC})
  endif()
endfunction()
