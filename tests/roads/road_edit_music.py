"""Edit on a song, as a user edits it: the song chosen on the music track, Edit; the audio clip
editor takes the left pane with every control inside it (none under the preview); a fade-in of
2 s chosen, the volume typed as 150 %, Done; the media panel is back, and the saved project holds
the fade and the volume."""

import os
import unittest

import korvane_road as kr
import studio
from studio import clips_on
from timeline_steps import quit_and_save, saved_records


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


class EditMusicRoad(unittest.TestCase):
    def test_fade_and_volume(self):
        with kr.Road("edit-music") as road:
            kr.make_photo(os.path.join(road.media_folder("Pictures"), "red.jpg"), "red")
            kr.make_song(os.path.join(road.media_folder("Music"), "tune.wav"), 20.0)
            road.start()
            studio.drag_photos_to_track(road, ["red.jpg"])
            studio.media_tab(road, "Media", "Music")
            studio.drag_media_to(road, "tune.wav", studio.track(road, "Music track").point(0.02, 0.5))
            clip = kr.wait_until(lambda: clips_on(road, "Music track"), 30, what="the song on the music track")[0]
            clip.click()
            road.find("push button", "Edit").click()

            done = road.find("push button", "Done", timeout=20)
            editor = kr.Node(road, done.accessible.parent)
            pane = kr.Node(road, editor.accessible.parent)
            preview = road.find("image", "Preview")
            road.screenshot("editor")
            self.assertTrue(inside(editor.extents, pane.extents), "the editor is larger than the left pane: %r in %r"
                            % (editor.extents, pane.extents))
            for control in editor.children():
                if control.showing and control.extents[2] > 0:
                    self.assertTrue(inside(control.extents, pane.extents), "%s %r lies outside the left pane %r"
                                    % (control.role, control.name, pane.extents))
                    self.assertLessEqual(control.extents[0] + control.extents[2], preview.extents[0],
                                         "%r reaches under the preview" % control.name)

            studio.choose(road, editor.find("combo box", "Fade In 0 s"), "Fade In 2 s")
            studio.type_into(road, lambda: [c for c in editor.children() if c.role == "text" and c.name == "Volume"][0],
                             "150", "the volume field")
            road.screenshot("edited", keep="audio-clip-editor-in-window")
            done.click()
            road.find("push button", "Media", timeout=20)  # the media panel is back
            road.screenshot("done")

            quit_and_save(road)
            saved = saved_records(road, "FadeInTime")
            self.assertEqual(len(saved), 1)
            self.assertAlmostEqual(saved[0]["FadeInTime"], 2.0, delta=0.01)
            self.assertAlmostEqual(saved[0]["VolumeValue"], 1.5, delta=0.01)


if __name__ == "__main__":
    kr.main()
