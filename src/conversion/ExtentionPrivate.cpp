/*
 * Runs a block behind an exception guard and describes objects as text. A std::exception leaving
 * the block becomes a false return and a warning with the stack, and the same guard is handed to
 * CodingBase during static initialisation.
 */
#include "conversion/ExtentionPrivate.h"

#include "media/CodingBase.h"

#include <QStringList>
#include <QtDebug>

#include <exception>

#include <execinfo.h>

namespace {

// The calling thread's stack as symbol lines, for the guard's log line.
QString callStackSymbols()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    // The strings lie in the same allocated block as the array, so one free releases them all.
    char **symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return QStringLiteral("()");
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    ::free(symbols);
    return QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// The application supplies the guard the media engine's archiving base runs its file work in.
[[maybe_unused]] const bool guardInstalled = [] {
    CodingBase::setExceptionGuard(
        [](const QString &receiver, const std::function<void()> &block) { return tryBlock(receiver, block); });
    return true;
}();

} // namespace

QString describeObject(const char *className, const void *object)
{
    return QStringLiteral("<%1: 0x%2>").arg(QString::fromLatin1(className)).arg(reinterpret_cast<quintptr>(object), 0, 16);
}

bool tryBlock(const QString &receiver, const std::function<void()> &block, const std::function<void()> &catchBlock)
{
    if (!block)
        return true;
    // Exceptions not derived from std::exception pass through to the caller.
    try {
        block();
        return true;
    } catch (const std::exception &e) {
        if (catchBlock)
            catchBlock();
        // The block's frames are already unwound, so the logged stack is that of this handler, not
        // of the throw.
        qWarning().noquote() << QStringLiteral("tryBlock %1 %2 %3").arg(receiver, QString::fromLocal8Bit(e.what()), callStackSymbols());
        return false;
    }
}
