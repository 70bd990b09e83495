// Tests that draw on or record the shared test X server (KORVANE_TEST_DISPLAY) take turns,
// across test programs: a recording of the screen sees every window another test maps.
#pragma once

#include "support/NamedTestLock.h"

namespace kvtest {

class XServerLock : public NamedTestLock {
public:
    XServerLock() : NamedTestLock(QStringLiteral("korvane-x-tests-%1.lock").arg(displayNumber())) {}

private:
    static QString displayNumber()
    {
        QString display = qEnvironmentVariable("KORVANE_TEST_DISPLAY");
        return display.remove(QLatin1Char(':')).remove(QLatin1Char('/'));
    }
};

} // namespace kvtest
