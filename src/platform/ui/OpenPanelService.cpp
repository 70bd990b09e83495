/*
 * Asks the user for files or a folder through a replaceable process-wide service. The request
 * turns its extensions into filter texts, and runModal() sets up a QFileDialog from them and
 * blocks until it closes. An empty list means cancelled, which is also the answer without a
 * display.
 */
#include "platform/ui/OpenPanelService.h"

#include "platform/ui/Display.h"

#include <QFileDialog>
#include <QtDebug>

#include <atomic>

namespace kv::ui {
namespace {

std::atomic<OpenPanelService *> installedService{nullptr};

OpenPanelService &defaultService()
{
    static OpenPanelService service;
    return service;
}

} // namespace

QString OpenPanelRequest::nameFilter() const
{
    if (fileExtensions.isEmpty() || !canChooseFiles)
        return {};
    QStringList patterns;
    for (const QString &extension : fileExtensions) {
        patterns << QStringLiteral("*.") + extension.toLower();
        // Both cases are listed for file systems that tell them apart: "mov" gives "*.mov *.MOV",
        // while an extension without letters gives one pattern. A mixed form such as "Mov" is not
        // listed.
        if (extension.toLower() != extension.toUpper())
            patterns << QStringLiteral("*.") + extension.toUpper();
    }
    patterns.removeDuplicates();
    // Both texts go into one arg() call, so a "%2" inside kindName is not taken for a place
    // marker.
    return QStringLiteral("%1 (%2)").arg(kindName, patterns.join(QLatin1Char(' ')));
}

QStringList OpenPanelRequest::nameFilters() const
{
    QStringList filters;
    if (const QString listed = nameFilter(); !listed.isEmpty())
        filters << listed;
    // Keeps the list from being empty: a request for folders only, or one without extensions,
    // still gets this entry.
    if (offersAnyFile || filters.isEmpty())
        filters << QStringLiteral("All files (*)");
    return filters;
}

OpenPanelService *OpenPanelService::current()
{
    OpenPanelService *service = installedService.load();
    return service ? service : &defaultService();
}

void OpenPanelService::setCurrent(OpenPanelService *service)
{
    installedService.store(service);
}

QStringList OpenPanelService::runModal(const OpenPanelRequest &request, QWidget *parent)
{
    if (!hasDisplay()) {
        qInfo().noquote() << "Open panel (no display, cancelled):" << request.title;
        return {};
    }
    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setNameFilters(request.nameFilters());
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // Folder mode is used only when files are excluded; a request that allows both gets a file
    // mode.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList paths = dialog.selectedFiles();
    if (!request.allowsMultipleSelection && paths.size() > 1)
        paths = paths.mid(0, 1);
    return paths;
}

} // namespace kv::ui
