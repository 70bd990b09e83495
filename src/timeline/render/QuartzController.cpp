/*
 * Turns a folder of property lists into a list of templates and finds them by name. The
 * constructor runs the whole load: paths are collected and sorted, then each property list is
 * read, checked and joined with the composition, index composition and thumbnail beside it. A bad
 * property list or "QuartzName" drops the template, while a companion that cannot be loaded only
 * leaves a null in the item. Lookups scan the finished list, so its order decides which of several
 * equal names is found.
 */
#include "timeline/render/QuartzController.h"

#include "platform/foundation/PlistReader.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

// Limit for each side on its own: 4096 x 4096 passes, 4097 x 10 does not.
const int kMaxThumbnailSide = 4096;
const qint64 kMaxPlistBytes = 1024 * 1024;

QImage loadThumbnail(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before any pixels are decoded, so a picture over the limit costs no
    // decode. It is the stored size, before the automatic turn; a quarter turn only swaps the
    // sides, and both have the same limit.
    const QSize size = reader.size();
    if (!reader.canRead() || (size.isValid() && (size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide)))
        return QImage();
    // The side check above bounds the decode; Qt's allocation limit is process-wide and belongs
    // to the photo loader, so a thumbnail read never lowers it under a photo being imported.
    return reader.read();
}

// A failure is logged here and handed on as null. The loader still keeps the template, so whoever
// takes a composition from an item has to test it.
std::shared_ptr<const kv::Composition> loadComposition(const QString &path)
{
    QString error;
    auto composition = kv::Composition::loadFromFile(path, &error);
    if (!composition)
        qWarning().noquote() << QStringLiteral("template composition %1 cannot be loaded: %2").arg(path, error);
    return composition;
}

// "QuartzIndex" / "ThumbnailName": empty string when absent, not a string, or not a plain name.
QString fileNameValue(const QVariantMap &info, const QString &key, const QString &plistPath)
{
    // An absent or empty value is a normal case and stays silent; a wrong type or an unusable name
    // is logged. The caller sees an empty string for all of them.
    const QVariant v = info.value(key);
    if (!v.isValid())
        return QString();
    if (v.metaType().id() != QMetaType::QString) {
        qWarning().noquote() << QStringLiteral("%1: \"%2\" is not a string").arg(plistPath, key);
        return QString();
    }
    const QString name = v.toString();
    if (name.isEmpty())
        return QString();
    if (!QuartzController::isPlainFileName(name)) {
        qWarning().noquote() << QStringLiteral("%1: \"%2\" is not a plain file name: %3").arg(plistPath, key, name);
        return QString();
    }
    return name;
}

// Text that reads as a number counts too: "2.5" gives 2.5, "abc" gives 0. Infinity and
// not-a-number also become 0, but a negative value passes through.
double numberValue(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

} // namespace

QuartzController::QuartzController(const QString &quartzDictoryPath, int type) : enumQuartzType_(type)
{
    setupQuartzWithquartzDictoryPath(quartzDictoryPath, type);
}

std::shared_ptr<QuartzController> QuartzController::initWithQuartzDicrotyPathAndType(const QString &path, int type)
{
    return std::make_shared<QuartzController>(path, type);
}

bool QuartzController::isPlainFileName(const QString &name)
{
    // The ".." test looks at the whole text, so "a..b.qtz" is refused as well, while
    // "My.Title.qtz" passes. Length is counted in UTF-8 bytes, not characters: 128 two-byte
    // letters make 256 bytes and are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) || name.contains(QLatin1String(".."))
        || name.toUtf8().size() > 255)
        return false;
    return true;
}

