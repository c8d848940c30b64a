"""Drawing helpers shared by the images: cairo surfaces, numpy pixels, shadows, PNG output.

Pixels travel as float arrays of shape (h, w, 4), straight (not premultiplied) RGBA in 0..1.
Light falls from the upper left on every image, so shadows go down and to the right.
"""

import io

import cairo
import numpy as np
from PIL import Image
from scipy import ndimage

# The house palette (RGB 0..1).
def hex_rgb(code):
    return tuple(int(code[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


PANEL_TOP = hex_rgb("#3b4045")
PANEL_BOTTOM = hex_rgb("#25292d")
PLATE = hex_rgb("#1b1e21")
PLATE_EDGE_LIGHT = hex_rgb("#555b61")
PRINT = hex_rgb("#ebe1cb")        # labels
PRINT_DIM = hex_rgb("#a59d8c")    # scale numbers and small print
AMBER = hex_rgb("#ffb347")
AMBER_DARK = hex_rgb("#4a2e0e")
RED = hex_rgb("#e0492f")
GREEN = hex_rgb("#62ff74")
GREEN_DARK = hex_rgb("#0c2411")
METAL_LIGHT = hex_rgb("#e4e6e9")
METAL_DARK = hex_rgb("#5d6268")
BAKELITE = hex_rgb("#131415")
METER_FACE = hex_rgb("#f2e6c4")
METER_INK = hex_rgb("#2b2620")

LIGHT = np.array([-0.45, -0.75])  # direction the light comes from (x right, y down)
LIGHT = LIGHT / np.linalg.norm(LIGHT)


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(s)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    return s, ctx


def to_array(s):
    """cairo ARGB32 (premultiplied, BGRA in memory) -> straight RGBA floats."""
    s.flush()
    h, w, stride = s.get_height(), s.get_width(), s.get_stride()
    raw = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)[:, :w * 4].reshape(h, w, 4)
    bgra = raw.astype(np.float64) / 255.0
    alpha = bgra[..., 3:4]
    rgb = np.where(alpha > 0, bgra[..., 2::-1] / np.maximum(alpha, 1e-9), 0.0)
    return np.concatenate([np.clip(rgb, 0, 1), alpha], axis=2)


def from_array(a):
    """Straight RGBA floats -> a new cairo surface."""
    h, w = a.shape[:2]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    pre = np.empty((h, w, 4))
    pre[..., :3] = a[..., 2::-1] * a[..., 3:4]
    pre[..., 3] = a[..., 3]
    buf = np.zeros((h, stride), dtype=np.uint8)
    buf[:, :w * 4] = np.round(np.clip(pre, 0, 1) * 255).astype(np.uint8).reshape(h, w * 4)
    s.get_data()[:] = buf.tobytes()
    s.mark_dirty()
    return s


def over(top, bottom):
    """Porter-Duff over of straight RGBA arrays."""
    ta, ba = top[..., 3:4], bottom[..., 3:4]
    out_a = ta + ba * (1 - ta)
    rgb = (top[..., :3] * ta + bottom[..., :3] * ba * (1 - ta)) / np.maximum(out_a, 1e-9)
    return np.concatenate([np.where(out_a > 0, rgb, 0), out_a], axis=2)


def layer(w, h, draw):
    """Runs draw(ctx) on a fresh transparent surface and returns its pixels."""
    s, ctx = surface(w, h)
    draw(ctx)
    return to_array(s)


def shadow(alpha, blur, dx, dy, opacity, colour=(0, 0, 0)):
    """A soft drop shadow of an alpha mask."""
    a = ndimage.shift(alpha, (dy, dx), order=1, mode="constant")
    a = ndimage.gaussian_filter(a, blur) * opacity
    out = np.zeros(alpha.shape + (4,))
    out[..., :3] = colour
    out[..., 3] = np.clip(a, 0, 1)
    return out


def disc_mask(w, h, cx, cy, r, ss=4):
    """Anti-aliased disc coverage (supersampled)."""
    ys = (np.arange(h * ss) + 0.5) / ss
    xs = (np.arange(w * ss) + 0.5) / ss
    d = np.hypot(xs[None, :] - cx, ys[:, None] - cy)
    m = (d <= r).astype(np.float64)
    return m.reshape(h, ss, w, ss).mean(axis=(1, 3))


def polar(w, h, cx, cy, ss=1):
    """Per-pixel radius and angle (radians, 0 = up, clockwise) about a centre."""
    ys = (np.arange(h * ss) + 0.5) / ss
    xs = (np.arange(w * ss) + 0.5) / ss
    dx = xs[None, :] - cx
    dy = ys[:, None] - cy
    return np.hypot(dx, dy), np.arctan2(dx, -dy)


def downsample(a, ss):
    h, w = a.shape[0] // ss, a.shape[1] // ss
    return a.reshape(h, ss, w, ss, *a.shape[2:]).mean(axis=(1, 3))


def rgba(colour, alpha=1.0):
    return tuple(colour) + (alpha,)


def to_bytes(a):
    """8-bit RGBA: transparent pixels carry black so the strips compress well."""
    px = np.round(np.clip(a, 0, 1) * 255).astype(np.uint8)
    px[px[..., 3] == 0] = 0
    return px


def save_png(a, path):
    img = Image.fromarray(to_bytes(a), "RGBA")
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=True, compress_level=9)
    with open(path, "wb") as f:
        f.write(buf.getvalue())


def stack(frames):
    return np.concatenate(frames, axis=0)
