"""The application menu as a user meets it: the menu bar with File, Edit, View and Help, every item
with its shortcut in the accessibility tree, and each command reached through the bar: Save, New
Project, an export command, Preferences, the photo-sharing window and back, the help pages (opened
with the desktop's viewer) and Quit."""

import os
import stat
import time
import unittest

import korvane_road as kr
import studio
from studio import dialog_texts


def popup_of(road, item):
    """The popup menu of a menu item (a menu of the bar or a submenu), once it shows."""
    def shown():
        for child in item.children():
            if child.role == "popup menu" and child.showing:
                return child
        return None
    return kr.wait_until(shown, 10, what="the %s menu open" % item.name)


def menu_items(menu):
    """The items of an open popup menu as {name: shortcut}, the shortcut as the tree says it."""
    items = {}
    for item in menu.children():
        if item.role != "menu item" or not item.name:
            continue
        try:
            binding = item.accessible.queryAction().getKeyBinding(0) or ""
        except Exception:
            binding = ""
        items[item.name] = binding.replace("<Control>", "Ctrl+").replace("<Primary>", "Ctrl+")
    return items


def open_menu(road, title):
    """Clicks a menu of the bar and returns its open popup."""
    item = road.find("menu item", title, within=road.find("menu bar"))
    item.click()
    return popup_of(road, item)


def choose(road, menu_title, *path):
    """Chooses an item of a menu of the bar, through its submenus."""
    menu = open_menu(road, menu_title)
    for name in path[:-1]:
        item = road.find("menu item", name, within=menu)
        item.click()
        menu = popup_of(road, item)
    road.find("menu item", path[-1], within=menu).click()
    time.sleep(0.5)


class MenuRoad(unittest.TestCase):
    def test_every_command_through_the_menu_bar(self):
        with kr.Road("menu") as road:
            # The desktop's viewer: a stand-in that writes down what it was asked to open.
            viewer_bin = os.path.join(road.temp, "bin")
            os.makedirs(viewer_bin)
            opened = os.path.join(road.temp, "opened.txt")
            viewer = os.path.join(viewer_bin, "xdg-open")
            with open(viewer, "w") as script:
                script.write('#!/bin/sh\necho "$1" >> "%s"\n' % opened)
            os.chmod(viewer, stat.S_IRWXU)
            window = road.start(extra_env={"PATH": viewer_bin + os.pathsep + os.environ.get("PATH", "")})

            bar = road.find("menu bar")
            self.assertEqual([m.name for m in bar.children()], ["File", "Edit", "View", "Help"])
            expected = {
                "File": {"New Project": "Ctrl+N", "Save": "Ctrl+S", "Quit": "Ctrl+Q"},
                "Edit": {"Preferences...": "Ctrl+,"},
                "View": {"Slideshow Window": "Ctrl+1", "Photo Sharing Window": "Ctrl+2"},
                "Help": {"Slideshows Help": "F1", "Text and Audio Help": "", "Projects and Export Help": "",
                         "Support": ""},
            }
            for title, items in expected.items():
                menu = open_menu(road, title)
                shown = menu_items(menu)
                for name, shortcut in items.items():
                    self.assertIn(name, shown, "%s menu: %s" % (title, shown))
                    # Qt gives the shortcut, or the item's mnemonic (Alt+letter) when it has none.
                    binding = shown[name]
                    if shortcut:
                        self.assertEqual(binding, shortcut, "%s ▸ %s shows its shortcut" % (title, name))
                    else:
                        self.assertFalse(binding.startswith("Ctrl"), "%s ▸ %s: %s" % (title, name, binding))
                if title == "File":
                    self.assertIn("Export", shown)
                    export = road.find("menu item", "Export", within=menu)
                    export.click()
                    exports = popup_of(road, export)
                    self.assertEqual(sorted(menu_items(exports)),
                                     sorted(["DVD...", "iTunes...", "Movie...", "Facebook...", "YouTube..."]))
                    road.screenshot("file-menu")
                    road.dump("menu-tree.txt")
                road.key("Escape", "Escape")
                time.sleep(0.3)

            # An export command with nothing on the timeline says so.
            choose(road, "File", "Export", "Movie...")
            alert = studio.wait_dialog(road)
            self.assertIn("export video is null", dialog_texts(alert))
            road.key("Return")
            kr.wait_until(lambda: not alert.showing, 10, what="the alert to close")

            # Save writes the title just added; New Project adds a card.
            road.find("push button", "Add Text").click()
            kr.wait_until(lambda: studio.clips_on(road, "Text track"), 10, what="a title")
            projects = os.path.join(road.data_folder(), "ProjectInfo")
            folder = max(os.path.join(projects, n) for n in os.listdir(projects))
            before = os.path.getmtime(os.path.join(folder, "ProjectData"))
            choose(road, "File", "Save")
            kr.wait_until(lambda: os.path.getmtime(os.path.join(folder, "ProjectData")) > before, 10,
                          what="the project saved")
            studio.media_tab(road, "Projects")
            cards = len(road.find_all("list item", "New Project"))
            choose(road, "File", "New Project")
            kr.wait_until(lambda: len(road.find_all("list item", "New Project")) == cards + 1, 20,
                          what="a new project's card")

            # Preferences, through the menu and through its shortcut.
            choose(road, "Edit", "Preferences...")
            prefs = road.window("Preferences", timeout=10, contains=True)
            road.key("Escape")
            kr.wait_until(lambda: not prefs.showing, 10, what="the preferences window to close")
            road.key("ctrl+comma")
            prefs = road.window("Preferences", timeout=10, contains=True)
            road.key("Escape")
            kr.wait_until(lambda: not prefs.showing, 10, what="the preferences window to close")

            # The photo-sharing window and back; the project is saved on the way.
            road.find("push button", "Add Text").click()
            choose(road, "View", "Photo Sharing Window")
            sharing = road.window("Share a Photo", timeout=10)
            kr.wait_until(lambda: not window.showing, 10, what="the main window to go")
            road.screenshot("sharing-window")
            self.assertTrue(road.find("menu bar", within=sharing))
            self.assertEqual(menu_items(open_menu(road, "View")),
                             {"Slideshow Window": "Ctrl+1", "Photo Sharing Window": "Ctrl+2"})
            road.screenshot("sharing-view-menu")
            road.key("Escape")
            choose(road, "View", "Slideshow Window")
            kr.wait_until(lambda: window.showing and not sharing.showing, 10, what="the main window back")

            # The help pages open with the desktop's viewer.
            for page in ("Slideshows Help", "Text and Audio Help", "Projects and Export Help", "Support"):
                choose(road, "Help", page)
            kr.wait_until(lambda: os.path.exists(opened) and len(open(opened).read().split()) == 4, 10,
                          what="four help pages opened")
            pages = open(opened).read().split()
            self.assertTrue(any(p.endswith("README.md") for p in pages), pages)
            for page in pages:
                self.assertTrue(os.path.exists(page.replace("file://", "")), page)

            # Quit ends the program, its edit saved.
            choose(road, "File", "Quit")
            self.assertEqual(road.wait_exit(60), 0)


if __name__ == "__main__":
    kr.main()
