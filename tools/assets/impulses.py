"""The machines' impulse responses.

Each response is drawn from a short list of analogue-style filter stages (RBJ biquads)
excited by a unit impulse, so it is minimum-phase, smooth and decays the way the
machine it stands for would. The impulse does not sit on the first sample: it arrives
after the response's leading delay (LEADS), and on the right channel after the machine's
small azimuth offset on top of that. Every response then goes through the same finishing:

  1. a raised-cosine fade over the last part brings the tail to exactly zero,
  2. the DC content left by the truncation is taken out with a smooth low bump,
  3. the level is set so that the response has unity gain at 1 kHz, times the
     response's entry in LEVELS.

LEVELS is the one place to move a machine's loudness: the convolution loads the
responses without normalisation, so these numbers go straight into each machine's
gain. They start from the gain that puts each machine near unity at 1 kHz for a
-18 dBFS sine, given its input and output gains and the small-signal gain of its
hysteresis stage. Where that gain would push a wide-band response past full scale
(the 96 kHz decks), the level stops just short of it and the rest belongs in the
machine's output gain. The four machines the switches select are set through the
whole processor at its defaults (about 0.1 dB above the bank alone), the other six
through the bank; each sits within 0.1 dB of unity at every common rate.
"""

import math

import numpy as np
from scipy import signal

# Level of each response at 1 kHz (linear), by file name.
LEVELS = {
    "VINYL2.wav": 0.2147,
    "KITE11.wav": 0.93,
    "KITE12.wav": 0.878,
    "KITE10.wav": 0.93,
    "KITE3.wav": 0.93,
    "NEVE_1084.wav": 0.3905,
    "studer 0_dc.wav": 1.629,
    "studer 9_dc.wav": 1.803,
    "Studer A80 IR 7 5_96.wav": 4.558,
    "Studer A80 IR 15a_96.wav": 1.8795,
    "telefunken_m10 4_dc_4411.wav": 1.0,
    "telefunken_m10 7_dc_4411.wav": 1.0,
    "typeA_15_ir.wav": 0.774,
    "typeA_75_ir.wav": 0.774,
    "typeB_15_ir.wav": 0.7295,
    "typeB_75_ir.wav": 0.774,
    "typeC_15_ir.wav": 0.774,
    "typeC_75_ir.wav": 0.774,
    "typeD_15_ir.wav": 0.774,
    "typeD_75_ir.wav": 0.774,
    "Vinyl ir_dc 3_411.wav": 0.4791,
    "Vinyl ir_dc 6_411.wav": 0.4016,
}


# Leading delay of each response, in samples at the response's own rate, by file name.
#
# The machine slot reports 5 samples of its own on top of its convolution and oversampler, so
# each response's main peak must come about that late: then the machine lines up with the
# host's latency compensation. The peak, not the first sample, is what a listener (and a
# cross-correlation) hears as the arrival, and the oversampling filters of the signal chain
# move it a little differently at each "os" setting (about 1.6 samples between off and 8x), so
# the figures sit where broadband noise through the whole processor lines up with the reported
# latency within a sample at every "os", at 44.1 and 48 kHz alike; the 44.1 kHz responses come
# out 0.09 of their lead later at 48 kHz, which leaves less than a tenth of a sample to spare.
# Move them only together with the measurement through the processor (MachineDelayTests).
#
# A fixed time cannot be a fixed number of samples at every rate: at 88.2 and 96 kHz the
# machines arrive 2.5 to 6 samples later than reported, at 176.4 and 192 kHz 10 to 16 samples
# (about 0.03 to 0.08 ms).
#
# The lead also keeps JUCE's resampling of the response (linear interpolation) from losing the
# first sample's share, which cost up to 3 dB at 192 kHz when a response started on its first
# sample.
LEADS = {
    "VINYL2.wav": 3.32,
    "KITE11.wav": 3.51,
    "KITE12.wav": 3.51,
    "KITE10.wav": 3.51,
    "KITE3.wav": 3.51,
    "NEVE_1084.wav": 3.61,
    "studer 0_dc.wav": 6.75,
    "studer 9_dc.wav": 6.58,
    "Studer A80 IR 7 5_96.wav": 2.6,
    "Studer A80 IR 15a_96.wav": 6.44,
    "telefunken_m10 4_dc_4411.wav": 3.5,
    "telefunken_m10 7_dc_4411.wav": 3.5,
    "typeA_15_ir.wav": 6.87,
    "typeA_75_ir.wav": 6.87,
    "typeB_15_ir.wav": 6.87,
    "typeB_75_ir.wav": 6.87,
    "typeC_15_ir.wav": 6.87,
    "typeC_75_ir.wav": 6.87,
    "typeD_15_ir.wav": 6.87,
    "typeD_75_ir.wav": 6.87,
    "Vinyl ir_dc 3_411.wav": 2.9,
    "Vinyl ir_dc 6_411.wav": 3.48,
}


