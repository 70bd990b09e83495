/*
 * Wraps dlopen, dlsym and dlclose and turns their failures into readable text. The constructor
 * opens the library, symbol() looks functions up in it, and the destructor closes it unless the
 * table was handed out.
 */
#include "media/LMFFDynamicLibrary.h"

#include <QDebug>

#include <dlfcn.h>

namespace {

QString lastError()
{
    const char *error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
}

} // namespace

LMFFDynamicLibrary::LMFFDynamicLibrary(const char *soname) : soname_(soname ? soname : "")
{
    if (soname_.isEmpty()) {
        reason_ = QStringLiteral("no library named");
        return;
    }
    // Clears any older error, so that lastError() reports this call's failure.
    dlerror();
    handle_ = dlopen(soname_.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        reason_ = QStringLiteral("%1 could not be loaded: %2").arg(QString::fromUtf8(soname_), lastError());
}

LMFFDynamicLibrary::~LMFFDynamicLibrary()
{
    if (handle_ && !kept_)
        dlclose(handle_);
}

void *LMFFDynamicLibrary::symbol(const char *name)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void *address = dlsym(handle_, name);
    // Only the first failure is recorded; later missing functions still return null but leave the
    // reason alone.
    if (!address && reason_.isEmpty())
        reason_ = QStringLiteral("%1 has no function %2: %3")
                      .arg(QString::fromUtf8(soname_), QString::fromUtf8(name), lastError());
    return address;
}

void LMFFDynamicLibrary::logUnavailable(const QString &reason)
{
    qWarning("%s", qPrintable(reason));
}