void QuartzController::setupQuartzWithquartzDictoryPath(const QString &path, int type)
{
    // Cleared before the early returns, so an empty or missing folder leaves an empty list.
    mtAryQuartzItems_.clear();
    if (path.isEmpty())
        return;
    // Absolute, so relative paths below it are relative to the folder itself.
    const QDir root(QFileInfo(path).absoluteFilePath());
    if (!root.exists())
        return;

    // Property lists anywhere below the folder, in the order of their relative paths.
    QStringList relativePaths;
    QDirIterator it(root.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The suffix is the text after the last dot and case matters: "a.b.plist" is taken,
        // "a.PLIST" is not.
        if (QFileInfo(file).suffix() != QLatin1String("plist"))
            continue;
        relativePaths.append(root.relativeFilePath(file));
    }
    // The directory iterator promises no order, yet order has a meaning here: the first of two
    // equal names wins a lookup, and "Custom.qtz" may stand for the last item. The comparison goes
    // by character code, so "B/x.plist" comes before "a/x.plist".
    std::sort(relativePaths.begin(), relativePaths.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });

    for (const QString &relative : relativePaths) {
        const QString plistPath = root.filePath(relative);
        const QVariant plist = propertylist::readFile(plistPath, kMaxPlistBytes);
        if (plist.metaType().id() != QMetaType::QVariantMap) {
            qWarning().noquote() << QStringLiteral("template %1 skipped: not a dictionary property list").arg(plistPath);
            continue;
        }
        const TemplateDicInfo info = plist.toMap();
        const QVariant nameValue = info.value(TemplateKeys::QuartzName);
        if (nameValue.metaType().id() != QMetaType::QString) {
            qWarning().noquote() << QStringLiteral("template %1 skipped: no \"QuartzName\"").arg(plistPath);
            continue;
        }
        const QString name = nameValue.toString();
        // The name is joined to the folder path below; without this test a name such as "../x.qtz"
        // would lead out of the template's folder.
        if (!isPlainFileName(name)) {
            qWarning().noquote() << QStringLiteral("template %1 skipped: \"QuartzName\" is not a plain file name: %2")
                                        .arg(plistPath, name);
            continue;
        }
        // The folder of this property list, not the root: "A/x.plist" looks for its companions in
        // "A".
        const QDir folder = QFileInfo(plistPath).dir();

        const std::shared_ptr<const kv::Composition> composition = loadComposition(folder.filePath(name));

        std::shared_ptr<const kv::Composition> indexs;
        const QString indexName = fileNameValue(info, TemplateKeys::QuartzIndex, plistPath);
        if (!indexName.isEmpty())
            indexs = loadComposition(folder.filePath(indexName));

        // The raw value is kept only for the log line below, so that it still shows a name
        // fileNameValue refused.
        const QString thumbnailName = info.value(TemplateKeys::ThumbnailName).toString();
        QImage thumbnail;
        const QString plainThumbnail = fileNameValue(info, TemplateKeys::ThumbnailName, plistPath);
        if (!plainThumbnail.isEmpty())
            thumbnail = loadThumbnail(folder.filePath(plainThumbnail));
        if (thumbnail.isNull())
            qWarning().noquote() << QStringLiteral("%1\n").arg(thumbnailName);

        // Appended even when the composition or thumbnail is null, and without a check for
        // duplicate names. The type is that of the library, whatever the property list says.
        mtAryQuartzItems_.append(std::make_shared<QuartzItem>(type, composition, indexs, name, thumbnail,
                                                              numberValue(info.value(TemplateKeys::BestDuration)),
                                                              info));
    }
}

std::shared_ptr<QuartzItem> QuartzController::getQuartzItemByName(const QString &name) const
{
    // The empty test comes first because last() must not be called on an empty list. In other
    // libraries "Custom.qtz" is an ordinary name and falls through to the search.
    if (name == kCustomQuartzName && (enumQuartzType_ == QuartzType_Motion || enumQuartzType_ == QuartzType_Subtitle))
        return mtAryQuartzItems_.isEmpty() ? nullptr : mtAryQuartzItems_.last();
    for (const std::shared_ptr<QuartzItem> &item : mtAryQuartzItems_)
        if (item->strQuartzName() == name)
            return item;
    return nullptr;
}
