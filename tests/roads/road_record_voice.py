"""Record Voice-over, as a user does it: two photos on the track, the record button, the road's
own microphone chosen in the window that asks for it, Start while a tone plays into that input, Stop
after about three seconds. The recording lies on the voice-over track from the play-head, drawn
at its length as the ruler reads it, is listed in the Voice-over tab, and the file holds the tone."""

import os
import re
import subprocess
import time
import unittest

import korvane_road as kr
import studio
from studio import clips_on
from timeline_steps import Ruler

SOUND_SUFFIXES = (".m4a", ".aac", ".wav", ".aif", ".aiff", ".caf", ".mov")


def recordings(folder):
    found = []
    for top, _, names in os.walk(folder):
        found += [os.path.join(top, n) for n in names if n.lower().endswith(SOUND_SUFFIXES)]
    return found


def loudest_db(path):
    """The loudest sample of a sound file in dB below full scale (ffmpeg's volumedetect)."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", path, "-af", "volumedetect", "-f", "null", "-"],
                         capture_output=True, text=True, timeout=60).stderr
    match = re.search(r"max_volume: (-?[\d.]+) dB", out)
    return float(match.group(1)) if match else None


class RecordVoiceRoad(unittest.TestCase):
    def test_record_three_seconds(self):
        with kr.Road("record-voice") as road:
            if not road.sink:
                raise unittest.SkipTest("no sound server")
            pictures = road.media_folder("Pictures")
            for colour in ("red", "blue"):
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            tone = kr.make_song(os.path.join(road.temp, "tone.wav"), 30.0, tone=440)
            # A microphone of the road's own that hears what plays into the road's sink (the
            # window lists inputs, not the sinks' monitors).
            microphone = road.sink + "_mic"
            module = subprocess.run(["pactl", "load-module", "module-remap-source", "master=%s.monitor" % road.sink,
                                     "source_name=" + microphone, "source_properties=device.description=" + microphone],
                                    env=road.env, capture_output=True, text=True, timeout=10).stdout.strip()
            self.assertTrue(module, "the road's microphone could not be made")
            self.addCleanup(subprocess.run, ["pactl", "unload-module", module], env=dict(road.env), timeout=10,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            road.start()
            studio.drag_photos_to_track(road, ["red.jpg", "blue.jpg"])
            ruler = Ruler(road)
            playhead = ruler.playhead_x()

            road.find("push button", "Record Voice-over").click()
            window = road.find("dialog", "Record Voice-over", timeout=20)
            studio.choose(road, window.find("combo box"), microphone)
            road.screenshot("input-chosen")
            # The tone plays into the road's own sink, whose monitor is the chosen input.
            player = subprocess.Popen(["paplay", "--device=" + road.sink, tone], env=road.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(0.5)
                window.find("push button", "Start").click()
                stop = road.find("push button", "Stop Recording", timeout=20)
                time.sleep(3)  # a person speaks for three seconds
                road.screenshot("recording")
                stop.click()
                road.find("push button", "Record Voice-over", timeout=20)
            finally:
                player.terminate()
                player.wait(10)

            clip = kr.wait_until(lambda: clips_on(road, "Voice-over track"), 30, what="the recording on the track")
            self.assertEqual(len(clip), 1)
            x, _, w, _ = clip[0].extents
            road.screenshot("recorded", keep="voice-over-recorded")
            self.assertAlmostEqual(x, playhead, delta=3, msg="the recording starts at the play-head")
            length = ruler.time_at(x + w - 1) - ruler.time_at(x)
            self.assertGreater(length, 2.0, "the recording is drawn shorter than it lasted")
            self.assertLess(length, 6.0, "the recording is drawn longer than it lasted")

            studio.media_tab(road, "Voice-over")
            kr.wait_until(lambda: road.find_all("list item"), 20, what="the recording in the Voice-over tab")
            road.screenshot("voice-over-tab")

            files = recordings(road.data_folder())
            self.assertTrue(files, "no recording was kept in the data folder")
            newest = max(files, key=os.path.getmtime)
            self.assertGreater(kr.probe(newest)["duration"], 2.0, "the recording kept is shorter than it lasted")
            loudest = loudest_db(newest)
            self.assertIsNotNone(loudest, "the recording cannot be read")
            self.assertGreater(loudest, -40.0, "the recording does not hold the tone that played into the input")


if __name__ == "__main__":
    kr.main()