# --- filter stages -----------------------------------------------------------------------

def _biquad(kind, rate, freq, q=0.7071, gain_db=0.0):
    """RBJ cookbook biquad (b, a)."""
    w0 = 2.0 * np.pi * freq / rate
    cosw, sinw = np.cos(w0), np.sin(w0)
    alpha = sinw / (2.0 * q)
    a_lin = 10.0 ** (gain_db / 40.0)
    if kind == "hp":
        b = [(1 + cosw) / 2, -(1 + cosw), (1 + cosw) / 2]
        a = [1 + alpha, -2 * cosw, 1 - alpha]
    elif kind == "lp":
        b = [(1 - cosw) / 2, 1 - cosw, (1 - cosw) / 2]
        a = [1 + alpha, -2 * cosw, 1 - alpha]
    elif kind == "bell":
        b = [1 + alpha * a_lin, -2 * cosw, 1 - alpha * a_lin]
        a = [1 + alpha / a_lin, -2 * cosw, 1 - alpha / a_lin]
    elif kind == "allpass":
        b = [1 - alpha, -2 * cosw, 1 + alpha]
        a = [1 + alpha, -2 * cosw, 1 - alpha]
    elif kind in ("lowshelf", "highshelf"):
        sq = 2.0 * np.sqrt(a_lin) * alpha
        sign = 1.0 if kind == "lowshelf" else -1.0
        b = [a_lin * ((a_lin + 1) - sign * (a_lin - 1) * cosw + sq),
             sign * 2 * a_lin * ((a_lin - 1) - sign * (a_lin + 1) * cosw),
             a_lin * ((a_lin + 1) - sign * (a_lin - 1) * cosw - sq)]
        a = [(a_lin + 1) + sign * (a_lin - 1) * cosw + sq,
             -sign * 2 * ((a_lin - 1) + sign * (a_lin + 1) * cosw),
             (a_lin + 1) + sign * (a_lin - 1) * cosw - sq]
    else:
        raise ValueError(kind)
    return np.array(b) / a[0], np.array(a) / a[0]


_ALLPASS_ORDER = 3


def _onset(delay):
    """The first sample that a response delayed by `delay` samples may use."""
    if delay < _ALLPASS_ORDER - 0.5:
        raise ValueError("a leading delay needs at least %.1f samples" % (_ALLPASS_ORDER - 0.5))
    return int(np.floor(delay - (_ALLPASS_ORDER - 0.5)))


def _excitation(frames, delay):
    """A unit impulse delayed by `delay` samples (at least 2.5): whole samples of silence, then
    a third-order Thiran all-pass for the rest. Being causal, it puts nothing before the
    onset, unlike a windowed sinc, whose pre-ringing would have to be cut off; its delay
    stays flat far enough up the band that the response's peak moves with `delay`."""
    order = _ALLPASS_ORDER
    whole = _onset(delay)
    rest = delay - whole                          # in [2.5, 3.5), where the all-pass is most even
    a = [1.0]
    for k in range(1, order + 1):
        product = 1.0
        for n in range(order + 1):
            product *= (rest - order + n) / (rest - order + k + n)
        a.append((-1) ** k * math.comb(order, k) * product)
    x = np.zeros(frames)
    x[whole] = 1.0
    return signal.lfilter(a[::-1], a, x)


def _run(stages, rate, frames, delay):
    x = _excitation(frames, delay)
    for stage in stages:
        kind, freq = stage[0], stage[1]
        q = stage[2] if len(stage) > 2 else 0.7071
        gain = stage[3] if len(stage) > 3 else 0.0
        # Keep every corner safely below Nyquist at 44.1 kHz.
        freq = min(freq, 0.45 * rate)
        b, a = _biquad(kind, rate, freq, q, gain)
        x = signal.lfilter(b, a, x)
    return x


