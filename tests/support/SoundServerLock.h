// Tests that play into the shared test sound server run one at a time, across test programs:
// ctest runs programs in parallel, and two tones mixed into one sink spoil both measurements.
#pragma once

#include "support/NamedTestLock.h"

namespace kvtest {

class SoundServerLock : public NamedTestLock {
public:
    SoundServerLock() : NamedTestLock(QStringLiteral("korvane-sound-tests.lock")) {}
};

} // namespace kvtest
