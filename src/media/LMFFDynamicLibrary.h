// Opens one of FFmpeg's heavier libraries at run time instead of at start. libavfilter alone
// pulls in some seventy further libraries, and every process that links the media engine (the
// program, its helper processes, the test drivers) would pay for loading them even when it
// never filters a frame. A loader fills a table of function pointers, typed from the real
// declarations (decltype), so the library's own headers keep every call's signature checked.
//
// The library is opened by its exact soname (the major version the headers were built
// against), with RTLD_NOW | RTLD_LOCAL: every function is resolved at once and nothing of the
// library leaks into the global symbol namespace. A table is loaded once per process, on first
// use, from any thread; a library that loaded stays loaded, so its functions stay valid.
// Failing (library or function missing) gives null and a reason naming the library and what
// was missing; the callers then fail as they would without the feature, never crash.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

class LMFFDynamicLibrary {
public:
    // Opens `soname`; when that fails, reason() says why.
    explicit LMFFDynamicLibrary(const char *soname);
    // Closes the library unless take() handed out its table.
    ~LMFFDynamicLibrary();
    LMFFDynamicLibrary(const LMFFDynamicLibrary &) = delete;
    LMFFDynamicLibrary &operator=(const LMFFDynamicLibrary &) = delete;

    // Looks `name` up and stores it in `slot` (null when missing). The first failure, the
    // library's or a function's, is the one reason() reports.
    template <class Function>
    void resolve(Function *&slot, const char *name)
    {
        slot = reinterpret_cast<Function *>(symbol(name));
    }
    // True while the library is open and every function asked for was found.
    bool ok() const { return handle_ && reason_.isEmpty(); }
    QString reason() const { return reason_; }
    // The filled table when every function was found (the library then stays loaded for the
    // rest of the process), else null with `reason` set when given.
    template <class Table>
    std::unique_ptr<Table> take(std::unique_ptr<Table> table, QString *reason)
    {
        if (!ok()) {
            if (reason)
                *reason = reason_;
            return nullptr;
        }
        kept_ = true;
        return table;
    }

    // The table `load(soname, reason)` gives, loaded on the first call for this table type and
    // kept for the process; null with `reason` set (when given) if it could not be had. The
    // failure is logged once.
    template <class Table>
    static const Table *loadOnce(std::unique_ptr<const Table> (*load)(const char *, QString *), const char *soname,
                                 QString *reason)
    {
        static const std::pair<std::unique_ptr<const Table>, QString> loaded = [&] {
            QString why;
            std::unique_ptr<const Table> table = load(soname, &why);
            if (!table)
                logUnavailable(why);
            return std::make_pair(std::move(table), why);
        }();
        if (!loaded.first && reason)
            *reason = loaded.second;
        return loaded.first.get();
    }

private:
    void *symbol(const char *name);
    static void logUnavailable(const QString &reason);

    void *handle_ = nullptr;
    QByteArray soname_;
    QString reason_;
    bool kept_ = false;
};

// Resolves the function named like the table's member of the same name.
#define LMFF_RESOLVE(library, table, function) (library).resolve((table)->function, #function)

// The soname of a library at a major version given as a macro: LMFF_SONAME("libavfilter",
// LIBAVFILTER_VERSION_MAJOR) is "libavfilter.so.8".
#define LMFF_SONAME_TEXT_(major) #major
#define LMFF_SONAME_TEXT(major) LMFF_SONAME_TEXT_(major)
#define LMFF_SONAME(name, major) name ".so." LMFF_SONAME_TEXT(major)