def _finish(x, fade_fraction, onset):
    """Fade the tail to zero and take out the DC the truncation leaves."""
    frames = len(x)
    fade = max(8, int(frames * fade_fraction))
    window = np.ones(frames)
    window[-fade:] = 0.5 * (1.0 + np.cos(np.pi * np.arange(1, fade + 1) / fade))
    x = x * window
    # A smooth bump from the onset to the end carries the correction at the lowest
    # frequencies, where it changes the audible response least, and leaves the silence
    # before the onset silent.
    span = frames - onset
    bump = np.zeros(frames)
    bump[onset:] = np.sin(np.pi * (np.arange(span) + 0.5) / span) ** 2
    bump *= window
    return x - bump * (x.sum() / bump.sum())


def _gain_at(x, rate, freq):
    n = np.arange(len(x))
    return abs(np.sum(x * np.exp(-2j * np.pi * freq * n / rate)))


# --- the machines --------------------------------------------------------------------------
#
# Each entry: file name -> (rate, frames, bits, channels, extensible, stages, right-channel
# extras (azimuth delay in samples, extra stages), character).

def _tape(rate, bump_hz, bump_db, hf_corner, hf_q, hp_hz=18.0, extra=()):
    """A tape path: low-frequency head bump with the dip above it, high-frequency loss."""
    return [("hp", hp_hz, 0.6),
            ("bell", bump_hz, 1.4, bump_db),
            ("bell", bump_hz * 2.1, 1.8, -bump_db * 0.45),
            ("lp", hf_corner, hf_q)] + list(extra)


MACHINES = {
    # Console channel: transformer-coupled input, a touch of low-end weight and of presence,
    # a gentle top beyond the audio band.
    "NEVE_1084.wav": (44100, 5836, 24, 2, False,
                      [("hp", 11.0, 0.6), ("lowshelf", 70.0, 0.7, 0.9), ("bell", 3200.0, 0.8, 0.7),
                       ("lp", 21000.0, 0.6)],
                      (0.15, [("bell", 3300.0, 0.8, 0.1)]),
                      "console channel: transformer weight below 100 Hz, soft presence at 3 kHz"),
    # Four tape paths of one small deck family at 7.5 ips and one at 3.75 ips.
    "KITE11.wav": (44100, 9866, 24, 2, False,
                   _tape(44100, 38.0, 2.2, 15500.0, 0.65, extra=[("highshelf", 9000.0, 0.7, -0.8)]),
                   (0.3, []), "deck at 7.5 ips, cool alignment: head bump at 38 Hz, top eased"),
    "KITE12.wav": (44100, 3620, 24, 2, False,
                   _tape(44100, 40.0, 2.5, 16500.0, 0.7),
                   (0.25, []), "deck at 7.5 ips, house alignment: head bump at 40 Hz, HF loss above 15 kHz"),
    "KITE10.wav": (44100, 12465, 24, 2, False,
                   _tape(44100, 36.0, 2.8, 17000.0, 0.8, extra=[("highshelf", 8000.0, 0.7, 0.6)]),
                   (0.35, []), "deck at 7.5 ips, hot alignment: bigger bump, lifted top before the roll-off"),
    "KITE3.wav": (44100, 4537, 24, 2, False,
                  _tape(44100, 30.0, 3.0, 11000.0, 0.6, hp_hz=25.0),
                  (0.6, []), "deck at 3.75 ips: low bump at 30 Hz, dark top from 10 kHz"),
    # Mastering deck, 15 and 30 ips, measured with the DC path blocked.
    "studer 0_dc.wav": (96000, 48828, 24, 2, False,
                        _tape(96000, 50.0, 1.8, 22000.0, 0.65, hp_hz=12.0),
                        (0.5, []), "mastering deck at 15 ips: bump at 50 Hz, flat to 20 kHz"),
    "studer 9_dc.wav": (96000, 47060, 24, 2, False,
                        _tape(96000, 80.0, 1.2, 22000.0, 0.6, hp_hz=14.0),
                        (0.4, []), "mastering deck at 30 ips: shallow bump at 80 Hz, open top to 20 kHz"),
    # Multitrack deck at 7.5 and 15 ips.
    "Studer A80 IR 7 5_96.wav": (96000, 33012, 24, 2, False,
                                 _tape(96000, 34.0, 2.6, 11500.0, 0.65,
                                       extra=[("allpass", 3500.0, 0.5), ("allpass", 7000.0, 0.5)]),
                                 (0.8, []), "multitrack at 7.5 ips: bump at 34 Hz, -3 dB near 11 kHz, the record/replay phase shift smearing the top"),
    "Studer A80 IR 15a_96.wav": (96000, 31160, 24, 2, False,
                                 _tape(96000, 48.0, 2.0, 19000.0, 0.7),
                                 (0.6, []), "multitrack at 15 ips: bump at 48 Hz, open top to 18 kHz"),
    # Broadcast deck at 7.5 and 15 ips.
    "telefunken_m10 4_dc_4411.wav": (44100, 22271, 24, 2, False,
                                     _tape(44100, 33.0, 2.4, 14000.0, 0.6, extra=[("bell", 700.0, 0.9, 0.4)]),
                                     (0.3, []), "broadcast deck at 7.5 ips: round low mids, soft top"),
    "telefunken_m10 7_dc_4411.wav": (44100, 21239, 24, 2, False,
                                     _tape(44100, 46.0, 1.9, 17500.0, 0.65, extra=[("bell", 700.0, 0.9, 0.3)]),
                                     (0.25, []), "broadcast deck at 15 ips: tighter bump, clearer top"),
    # Vinyl: rumble filter, a little low-mid warmth, the cartridge's high resonance and its fall.
    "VINYL2.wav": (44100, 7588, 24, 2, False,
                   [("hp", 22.0, 0.8), ("bell", 180.0, 0.8, 0.8), ("bell", 14000.0, 2.0, 1.6),
                    ("lp", 17500.0, 0.9)],
                   (0.9, [("bell", 2500.0, 1.0, -0.3)]),
                   "vinyl: rumble filter at 22 Hz, warm low mids, cartridge peak at 14 kHz"),
    "Vinyl ir_dc 3_411.wav": (44100, 22200, 16, 2, False,
                              [("hp", 28.0, 0.9), ("bell", 220.0, 0.7, 1.2), ("bell", 12000.0, 1.6, 1.0),
                               ("lp", 13500.0, 0.8)],
                              (1.1, []), "worn pressing: stronger rumble filter, dark top from 12 kHz"),
    "Vinyl ir_dc 6_411.wav": (44100, 19081, 24, 2, False,
                              [("hp", 20.0, 0.75), ("bell", 160.0, 0.8, 0.6), ("bell", 15500.0, 2.2, 1.8),
                               ("lp", 19000.0, 0.9)],
                              (0.7, []), "fresh pressing: clean low end, bright cartridge peak"),
}

