/*
 * Turns one flat table of commands into any number of window menu bars. Each call of makeMenuBar()
 * walks the rows of layout() in order, creating menus and submenus as their titles first appear,
 * and gives every action a copy of the callback that receives the command's name. That name is
 * also the action's object name, which is how action() finds it again in the bars remembered so
 * far.
 */
#include "shell/AppMenu.h"

#include <QMenu>
#include <QMenuBar>

QList<AppMenuItem> AppMenu::layout()
{
    const QString file = QStringLiteral("&File"), edit = QStringLiteral("&Edit"), view = QStringLiteral("&View"),
                  help = QStringLiteral("&Help"), exportTo = QStringLiteral("&Export");
    // Row order is menu order, and a menu or submenu takes its place where its title first
    // appears. A row without a command is a separator.
    return {
        {file, {}, QStringLiteral("&New Project"), QStringLiteral("createNewProject:"), QKeySequence::New},
        {file, {}, QStringLiteral("&Save"), QStringLiteral("saveTheProject:"), QKeySequence::Save},
        {file, {}, {}, {}, {}},
        {file, exportTo, QStringLiteral("&DVD..."), QStringLiteral("exportToDVD:"), {}},
        {file, exportTo, QStringLiteral("&iTunes..."), QStringLiteral("exportToiTunes:"), {}},
        {file, exportTo, QStringLiteral("&Movie..."), QStringLiteral("exportToMovie:"), QKeySequence(QStringLiteral("Ctrl+E"))},
        {file, exportTo, QStringLiteral("&Facebook..."), QStringLiteral("exportToFacebook:"), {}},
        {file, exportTo, QStringLiteral("&YouTube..."), QStringLiteral("exportToYouTube:"), {}},
        {file, {}, {}, {}, {}},
        {file, {}, QStringLiteral("&Quit"), QStringLiteral("quitApp:"), QKeySequence(QStringLiteral("Ctrl+Q"))},
        {edit, {}, QStringLiteral("&Preferences..."), QStringLiteral("openPreferencesWnd:"), QKeySequence(QStringLiteral("Ctrl+,"))},
        {view, {}, QStringLiteral("&Slideshow Window"), QStringLiteral("showPhotoSlideshowWnd:"), QKeySequence(QStringLiteral("Ctrl+1"))},
        {view, {}, QStringLiteral("Photo S&haring Window"), QStringLiteral("showWebSentWnd:"), QKeySequence(QStringLiteral("Ctrl+2"))},
        {help, {}, QStringLiteral("&Slideshows Help"), QStringLiteral("openSlideshowHelpURL:"), QKeySequence::HelpContents},
        {help, {}, QStringLiteral("&Text and Audio Help"), QStringLiteral("openTextAndAudioHelpURL:"), {}},
        {help, {}, QStringLiteral("&Projects and Export Help"), QStringLiteral("openProjectAndExportHelpURL:"), {}},
        {help, {}, {}, {}, {}},
        {help, {}, QStringLiteral("S&upport"), QStringLiteral("openSupportURL:"), {}},
    };
}

QMenuBar *AppMenu::makeMenuBar(QWidget *parent)
{
    auto *bar = new QMenuBar(parent);
    // The parent owns the bar. The list only tracks it, and its entry turns null once the bar is
    // deleted.
    bars_ << bar;
    bar->setNativeMenuBar(false); // in the window, where every desktop shows it
    bar->setAccessibleName(QStringLiteral("Menu bar"));
    QMap<QString, QMenu *> menus;
    for (const AppMenuItem &item : layout()) {
        // The map is keyed by the menu title, or by menu and submenu joined, such as
        // "&File/&Export", so equal submenu titles in different menus stay apart.
        QMenu *menu = menus.value(item.menu);
        if (!menu) {
            menu = bar->addMenu(item.menu);
            menus.insert(item.menu, menu);
        }
        if (!item.submenu.isEmpty()) {
            const QString key = item.menu + QLatin1Char('/') + item.submenu;
            QMenu *sub = menus.value(key);
            if (!sub) {
                sub = menu->addMenu(item.submenu);
                menus.insert(key, sub);
            }
            menu = sub;
        }
        if (item.command.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.title);
        action->setObjectName(item.command);
        action->setShortcut(item.shortcut);
        // The lambda holds its own copies of the callback and the name, so a bar can outlive this
        // AppMenu.
        QObject::connect(action, &QAction::triggered, bar, [run = run_, command = item.command] { run(command); });
    }
    return bar;
}

QAction *AppMenu::action(const QString &command) const
{
    // The search is recursive because actions are children of the menus, not of the bar. Deleted
    // bars are skipped.
    for (const QPointer<QMenuBar> &bar : bars_)
        if (bar)
            if (auto *found = bar->findChild<QAction *>(command))
                return found;
    return nullptr;
}
