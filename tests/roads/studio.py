"""Steps of Korvane Studio that many roads share, taken through the screen as a user takes them."""

import os
import time

import korvane_road as kr

TRACKS = ("Photo track", "Text track", "Music track", "Voice-over track")


def track(road, name):
    return road.find(None, name, timeout=20)


def slots(road):
    """The photo track's slots, left to right."""
    found = [n for n in road.find_all(None, "Slot ", contains=True) if n.name.split()[-1].isdigit()]
    return sorted(found, key=lambda n: n.extents[0])


def wait_slots(road, count, timeout=60):
    return kr.wait_until(lambda: len(slots(road)) == count and slots(road), timeout,
                         what="%d slots on the photo track" % count)


def clips_on(road, track_name):
    """The clips on a track (items of the track's list), left to right."""
    return sorted(track(road, track_name).find_all("list item"), key=lambda n: n.extents[0])


def inside(inner, outer, slack=2):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox - slack <= x and oy - slack <= y and x + w <= ox + ow + slack and y + h <= oy + oh + slack


def visible(road, node):
    """Whether a control of the timeline is drawn where the user can see it: inside its track
    and inside the timeline's visible area."""
    timeline = road.find(None, "Timeline")
    parent = node.accessible.parent
    return inside(node.extents, timeline.extents) and (parent is None or inside(node.extents, kr.Node(
        road, parent).extents))


def settled(find, what, timeout=20):
    """The control that find() returns once it has stopped sliding into place (panels and cards
    move in with an animation; a click aimed while they move lands beside them)."""
    def still():
        node = find()
        if node is None:
            return None
        before = node.extents
        time.sleep(0.4)
        return node if node.extents == before else None
    return kr.wait_until(still, timeout, what="%s in place" % what)


def type_into(road, find_field, text, what):
    """Clicks a text field once it stands still, replaces its text and checks the field took it.
    The click must give the field the keys; keys typed too early on a loaded machine are typed
    again, as a person would."""
    for attempt in range(3):
        field = settled(find_field, what)
        field.click()
        kr.wait_until(lambda: "focused" in field.states(), 5, what="%s to take the keys after a click" % what)
        road.key("ctrl+a")
        road.type(text)
        if kr.wait_until(lambda: field.text() == text, 3, what="%r in %s" % (text, what), fail=attempt == 2):
            road.key("Return")
            return field
        road.screenshot("%s-not-taken" % what.replace(" ", "-"))


def type_title(road, clip, text):
    """Chooses a title on the text track, opens it with Edit and types its text."""
    clip.click()
    road.find("push button", "Edit").click()
    type_into(road, lambda: road.find("text", "Text", timeout=10), text, "the title's text field")
    road.find("push button", "Stop Edit").click()
    kr.wait_until(lambda: [c for c in clips_on(road, "Text track") if c.name == text], 10,
                  what="the title %r on the text track" % text)


def is_open_card(card):
    """Whether a card of the Projects tab is the open project's (the chosen card, selected, may
    be another one)."""
    return "Open in the window" in card.description


def rename_project(road, old, new):
    """Renames the project of that card in the Projects tab (the open one's, when several cards
    bear the name) by typing into the card's name."""
    media_tab(road, "Projects")

    def field():
        cards = road.find_all("list item", old)
        if not cards:
            return None
        card = ([c for c in cards if is_open_card(c)] or cards)[0]
        fields = [n for n in road.find_all("text", "Project name") if inside(n.extents, card.extents)]
        return fields[0] if fields else None

    type_into(road, field, new, "the project's name field")
    kr.wait_until(lambda: road.find_all("list item", new), 10, what="the card %r" % new)
    return road.find_all("list item", new)[0]


def project_length(road):
    """The open project's length in seconds as its card in the Projects tab shows it."""
    media_tab(road, "Projects")
    cards = road.find_all("list item")
    card = [c for c in cards if is_open_card(c) and inside(c.extents, road.main_window().extents)][0]
    for label in road.find_all("label"):
        parts = label.name.split(":")
        if inside(label.extents, card.extents) and len(parts) == 3 and all(p.isdigit() for p in parts):
            return int(parts[0]) * 3600 + int(parts[1]) * 60 + int(parts[2])
    raise AssertionError("the project card shows no length")


def media_tab(road, tab, kind=None):
    """Shows a tab of the media panel ("Media", "Voice-over", "Video", "Projects") and, on the
    media tab, one kind ("Photos", "Videos", "Music")."""
    road.find("push button", tab).click()
    if kind:
        road.find("check box", kind).click()
    time.sleep(0.3)


def media_item(road, name):
    return road.find("list item", name, timeout=20)


def drag_media_to(road, name, target_point):
    """Drags the media panel's item of that name to a point of the screen."""
    road.drag(media_item(road, name).center, target_point)


def drag_photos_to_track(road, names):
    """Drags photos one by one from the media panel's Photos list to the end of the photo track."""
    media_tab(road, "Media", "Photos")
    for name in names:
        before = len(slots(road))
        photo_track = track(road, "Photo track")
        existing = slots(road)
        x = existing[-1].extents[0] + existing[-1].extents[2] + 30 if existing else photo_track.extents[0] + 40
        drag_media_to(road, name, (x, photo_track.center[1]))
        wait_slots(road, before + 1)


