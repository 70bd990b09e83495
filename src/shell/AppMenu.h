// The application menu's contents, as plain data: which menu holds which command, under which
// title and with which shortcut. The places follow the desktop's conventions (the File, Edit,
// View and Help menus of GNOME and KDE programs): New, Save, Export and Quit in File, Preferences
// in Edit, the two windows in View, the help pages in Help. The application delegate builds a
// menu bar from it for each of its windows; each bar has actions of its own (an action shown in
// two windows' menus would be known to the accessibility tree in one of them only), and each
// shortcut acts in its own window.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QMenuBar;
class QWidget;

struct AppMenuItem {
    QString menu;    // "&File", "&Edit", "&View", "&Help"
    QString submenu; // "&Export" inside File, else empty
    QString title;   // empty: a separator
    QString command; // the command's name, e.g. "saveTheProject:"
    QKeySequence shortcut;
};

class AppMenu
{
public:
    // The items in menu order.
    static QList<AppMenuItem> layout();

    // Every action of the bars made runs `run(command)`.
    explicit AppMenu(std::function<void(const QString &command)> run) : run_(std::move(run)) {}

    // A new menu bar with the layout's menus and actions of its own, owned by `parent`.
    QMenuBar *makeMenuBar(QWidget *parent);
    // The command's action in the first bar made (null before or when there is no such command).
    QAction *action(const QString &command) const;

private:
    std::function<void(const QString &command)> run_;
    QList<QPointer<QMenuBar>> bars_;
};
