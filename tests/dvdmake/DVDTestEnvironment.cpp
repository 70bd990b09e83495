// The source tree and resource folder for the DVD tests when the runner did not pass them
// (for instance when the test program is started by hand): taken from this file's place.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace {

const bool kEnvironmentReady = [] {
    // A relative file name (the build's own) would be resolved against whatever folder the
    // runner starts in; the test main then sets the folders it was built with.
    if (QFileInfo(QStringLiteral(__FILE__)).isRelative())
        return false;
    const QString root = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../.."));
    if (qEnvironmentVariableIsEmpty("KORVANE_SOURCE_DIR"))
        qputenv("KORVANE_SOURCE_DIR", QFile::encodeName(root));
    if (qEnvironmentVariableIsEmpty("KORVANE_RESOURCE_DIR"))
        qputenv("KORVANE_RESOURCE_DIR", QFile::encodeName(root + QStringLiteral("/resources")));
    return true;
}();

} // namespace
