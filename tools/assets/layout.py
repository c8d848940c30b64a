"""The front panel's geometry, in the editor's 1100 x 790 design pixels.

Every control rectangle here is the one the editor gives that control; the panel prints
labels and scales around them and leaves the rectangles themselves to the controls'
own images. The scales use the knob strips' angles (knobs.py) and the parameter ranges
and step tables of the plug-in, so a pointer always lands on its printed value.
"""

import math

DESIGN_W, DESIGN_H = 1100, 790

# name: (x, y, w, h, kind, label)
KNOBS = {
    "Knob1": (373, 572, 100, 100, "drive", "DRIVE"),
    "Knob2": (33, 378, 167, 167, "threshold", "THRESHOLD"),
    "knob3": (712, 365, 167, 167, "eq", "LOW"),
    "Knob4": (790, 558, 100, 100, "lowcut", "LOW CUT"),
    "knob5": (828, 207, 167, 167, "eq", "MID"),
    "knob6": (901, 378, 167, 167, "eq", "HIGH"),
    "Knob7": (500, 585, 100, 100, "drywet", "DRY/WET"),
    "Knob8": (626, 572, 100, 100, "output", "OUTPUT"),
    "Knob9": (211, 558, 100, 100, "ratio", "RATIO"),
    "Knob10": (108, 207, 167, 167, "attack", "ATTACK"),
    "Knob11": (223, 365, 167, 167, "release", "RELEASE"),
}

BUTTONS = {
    "saveButton": (553, 745, 21, 42),
    "deleteButton": (631, 745, 21, 42),
    "previousPresetButton": (481, 744, 21, 42),
    "nextPresetButton": (503, 744, 21, 42),
    "eqButton": (729, 266, 49, 52),
    "compButton": (323, 266, 49, 52),
    "powerButton": (68, 552, 96, 98),
    "typeAButton": (387, 510, 100, 78),
    "typeBButton": (462, 520, 100, 78),
    "typeCButton": (539, 520, 100, 78),
    "typeDButton": (613, 510, 100, 78),
}

OTHERS = {
    "presetBox": (243, 739, 245, 30),
    "oversamplingBox": (833, 744, 75, 21),
    "vuNeedleStrip": (425, 235, 250, 126),
    "outputMeter": (495, 355, 110, 110),
}

MACHINE_LABELS = {
    "typeAButton": "CONSOLE",
    "typeBButton": "TAPE 7.5",
    "typeCButton": "TAPE 15",
    "typeDButton": "VINYL",
}


def centre(rect):
    x, y, w, h = rect[:4]
    return x + w / 2.0, y + h / 2.0


# --- knob scales ---------------------------------------------------------------------------

TRAVEL = 300.0     # continuous knobs, degrees, clockwise from up (knobs.KNOB_TRAVEL)
STEP = 60.0        # stepped knobs (knobs.STEP_ANGLE)


def linear_angle(value, lo, hi):
    return -TRAVEL / 2.0 + TRAVEL * (value - lo) / (hi - lo)


def output_angle(value):
    """The output knob's look skews its travel so that -9.7 dB sits at mid travel."""
    lo, hi = -81.0, 10.0
    e = -math.log(2.0) / math.log((-9.7 - lo) / (hi - lo))
    return -TRAVEL / 2.0 + TRAVEL * ((value - lo) / (hi - lo)) ** e


def step_angle(index, steps):
    return STEP * (index - (steps - 1) / 2.0)


