// The application menu's contents, as plain data: which menu holds which command, under which
// title and with which shortcut. The places follow the desktop's conventions (the File, Edit,
// View and Help menus of GNOME and KDE programs): New, Save, Export and Quit in File, Preferences
// in Edit, the two windows in View, the help pages in Help. The application delegate builds a
// menu bar from it for each of its windows, sharing one action per command.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMap>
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

    // One action per command of layout(), each running `run(command)`; owned by `owner`.
    AppMenu(QObject *owner, std::function<void(const QString &command)> run);
    QAction *action(const QString &command) const { return actions_.value(command); }
    const QMap<QString, QAction *> &actions() const { return actions_; }

    // A new menu bar with the layout's menus over the shared actions, owned by `parent`.
    QMenuBar *makeMenuBar(QWidget *parent) const;

private:
    QMap<QString, QAction *> actions_;
};
