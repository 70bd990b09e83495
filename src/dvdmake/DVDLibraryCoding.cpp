// Keyed archiving of the DVD project.
#include "dvdmake/DVDLibrary.h"

#include "dvdmake/DVDCoding.h"
#include "platform/foundation/FileOps.h"

#include <QtDebug>

KV_REGISTER_CODING_CLASS(DVDLibrary);

namespace {

// A client's list of titles kept in the custom storage travels as an array of objects.
QVariantMap archivableStorage(kv::KeyedArchiver &coder, const QVariantMap &storage)
{
    QVariantMap out;
    for (auto it = storage.cbegin(); it != storage.cend(); ++it) {
        // The exact stored type is compared, so only a value put in as DVDTitleList is converted;
        // other values pass through unchanged.
        if (it.value().metaType() == QMetaType::fromType<DVDTitleList>()) {
            out.insert(it.key(), dvdcoding::archivedList(coder, it.value().value<DVDTitleList>(),
                                                         QStringLiteral("Stored title")));
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

// ...and comes back as a list of titles when every entry is one.
QVariantMap restoredStorage(const QVariantMap &storage)
{
    QVariantMap out = storage;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QVariantList>())
            continue;
        const QVariantList entries = it.value().toList();
        DVDTitleList titles;
        for (const QVariant &entry : entries) {
            // Entries that are not titles are left out here, which makes the list shorter and is
            // what the size check below detects.
            if (auto title = std::dynamic_pointer_cast<DVDTitleSource>(kv::objectFromVariant(entry)))
                titles.append(std::move(title));
        }
        // All or nothing: if 2 of 3 entries are titles, the plain list stays as it was and no
        // entry is lost. An empty list stays plain as well, since nothing in it tells what it
        // held.
        if (!entries.isEmpty() && titles.size() == entries.size())
            it.value() = QVariant::fromValue(titles);
    }
    return out;
}

} // namespace

void DVDLibrary::encodeWithCoder(kv::KeyedArchiver &coder)
{
    using namespace dvdcoding;
    // The keys written here have to match allCoderKeys, because initWithCoder refuses an archive
    // that lacks one of them. A new field needs its key there, a line here and a line in the
    // decoder.
    coder.encodeObject(currentMenu_, QStringLiteral("currentMenu"));
    coder.encodeObject(QVariant(archivedList(coder, menus_, QStringLiteral("Menu page"))), QStringLiteral("menus"));
    coder.encodeObject(QVariant(archivedList(coder, titles_, QStringLiteral("Title"))), QStringLiteral("titles"));
    encodeNumber(coder, qint64(aspectType_), QStringLiteral("aspectType"));
    encodeNumber(coder, qint64(format_), QStringLiteral("format"));
    encodeNumber(coder, qint64(dvdBitrate_), QStringLiteral("dvdBitrate"));
    encodeFlag(coder, playFirstTitle_, QStringLiteral("playFirstTitle"));
    encodeFlag(coder, playTitleSequence_, QStringLiteral("playTitleSequence"));
    encodeFlag(coder, menuLoop_, QStringLiteral("menuLoop"));
    encodeFlag(coder, loopVideo_, QStringLiteral("loopVideo"));
    coder.encodeObject(QVariant(archivableStorage(coder, customDataStorage_)), QStringLiteral("customDataStorage"));
}

bool DVDLibrary::initWithCoder(kv::KeyedUnarchiver &coder)
{
    using namespace dvdcoding;
    const QString name = className();
    // Checked before any field is touched, so an archive with a missing key leaves the object as
    // it was.
    if (!requireKeys(coder, name, allCoderKeys()))
        return false;
    currentMenu_ = decodeObjectAs<DVDMenu>(coder, name, QStringLiteral("currentMenu"));
    // Held in a local until decoding has succeeded; storing the pages through setMenus also writes
    // this project's pointer into them.
    const auto menus = decodeObjectList<DVDMenu>(coder, name, QStringLiteral("menus"));
    titles_ = decodeObjectList<DVDTitleSource>(coder, name, QStringLiteral("titles"));
    aspectType_ = decodeInteger(coder, name, QStringLiteral("aspectType"));
    format_ = decodeInteger(coder, name, QStringLiteral("format"));
    dvdBitrate_ = decodeInteger(coder, name, QStringLiteral("dvdBitrate"));
    playFirstTitle_ = decodeFlag(coder, name, QStringLiteral("playFirstTitle"));
    playTitleSequence_ = decodeFlag(coder, name, QStringLiteral("playTitleSequence"));
    menuLoop_ = decodeFlag(coder, name, QStringLiteral("menuLoop"));
    loopVideo_ = decodeFlag(coder, name, QStringLiteral("loopVideo"));
    customDataStorage_ = restoredStorage(coder.decodeDictionary(QStringLiteral("customDataStorage")));
    // The decode calls above are not checked one by one; their failures are collected in the coder
    // and asked for once here. A false result can therefore leave fields already overwritten, and
    // the object should then be discarded.
    if (coder.failed())
        return false;
    // The pages belong to this project (a back reference, not owned).
    setMenus(menus);
    return true;
}

QByteArray DVDLibrary::archivedData(QString *error)
{
    kv::KeyedArchiver archiver;
    // A non-owning handle: the archiver only needs the object's identity while it encodes.
    const std::shared_ptr<kv::Coding> self(std::shared_ptr<kv::Coding>(), this);
    // The handle built above has no owner and no reference count, so dropping it does not delete
    // the project. It and the archiver are both local to this call.
    archiver.encodeRootObject(kv::objectVariant(self));
    const QByteArray data = archiver.finishEncoding();
    // Empty data is the sign of failure, and error is written only in that case.
    if (data.isEmpty() && error)
        *error = archiver.errorString();
    return data;
}

bool DVDLibrary::writeToFile(const QString &path, QString *error)
{
    // A local message keeps the reason available for the log even when the caller passes no error
    // pointer.
    QString message;
    const QByteArray data = archivedData(&message);
    // The write is skipped when archiving failed, so the existing file is left alone and the
    // message still holds the archiving error.
    if (data.isEmpty() || !kv::writeFileAtomically(path, data, &message)) {
        qWarning().noquote() << QStringLiteral("The DVD project could not be saved to %1: %2").arg(path, message);
        if (error)
            *error = message;
        return false;
    }
    return true;
}

namespace {

std::shared_ptr<DVDLibrary> libraryFromRoot(const QVariant &root, QString *error)
{
    // The unarchiver was given the same error pointer and has already run, so its message is left
    // standing. Only an archive that was read but holds another kind of object gets the text
    // below.
    if (!root.isValid())
        return nullptr;
    auto library = std::dynamic_pointer_cast<DVDLibrary>(kv::objectFromVariant(root));
    if (!library && error)
        *error = QStringLiteral("the archive does not hold a DVD project");
    return library;
}

} // namespace

std::shared_ptr<DVDLibrary> DVDLibrary::libraryWithData(const QByteArray &data, QString *error)
{
    // The argument is evaluated first, so an error from reading is in place before libraryFromRoot
    // looks at the root.
    return libraryFromRoot(kv::KeyedUnarchiver::unarchiveObjectWithData(data, error), error);
}

std::shared_ptr<DVDLibrary> DVDLibrary::libraryWithContentsOfFile(const QString &path, QString *error)
{
    return libraryFromRoot(kv::KeyedUnarchiver::unarchiveObjectWithFile(path, error), error);
}
