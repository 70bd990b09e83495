/*
 * Resolves a menu template name against a library's menus, and supplies the alert and file-reveal
 * services for a run without windows. Each service object installs itself as the current one when
 * constructed and sets the current one to null when destroyed, without restoring an earlier one,
 * so it has to live as long as the work that may ask it. Both ways of raising an alert append to
 * the same list before they answer.
 */
#include "DVDChoices.h"

#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "export/DVDLibraryResourceExtention.h"

#include <QFileInfo>

std::shared_ptr<DVDMenu> findMenuTemplate(const DVDLibraryResource &library, const QString &name, int64_t aspect,
                                          QString *error)
{
    const auto setError = [error](const QString &message) {
        if (error)
            *error = message;
    };
    if (name.isEmpty()) {
        auto menu = DVDLibraryResourceExtention::defaultMenuForAspectType(library, aspect);
        if (!menu)
            setError(QStringLiteral("the default menu template cannot be loaded"));
        return menu;
    }
    QList<std::shared_ptr<DVDMenu>> pages;
    QStringList known;
    for (const auto &page : library.menus()) {
        if (page && page->aspectType() == aspect) {
            pages.append(page);
            known.append(page->category() + QLatin1Char('/') + page->name());
        }
    }
    const auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // The full "category/name" is tried over the whole list before any partial match, so a
    // complete name is never reported as ambiguous.
    for (const auto &page : pages) {
        if (same(page->category() + QLatin1Char('/') + page->name(), name))
            return page;
    }
    // With Classic/Red and Classic/Blue, "red" leaves one entry and is accepted, while "classic"
    // leaves two and is refused. A page whose category and name both match is added once.
    QList<std::shared_ptr<DVDMenu>> partial;
    for (const auto &page : pages) {
        if (same(page->category(), name) || same(page->name(), name))
            partial.append(page);
    }
    if (partial.size() == 1)
        return partial.first();
    if (partial.size() > 1)
        setError(QStringLiteral("the menu template name \"%1\" is ambiguous (give CATEGORY/NAME: %2)")
                     .arg(name, known.join(QStringLiteral(", "))));
    else
        setError(QStringLiteral("unknown menu template \"%1\" (known: %2)").arg(name, known.join(QStringLiteral(", "))));
    return nullptr;
}

ConsoleAlertService::ConsoleAlertService(bool force) : force_(force)
{
    kv::AlertService::setCurrent(this);
}

ConsoleAlertService::~ConsoleAlertService()
{
    kv::AlertService::setCurrent(nullptr);
}

int ConsoleAlertService::runModal(const kv::AlertRequest &alert, QWidget *)
{
    seen_.append(alert.informativeText.isEmpty() ? alert.messageText
                                                 : alert.messageText + QStringLiteral(": ") + alert.informativeText);
    // The questions that could destroy data offer their consent on the alternate button.
    const bool destructive = alert.alternateButton == QLatin1String("Replace")
                             || alert.alternateButton == QLatin1String("Erase and Burn");
    // The button text is compared exactly, case included. "Replace" with force gives the alternate
    // return; without force, or with other button text, the answer is the default return.
    if (destructive)
        return force_ ? kv::AlertAlternateReturn : kv::AlertDefaultReturn;
    return kv::AlertDefaultReturn;
}

void ConsoleAlertService::beginSheet(const std::shared_ptr<kv::AlertSheet> &sheet)
{
    if (!sheet)
        return;
    const kv::AlertRequest &alert = sheet->request();
    // Recorded before the sheet ends, so the text is already in the list when anything reacts to
    // the answer.
    seen_.append(alert.informativeText.isEmpty() ? alert.messageText
                                                 : alert.messageText + QStringLiteral(": ") + alert.informativeText);
    // Nobody inserts another disc: the burn is not retried.
    sheet->end(alert.alternateButton.isEmpty() ? kv::AlertDefaultReturn : kv::AlertAlternateReturn);
}

SilentRevealService::SilentRevealService()
{
    kv::FileRevealService::setCurrent(this);
}

SilentRevealService::~SilentRevealService()
{
    kv::FileRevealService::setCurrent(nullptr);
}

bool SilentRevealService::selectFile(const QString &path)
{
    return QFileInfo::exists(path);
}
