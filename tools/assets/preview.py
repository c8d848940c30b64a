#!/usr/bin/python3
"""Composes the editor as it will look: the panel with every control's image at its place.

    /usr/bin/python3 tools/assets/preview.py [out.png] [--needle FRAME] [--knob FRAME]

A check for the eye after changing the panel or a control image; it reads the committed
files in resources/ and writes nothing there.
"""

import argparse
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import layout  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "..", "resources")


def frame(name, frames, index):
    strip = Image.open(os.path.join(RESOURCES, name)).convert("RGBA")
    h = strip.height // frames
    return strip.crop((0, index * h, strip.width, (index + 1) * h))


def main():
    parser = argparse.ArgumentParser(description="Compose the editor from the embedded images.")
    parser.add_argument("out", nargs="?", default="editor-preview.png")
    parser.add_argument("--needle", type=int, default=110, help="needle frame 0..128")
    parser.add_argument("--knob", type=int, default=64, help="frame of the 129-frame knobs")
    args = parser.parse_args()

    panel = Image.open(os.path.join(RESOURCES, "Vorlund_BG_1100x790px.png")).convert("RGBA")

    def put(image, rect):
        x, y, w, h = rect[:4]
        if image.size != (w, h):
            image = image.resize((w, h), Image.LANCZOS)
        panel.alpha_composite(image, (x, y))

    for name, rect in layout.KNOBS.items():
        x, y, w, h, kind, _ = rect
        if kind == "ratio":
            image = frame("Vorlund_secondary_knob_100x100_5_frames.png", 5, 2)
        elif kind in ("attack", "release"):
            image = frame("Vorlund_main_knob_167x167_6_frames.png", 6, 2)
        elif w == 167:
            image = frame("Vorlund_main_knob_167x167_129_frames.png", 129, args.knob)
        else:
            image = frame("Vorlund_secondary_knob_100x100_129_frames.png", 129, args.knob)
        panel.alpha_composite(image, (x, y))

    put(frame("Vorlund_VU_needle_294x307_129_frames.png", 129, args.needle), layout.OTHERS["vuNeedleStrip"])
    mx, my = layout.OTHERS["outputMeter"][:2]
    put(frame("green_orb_55x110_129_framesL.png", 129, 100), (mx, my, 55, 110))
    put(frame("green_orb_55x110_129_framesR.png", 129, 70), (mx + 55, my, 55, 110))
    for name, lit in (("typeAButton", 1), ("typeBButton", 0), ("typeCButton", 0), ("typeDButton", 0)):
        put(frame("Vorlund_lamp_100x78.png", 2, lit), layout.BUTTONS[name])
    put(frame("Vorlund_switch_49x52.png", 2, 1), layout.BUTTONS["eqButton"])
    put(frame("Vorlund_switch_49x52.png", 2, 1), layout.BUTTONS["compButton"])
    put(frame("Vorlund_power_96x98.png", 2, 1), layout.BUTTONS["powerButton"])
    for name, image in (("saveButton", "SAVE_21x21.png"), ("deleteButton", "DEL_21x21.png"),
                        ("previousPresetButton", "BACK_21x21png"), ("nextPresetButton", "FWD_21x21.png")):
        x, y, w, _ = layout.BUTTONS[name]
        put(frame(image, 2, 0), (x, y, w, w))   # the button draws its state into its top half
    panel.save(args.out)


if __name__ == "__main__":
    main()