def scale(kind):
    """(major ticks as (angle, text), minor tick angles, unit) for a knob kind."""
    if kind == "threshold":
        return ([(linear_angle(v, 0, 25), str(v)) for v in (0, 5, 10, 15, 20, 25)],
                [linear_angle(v, 0, 25) for v in range(26)], "dB")
    if kind == "eq":
        return ([(linear_angle(v, -10, 10), ("+%d" % v) if v > 0 else str(v)) for v in (-10, -5, 0, 5, 10)],
                [linear_angle(v, -10, 10) for v in range(-10, 11)], "dB")
    if kind == "drive":
        # Numbers at thirds of the travel: the top of the scale sits under the Console lamp.
        return ([(linear_angle(v, 0, 24), str(v)) for v in (0, 8, 16, 24)],
                [linear_angle(v, 0, 24) for v in range(0, 25, 2)], "dB")
    if kind == "lowcut":
        return ([(linear_angle(v, 20, 60), str(v)) for v in (20, 30, 40, 50, 60)],
                [linear_angle(v, 20, 60) for v in range(20, 61, 5)], "Hz")
    if kind == "drywet":
        return ([(linear_angle(0, 0, 100), "DRY"), (linear_angle(50, 0, 100), "50"),
                 (linear_angle(100, 0, 100), "WET")],
                [linear_angle(v, 0, 100) for v in range(0, 101, 10)], "%")
    if kind == "output":
        # -10 dB sits near the top, under the Vinyl lamp: it gets a tick but no number.
        marks = (-40, -20, 0, 10)
        return ([(output_angle(v), ("+%d" % v) if v > 0 else str(v)) for v in marks],
                [output_angle(v) for v in (-81, -60, -50, -40, -30, -20, -15, -10, -5, 0, 5, 10)], "dB")
    if kind == "ratio":
        # Knob steps 1..5 choose 2:1, 4:1, 8:1, 20:1 and 16:1 with the saturation stage.
        texts = ("2:1", "4:1", "8:1", "20:1", "16:1")
        return ([(step_angle(i, 5), t) for i, t in enumerate(texts)], [], "")
    if kind == "attack":
        # Knob steps 1..6 choose 0 (instant), 0.02, 0.15, 0.41, 0.67 and 10 ms.
        texts = ("0", ".02", ".15", ".41", ".67", "10")
        return ([(step_angle(i, 6), t) for i, t in enumerate(texts)], [], "ms")
    if kind == "release":
        # Knob steps 1..6 choose 50, 225, 400, 575, 750 and 925 ms.
        texts = ("50", "225", "400", "575", "750", "925")
        return ([(step_angle(i, 6), t) for i, t in enumerate(texts)], [], "ms")
    raise ValueError(kind)


# --- gain-reduction meter ------------------------------------------------------------------

NEEDLE_RECT = OTHERS["vuNeedleStrip"]
NEEDLE_PIVOT = (125.0, 118.0)      # in the needle frame
NEEDLE_SWEEP = 48.0                # degrees either side of up
NEEDLE_LENGTH = 96.0               # the tip reaches just past the scale arc
METER_ARC = 88.0                   # radius of the printed scale arc about the pivot
NEEDLE_HIDDEN = 27.0               # the blade starts under the pivot cover


def needle_angle(frame):
    """Needle angle of a strip frame (0..128), degrees clockwise from up."""
    return -NEEDLE_SWEEP + 2.0 * NEEDLE_SWEEP * frame / 128.0


def needle_value(reduction_db):
    """Where the processor's needle settles for a steady gain reduction of reduction_db dB
    (a positive amount; the compressor reports it as a negative gain)."""
    b = 10.0 ** ((-reduction_db - 0.2) / 20.0)
    y = (0.000265126 + 0.3941142 * b + 1.47376 * b ** 2 - 2.784559 * b ** 3
         + 3.744436 * b ** 4 - 1.828593 * b ** 5)
    return min(max(y, 0.0), 1.0)


def reduction_angle(reduction_db):
    """Scale position of a gain reduction (positive dB): where the needle settles, as an angle."""
    return needle_angle(min(129.0 * needle_value(reduction_db), 128.0))


METER_MARKS = (0, 1, 2, 3, 4, 6, 10, 20)          # printed, dB of reduction
METER_TICKS = (0, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10, 15, 20)
