// Shared pieces of the shell tests: a projects folder, a delegate that records the store's
// calls and an alert service that answers by itself.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/AlertService.h"
#include "shell/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace storetest {

// The calls share one list in the order they arrive, so a test can compare the whole sequence at
// once, such as open, close, delete. A rename also carries its new name, as in "name:Trip".
class RecordingDelegate : public UniversalMediaViewControllerDelegate
{
public:
    QStringList calls;
    QVariantMap lastDictionary;
    bool hadDictionary = false;
    void didCreateProject() override { calls << "create"; }
    void willOpenProjectWith(const QVariantMap *dictionary) override
    {
        calls << "open";
        // A null dictionary and an empty one both leave an empty map, so this flag is what tells
        // them apart.
        hadDictionary = dictionary != nullptr;
        lastDictionary = dictionary ? *dictionary : QVariantMap();
    }
    bool willCloseProject() override
    {
        calls << "close";
        return true;
    }
    void willDeleteProject() override { calls << "delete"; }
    void didUpdateProjectName(const QString &name) override { calls << "name:" + name; }
};

class AnsweringAlerts : public kv::AlertService
{
public:
    // The object registers itself and the destructor sets the current service to null, not to an
    // earlier one, so keep one alive at a time.
    explicit AnsweringAlerts(int answer) : answer_(answer) { kv::AlertService::setCurrent(this); }
    ~AnsweringAlerts() override { kv::AlertService::setCurrent(nullptr); }
    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        asked << alert.messageText;
        return answer_;
    }
    QStringList asked;

private:
    int answer_;
};

// Writes a project folder by hand: a record with the given times, name and size.
inline void writeProject(const QString &projects, const QString &creation, const QString &name,
                         QSizeF size = QSizeF(1280, 720), double zoom = 1.0)
{
    auto item = std::make_shared<ProjectInfoItem>();
    item->strProjectCreationDate = creation;
    item->strProjectName = name;
    item->szProjectResolution = size;
    item->dSlideZoomValue = zoom;
    // The creation text names the folder and is stored in the record too, so the two agree.
    QDir(projects).mkpath(creation);
    kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(item), QDir(projects).filePath(creation + "/ProjectInfo"));
}

inline QStringList entries(const QString &folder)
{
    // Hidden entries are listed too, and sorting by name keeps comparisons independent of the file
    // system's order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace storetest
