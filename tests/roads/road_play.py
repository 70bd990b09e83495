"""Play, as a user does: two photos and a song on the tracks, the play button pressed for two
seconds; the preview changes on the screen and the sound reaches the sound server."""

import os
import time
import unittest

import korvane_road as kr
import studio


class PlayRoad(unittest.TestCase):
    def test_play_two_seconds(self):
        with kr.Road("play") as road:
            pictures, music = road.media_folder("Pictures"), road.media_folder("Music")
            kr.make_pattern_photo(os.path.join(pictures, "pattern.jpg"))
            kr.make_photo(os.path.join(pictures, "blue.jpg"), "blue")
            kr.make_song(os.path.join(music, "tune.wav"), 20.0)
            road.start()
            studio.drag_photos_to_track(road, ["pattern.jpg", "blue.jpg"])
            studio.media_tab(road, "Media", "Music")
            studio.drag_media_to(road, "tune.wav", studio.track(road, "Music track").point(0.02, 0.5))
            kr.wait_until(lambda: studio.track(road, "Music track").find_all(None, "tune", contains=True), 30,
                          what="the song on the music track")

            preview = studio.preview(road)
            time_display = road.find(None, "Play time", contains=True)
            still = road.grab(preview)
            shown_before = time_display.description
            road.screenshot("before-play")

            listener = road.listen()
            time.sleep(1)
            road.find("push button", "Play").click()
            pause = road.find("push button", "Pause", timeout=30)  # playing: the button offers Pause
            time.sleep(2)
            heard = listener.stop() if listener else None
            moving = road.grab(preview)
            road.screenshot("playing", keep="playing")
            pause.click()

            self.assertGreater(still.difference(moving), 2.0, "the preview did not change while playing")
            self.assertNotEqual(time_display.description, shown_before, "the time display did not move")
            if heard is not None:
                self.assertGreater(heard, 0.01, "the sound server received no sound from the player")


if __name__ == "__main__":
    kr.main()
