/*
 * Archives, copies, saves and loads a record by looping over allCoderKeys and moving each value
 * through valueForKey and setValueForKey. Subclasses supply those three, plus a registered
 * className so that copy can make a new object. File operations also need the installed exception
 * guard, which is shared by the whole process behind a mutex.
 */
#include "media/CodingBase.h"

#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <mutex>

namespace {

// A function-local static is built on first use, so code running during static initialisation can
// already lock it.
std::mutex &guardMutex()
{
    static std::mutex mutex;
    return mutex;
}

CodingBase::ExceptionGuard &guardHook()
{
    static CodingBase::ExceptionGuard guard;
    return guard;
}

// Returns a copy so the lock is released before the guard runs. File work then does not hold the
// mutex, and a guard that calls hasExceptionGuard does not deadlock.
CodingBase::ExceptionGuard currentGuard()
{
    std::lock_guard lock(guardMutex());
    return guardHook();
}

QString describe(const CodingBase *object)
{
    return QStringLiteral("<%1: 0x%2>").arg(object->className()).arg(reinterpret_cast<quintptr>(object), 0, 16);
}

} // namespace

KV_REGISTER_CODING_CLASS(CodingBase);

void CodingBase::setExceptionGuard(ExceptionGuard guard)
{
    std::lock_guard lock(guardMutex());
    guardHook() = std::move(guard);
}

bool CodingBase::hasExceptionGuard()
{
    std::lock_guard lock(guardMutex());
    return static_cast<bool>(guardHook());
}

void CodingBase::encoder(kv::KeyedArchiver &coder, const QString &key)
{
    coder.encodeObject(valueForKey(key), key);
}

void CodingBase::decoder(kv::KeyedUnarchiver &coder, const QString &key)
{
    // A key the archive lacks keeps the object's present value, so archives written before a
    // property was added still load.
    if (coder.containsValueForKey(key)) {
        const QVariant value = coder.decodeObject(key);
        // A value that failed to decode must not replace the present one.
        if (!coder.failed())
            setValueForKey(value, key);
    }
}

void CodingBase::copyTo(CodingBase &target, const QString &key) const
{
    target.setValueForKey(valueForKey(key), key);
}

QString CodingBase::className() const
{
    return QStringLiteral("CodingBase");
}

// Answers true even when a value could not be decoded; that failure shows only in the coder's
// failed().
bool CodingBase::initWithCoder(kv::KeyedUnarchiver &coder)
{
    // The factory has made the object in its initial state already.
    for (const QString &key : allCoderKeys())
        decoder(coder, key);
    return true;
}

void CodingBase::encodeWithCoder(kv::KeyedArchiver &coder)
{
    for (const QString &key : allCoderKeys())
        encoder(coder, key);
}

std::shared_ptr<CodingBase> CodingBase::newInstance() const
{
    // The cast gives null when the registered class does not derive from CodingBase, just as for
    // an unknown name.
    return std::dynamic_pointer_cast<CodingBase>(kv::ClassRegistry::create(className()));
}

std::shared_ptr<CodingBase> CodingBase::copy() const
{
    std::shared_ptr<CodingBase> result = newInstance();
    if (!result) {
        qWarning().noquote() << "CodingBase: cannot make a new" << className();
        return nullptr;
    }
    for (const QString &key : allCoderKeys())
        copyTo(*result, key);
    return result;
}

bool CodingBase::writeToFile(const QString &path, bool /*atomically*/)
{
    const ExceptionGuard guard = currentGuard();
    if (!guard) {
        qWarning().noquote() << "CodingBase: no exception guard installed; not writing" << path;
        return false;
    }
    bool written = false;
    // The block captures locals by reference, so the guard must run it before returning. The
    // result comes from the flag, not from the guard: if an exception ends the block early, the
    // flag is still false.
    guard(describe(this), [&] {
        kv::KeyedArchiver archiver;
        for (const QString &key : allCoderKeys())
            encoder(archiver, key);
        const QByteArray data = archiver.finishEncoding();
        // Leaves before touching the disk, so a failed encoding makes no folders and keeps an
        // existing file.
        if (data.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString error;
        written = kv::writeFileAtomically(path, data, &error);
        if (!written)
            qWarning().noquote() << "CodingBase:" << error;
    });
    return written;
}

bool CodingBase::initWithContentsOfFile(const QString &path)
{
    const ExceptionGuard guard = currentGuard();
    if (!guard) {
        qWarning().noquote() << "CodingBase: no exception guard installed; not reading" << path;
        return false;
    }
    bool read = false;
    guard(describe(this), [&] {
        if (!QFileInfo(path).isFile())
            return;
        const auto unarchiver = kv::KeyedUnarchiver::forReadingFromFile(path);
        if (unarchiver->failed())
            return;
        for (const QString &key : allCoderKeys())
            decoder(*unarchiver, key);
        // Asked again after the loop, because a file that opened well can still fail while its
        // values are decoded.
        read = !unarchiver->failed();
    });
    return read;
}

QStringList CodingBase::allCoderKeys() const
{
    return QStringList();
}

// Reached when a subclass lists a key but does not answer it; the warning names the class and key,
// and the caller gets an invalid QVariant.
QVariant CodingBase::valueForKey(const QString &key) const
{
    qWarning().noquote() << "CodingBase:" << className() << "has no value for key" << key;
    return QVariant();
}

void CodingBase::setValueForKey(const QVariant &, const QString &key)
{
    qWarning().noquote() << "CodingBase:" << className() << "cannot set key" << key;
}
