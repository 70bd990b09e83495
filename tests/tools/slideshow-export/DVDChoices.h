// What slideshow-export needs around the DVD exporter: the menu template a name picks, and the
// answers a command line gives to the questions the DVD workflow asks (no dialog, no file
// manager).
#pragma once

#include "platform/ui/AlertService.h"
#include "platform/ui/FileRevealService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class DVDLibraryResource;
class DVDMenu;

// The menu template of that aspect named `name`: "Category/Name", or a category or a template
// name alone when only one template of the aspect has it (case does not matter). An empty name
// picks the default template. Null with a one-line reason when there is none.
std::shared_ptr<DVDMenu> findMenuTemplate(const DVDLibraryResource &library, const QString &name, int64_t aspect,
                                          QString *error);

// Answers the workflow's questions as the command line asked: replacing an output or erasing a
// disc that holds data only with --force; a failed burn is not retried. Every alert is kept, so
// the driver can say what happened.
class ConsoleAlertService : public kv::AlertService {
public:
    explicit ConsoleAlertService(bool force);
    ~ConsoleAlertService() override;

    int runModal(const kv::AlertRequest &alert, QWidget *parent = nullptr) override;
    void beginSheet(const std::shared_ptr<kv::AlertSheet> &sheet) override;

    // "message: informative text" of each alert and sheet, in order (main thread).
    QStringList seen() const { return seen_; }

private:
    bool force_;
    QStringList seen_;
};

// Shows nothing: a command-line export only says where its result is.
class SilentRevealService : public kv::FileRevealService {
public:
    SilentRevealService();
    ~SilentRevealService() override;
    bool selectFile(const QString &path) override;
};
