"""Import Music, as a user does it: with the play-head in the second slot, two 4 s songs chosen in
the file dialog one after the other; the first starts at the play-head, the second right after
it, each drawn at its own length as the ruler reads it; a file with no sound dragged from the media
panel onto the track is refused with a message naming it; the saved project holds those times."""

import os
import unittest

import korvane_road as kr
import studio
from studio import clips_on
from timeline_steps import EIGHT, Ruler, drag_photos_along_the_row, quit_and_save, saved_records


class ImportMusicRoad(unittest.TestCase):
    def test_import_music_at_the_playhead(self):
        with kr.Road("tracks-import-music") as road:
            pictures = road.media_folder("Pictures")
            for colour in EIGHT[:3]:
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            elsewhere = os.path.join(road.temp, "songs")
            os.makedirs(elsewhere)
            songs = [kr.make_song(os.path.join(elsewhere, name), 4.0) for name in ("first.wav", "second.wav")]
            with open(os.path.join(road.media_folder("Music"), "broken.mp3"), "wb") as file:
                file.write(b"ID3 and then no sound at all\n" * 40)
            road.start()
            drag_photos_along_the_row(road, [c + ".jpg" for c in EIGHT[:3]])

            second_slot = studio.slots(road)[1]
            ruler = Ruler(road)
            start = ruler.time_at(second_slot.center[0])
            playhead = ruler.playhead_x()
            shown = []
            for path in songs:
                road.find("push button", "Import Music").click()
                studio.choose_files(road, [path])
                clips = kr.wait_until(lambda: len(clips_on(road, "Music track")) == len(shown) + 1 and
                                      clips_on(road, "Music track"), 30, what="the imported song")
                shown = clips
            road.screenshot("two-songs")
            first, second = shown
            self.assertAlmostEqual(first.extents[0], playhead, delta=3, msg="the first song starts at the play-head")
            self.assertAlmostEqual(second.extents[0], first.extents[0] + first.extents[2], delta=2,
                                   msg="the second follows the first")
            times = []
            for clip in shown:
                x, _, w, _ = clip.extents
                times.append((ruler.time_at(x), ruler.time_at(x + w - 1)))
            self.assertAlmostEqual(times[0][0], start, delta=0.12)
            for begin, end in times:
                self.assertAlmostEqual(end - begin, 4.0, delta=0.2, msg="a song is drawn at its own length")

            # A file with no sound, dropped on the track, is refused with a message naming it.
            studio.media_tab(road, "Media", "Music")
            studio.drag_media_to(road, "broken.mp3", (second.extents[0] + second.extents[2] + 60,
                                                      studio.track(road, "Music track").center[1]))
            said = studio.answer_alert(road, shot="no-sound-refused")
            self.assertIn("broken.mp3", said)
            self.assertEqual(len(clips_on(road, "Music track")), 2)

            quit_and_save(road)
            saved = sorted(saved_records(road, "ItemStartTime"), key=lambda r: r["ItemStartTime"])
            self.assertEqual(len(saved), 2)
            for record, (begin, end) in zip(saved, times):
                self.assertAlmostEqual(record["ItemStartTime"], begin, delta=0.12)
                self.assertAlmostEqual(record["ItemEndTime"], end, delta=0.12)


if __name__ == "__main__":
    kr.main()
