"""A project damaged on disk, met through the real program: its timeline cut in half or garbage,
its record garbage, a photo removed or replaced by garbage. The user starts the program, opens
the project from the Projects tab, switches to another project and quits; every byte that was
on disk is still there, the user was told which project and why, the project is listed (as
damaged when it cannot be read), and what could be read was shown."""

import contextlib
import os
import shutil
import time
import unittest

import korvane_road as kr
import studio
from studio import answer_alert, dialog_texts


def files_under(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = file.read()
    return found


def open_card(road, name):
    """Opens the project of that card as a user does: chooses the card, then Return."""
    studio.media_tab(road, "Projects")
    card = road.find("list item", name, timeout=20)
    x, y, _, _ = card.extents
    road.click(x + 94, y + 43)  # the card's picture
    road.key("Return")
    time.sleep(1)
    return card


def quit_by_menu(road):
    road.find("menu item", "File", within=road.find("menu bar")).click()
    road.find("menu item", "Quit", timeout=10).click()


def truncate(path):
    with open(path, "r+b") as file:
        file.truncate(os.path.getsize(path) // 2)


def garbage(path, size):
    with open(path, "wb") as file:
        file.write(os.urandom(size))


def replace_with_garbage(path, size):
    os.remove(path)
    garbage(path, size)


CASES = [
    # name, damage(folder, photo), the project listed as damaged, a word the user reads, slots shown
    ("timeline cut in half", lambda f, p: truncate(os.path.join(f, "ProjectData")), True, "ProjectData", 0),
    ("timeline garbage", lambda f, p: garbage(os.path.join(f, "ProjectData"), 3000), True, "ProjectData", 0),
    ("record garbage", lambda f, p: garbage(os.path.join(f, "ProjectInfo"), 500), True, "ProjectInfo", 2),
    ("photo removed", lambda f, p: os.remove(os.path.join(f, p)), False, "missing", 2),
    ("photo replaced by garbage", lambda f, p: replace_with_garbage(os.path.join(f, p), 2000), False,
     "not a picture that can be read", 2),
]


class DamagedProjectsRoad(unittest.TestCase):
    @contextlib.contextmanager
    def program_ended(self, road):
        """A case that fails leaves no program running for the next one."""
        try:
            yield
        except Exception:
            with contextlib.suppress(Exception):
                road.screenshot("failed")
                road.dump("failed-tree-%02d.txt" % road.shots)
            raise
        finally:
            if road.program and road.program.poll() is None:
                road.program.terminate()
                try:
                    road.program.wait(20)
                except Exception:
                    road.program.kill()
                    road.program.wait(20)

    def test_a_damaged_project_is_told_and_never_written_over(self):
        with kr.Road("damaged-projects") as road:
            pictures = road.media_folder("Pictures")
            for colour in ("red", "blue"):
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour, 800, 600)
            road.start()
            studio.drag_photos_to_track(road, ["red.jpg", "blue.jpg"])
            studio.rename_project(road, "New Project", "Holiday")
            road.key("ctrl+s")
            # Project times are kept to the second, and of two equal ones the start opens the
            # older: the new project is made a second later, so the start opens it.
            time.sleep(1.2)
            road.find("push button", "New").click()
            kr.wait_until(lambda: not studio.slots(road), 20, what="the new empty project")
            quit_by_menu(road)
            self.assertEqual(road.wait_exit(60), 0)

            projects = os.path.join(road.data_folder(), "ProjectInfo")
            holiday = min(os.listdir(projects))  # the older folder
            folder = os.path.join(projects, holiday)
            photo = sorted(n for n in os.listdir(folder) if n.startswith("SourceImage"))[0]
            pristine = os.path.join(road.temp, "pristine")
            shutil.copytree(projects, pristine)

            for name, damage, listed_damaged, word, slots in CASES:
                with self.subTest(name), self.program_ended(road):
                    shutil.rmtree(projects)
                    shutil.copytree(pristine, projects)
                    damage(folder, photo)
                    before = files_under(projects)
                    road.start()
                    card_name = holiday if name == "record garbage" else "Holiday"
                    if listed_damaged:
                        said = answer_alert(road)  # told at start-up, the project not opened
                        self.assertIn(word, said)
                        self.assertIn(card_name, said)
                    studio.media_tab(road, "Projects")
                    card = road.find("list item", card_name, timeout=20)
                    self.assertEqual("cannot be read" in card.description, listed_damaged, card.description)

                    open_card(road, card_name)
                    said = answer_alert(road)
                    self.assertIn(word, said)
                    road.screenshot(name.replace(" ", "-"))
                    studio.wait_slots(road, slots, timeout=30) if slots else kr.wait_until(
                        lambda: not studio.slots(road), 10, what="an empty timeline")
                    if not listed_damaged:
                        items = [i.name for slot in studio.slots(road) for i in slot.find_all("list item")]
                        self.assertTrue([i for i in items if i.startswith(photo + " (")], items)

                    open_card(road, "New Project")
                    quit_by_menu(road)
                    self.assertEqual(road.wait_exit(60), 0)
                    self.assertEqual(files_under(projects), before, "every byte is still on disk")


if __name__ == "__main__":
    kr.main()