def choose_files(road, paths, title=None):
    """Answers an open dialog as a user does: the folder typed into the name field, then the
    files' names, quoted."""
    dialog = wait_dialog(road, title)
    field = dialog.find("text", "File name", contains=True, timeout=10)
    field.click()
    folder = os.path.dirname(paths[0])
    road.key("ctrl+a")
    road.type(folder + "/")
    road.key("Return")
    time.sleep(0.5)
    field.click()
    road.key("ctrl+a")
    road.type(" ".join('"%s"' % os.path.basename(p) for p in paths))
    road.key("Return")
    kr.wait_until(lambda: not dialog.showing, 15, what="the dialog to close")
    return dialog


def wait_dialog(road, title=None, timeout=20):
    """The newest shown window other than the main window (a dialog, sheet or alert)."""
    def lookup():
        for window in reversed(road.windows()):
            if "Korvane Studio" in window.name and window.name.endswith("Korvane Studio") and \
                    window.extents[2] > 1000:
                continue
            if title is None or title in window.name:
                return window
        return None
    return kr.wait_until(lookup, timeout, interval=0.2, what="a dialog %r" % (title or ""))


def dialog_texts(dialog):
    return " ".join(n.name for n in dialog.find_all("label"))


def answer_alert(road, timeout=20, shot=None):
    """Waits for a message, returns what it says and presses its default button (after a
    screenshot labelled `shot`, if given)."""
    alert = wait_dialog(road, timeout=timeout)
    said = kr.wait_until(lambda: dialog_texts(alert), 10, what="the message's words")
    if shot:
        road.screenshot(shot)
    road.key("Return")
    kr.wait_until(lambda: not alert.showing, 10, what="the message to close")
    return said


def import_photos(road, paths):
    before = len(slots(road))
    road.find("push button", "Import Photos").click()
    choose_files(road, paths)
    return wait_slots(road, before + len(paths), timeout=120)


def viewport_of(node, most=400):
    """The nearest enclosing control no taller than `most`: the visible area of a scrolled list."""
    parent = node.accessible.parent
    while parent is not None:
        around = kr.Node(node.road, parent)
        if around.extents[3] <= most:
            return around
        parent = parent.parent
    return None


def scroll_into_view(road, node, viewport):
    """Turns the wheel over a scrolled area until the control lies inside it, as a user scrolls
    to a tile further down."""
    for _ in range(40):
        if inside(node.extents, viewport.extents):
            return node
        below = node.extents[1] + node.extents[3] > viewport.extents[1] + viewport.extents[3]
        road.wheel(*viewport.center, 1 if below else -1)
    raise AssertionError("%s cannot be scrolled into %s" % (node, viewport))


def template_tile(road, category, name):
    """Shows a category of the template pane ("Slideshow Themes", "Motion Themes", "Transition",
    "Text Themes") and brings the tile of that template into view."""
    button = road.find("push button", category)
    if "checked" not in button.states():
        button.click()
    tile = road.find("list item", name, timeout=15)
    window = road.main_window()
    kr.wait_until(lambda: tile.extents[0] + tile.extents[2] <= window.extents[0] + window.extents[2], 10,
                  what="the template pane to slide in")
    return scroll_into_view(road, tile, viewport_of(tile, 260))


def edit_slot(road, index):
    """Chooses a slot of the photo track and opens its editors with Edit. A slideshow slot is
    chosen by its label strip at the top (a click on a photo chooses that photo)."""
    slot = slots(road)[index]
    slot.click(at=(0.5, 0.08) if len(slot.find_all("list item")) > 1 else None)
    road.find("push button", "Edit").click()
    return road.find("push button", "Stop Edit", timeout=10)


def choice_under(road, header):
    """What the first pop-up under a panel's header ("Motion:", "Transition:", "Slideshow:")
    shows: a pop-up's accessible name is its current item."""
    top = road.find("push button", header, timeout=10).extents[1]
    below = sorted((c for c in road.find_all("combo box") if c.extents[1] > top), key=lambda c: c.extents[1])
    return below[0].name if below else None


def open_export_popover(road):
    """Clicks Export; returns the window that opened (the popover) as the X server maps it."""
    before = {w["id"] for w in road.x_windows()}
    road.find("push button", "Export").click()
    return kr.wait_until(lambda: [w for w in road.x_windows() if w["id"] not in before and w["width"] > 1], 10,
                         what="the export popover")[-1]


def export_settings(road, timeout=20):
    """The export settings window (not the popover, which bears the same title while it waits)."""
    return kr.wait_until(lambda: [w for w in road.windows() if w.name == "Export" and w.extents[3] > 300], timeout,
                         interval=0.2, what="the export settings window")[0]


def choose(road, combo, item):
    """Opens a pop-up with a click and clicks one of its items."""
    combo.click()
    entry = kr.wait_until(lambda: [n for n in road.find_all("list item", item) if n.extents[2] > 0 and
                                   n.extents[1] >= 0], 10, what="the item %r of the pop-up" % item)[0]
    entry.click()
    kr.wait_until(lambda: road.find_all("combo box", item), 5, what="the pop-up to show %r" % item)


def export_row(road, title):
    return road.find(None, title, timeout=10)


def preview(road):
    return road.find(None, "Preview", timeout=20)


def wait_export_finished(road, timeout):
    """Waits until no progress window has shown for three seconds: an export may put its
    progress window up again between its steps (a DVD's movie, then the disc)."""
    def progress_windows():
        return [w for w in road.windows() if w.find_all("progress bar")]

    quiet_since = [None]

    def finished():
        if progress_windows():
            quiet_since[0] = None
            return False
        quiet_since[0] = quiet_since[0] or time.monotonic()
        return time.monotonic() - quiet_since[0] >= 3

    kr.wait_until(finished, timeout, interval=0.5, what="the export to finish")