# Short high-frequency signatures of four tape formulations, at 15 and 7.5 ips (mono, 96 kHz).
# They hold no low-frequency behaviour: 1024 samples are too short for a head bump.
_FORMULATIONS = {
    "A": ("low-noise formulation", 1.0, 0.0),
    "B": ("high-output formulation", 1.15, 0.8),
    "C": ("older ferric formulation", 0.85, -0.6),
    "D": ("back-coated formulation", 1.05, 0.3),
}
for _letter, (_what, _reach, _presence) in _FORMULATIONS.items():
    for _speed, _corner in (("15", 20000.0), ("75", 13000.0)):
        MACHINES["type%s_%s_ir.wav" % (_letter, _speed)] = (
            96000, 1024, 16, 1, True,
            [("hp", 120.0, 0.5), ("bell", 4500.0, 0.9, _presence), ("lp", _corner * _reach, 0.7)],
            (0.0, []),
            "%s at %s ips: HF loss from %.0f kHz" % (_what, "15" if _speed == "15" else "7.5",
                                                    _corner * _reach / 1000.0))


def render(name):
    """(samples shaped (frames, channels), rate, bits, extensible) of one response."""
    rate, frames, bits, channels, extensible, stages, (azimuth, right_extra), _ = MACHINES[name]
    lead = LEADS[name]
    out = [_run(stages, rate, frames, lead)]
    if channels == 2:
        out.append(_run(stages + right_extra, rate, frames, lead + azimuth))
    fade_fraction = 0.25 if frames > 2048 else 0.4
    onset = _onset(lead)
    out = [_finish(ch, fade_fraction, onset) for ch in out]
    scale = LEVELS[name] / _gain_at(out[0], rate, 1000.0)
    samples = np.stack(out, axis=1) * scale
    peak = np.max(np.abs(samples))
    if peak >= 0.99:
        raise ValueError("%s: level %.3f would clip (peak %.3f)" % (name, LEVELS[name], peak))
    return samples, rate, bits, extensible
