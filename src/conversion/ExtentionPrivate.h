// The exception guard: runs a block and turns an exception raised in it into a log line
// "tryBlock <receiver> <exception> <call stack>", so the caller carries on.
#pragma once

#include <QString>

#include <functional>

// The receiver's description as the log line shows it: "<ClassName: 0x...>".
QString describeObject(const char *className, const void *object);

// Runs the block; a std::exception raised inside runs the catch block (when given) and is then
// logged. Anything else thrown passes on untouched, as does an exception from the catch block.
// Returns true when the block completed.
bool tryBlock(const QString &receiver, const std::function<void()> &block,
              const std::function<void()> &catchBlock = nullptr);
