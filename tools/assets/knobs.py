"""Knob film strips.

Two knob families share one light and one material set:

  * the continuous knobs (129 frames): a black bakelite skirt with a fluted grip and an
    ivory index notch, under a spun-aluminium cap with an engraved ivory pointer line;
  * the stepped knobs (5 and 6 frames): the same skirt under a raised bar pointer, the
    classic look of a detented selector.

Angles are clockwise from straight up. Continuous knobs sweep KNOB_TRAVEL degrees,
frame 0 at the minimum; stepped knobs stop every STEP_ANGLE degrees, centred on up.
The panel prints its scales at exactly these angles (see layout.py).
"""

import numpy as np

import paint

KNOB_TRAVEL = 300.0
STEP_ANGLE = 60.0

LIGHT3 = np.array([-0.42, -0.70, 0.58])
LIGHT3 = LIGHT3 / np.linalg.norm(LIGHT3)
HALF = LIGHT3 + np.array([0.0, 0.0, 1.0])
HALF = HALF / np.linalg.norm(HALF)


def continuous_angle(frame, frames):
    return -KNOB_TRAVEL / 2.0 + KNOB_TRAVEL * frame / (frames - 1)


def stepped_angle(step, steps):
    return STEP_ANGLE * (step - (steps - 1) / 2.0)


def _shade(nx, ny, nz, base, kd=0.75, ka=0.28, ks=0.55, shine=30.0):
    n = np.stack([nx, ny, nz], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    diffuse = np.clip(n @ LIGHT3, 0.0, 1.0)
    specular = np.clip(n @ HALF, 0.0, 1.0) ** shine
    rgb = np.asarray(base)[None, None, :] * (ka + kd * diffuse[..., None]) + ks * specular[..., None]
    return np.clip(rgb, 0.0, 1.0)


class KnobArt:
    """Renders one knob size; the static layers are computed once for all frames."""

    def __init__(self, size, stepped, ss=3):
        self.size = size
        self.stepped = stepped
        self.ss = ss
        k = size / 167.0
        self.k = k
        self.c = size / 2.0
        self.r_skirt = 57.0 * k
        self.r_grip = 48.5 * k       # flutes run from here to the rim
        self.r_cap = 41.0 * k
        self.flutes = 40
        n = size * ss
        self.r, self.phi = paint.polar(size, size, self.c, self.c, ss)
        xs = (np.arange(n) + 0.5) / ss - self.c
        self.x = np.broadcast_to(xs[None, :], (n, n))
        self.y = np.broadcast_to(xs[:, None], (n, n))
        self._static = self._static_layers()

    # -- parts --------------------------------------------------------------------------

    def _skirt(self, angle):
        """Bakelite skirt with flutes turned by angle (radians)."""
        r, phi = self.r, self.phi
        rim = self.r_skirt
        inside = np.clip((rim - r) * self.ss + 0.5, 0, 1)
        # Outward slope near the rim, flat top inside the grip ring.
        t = np.clip((r - self.r_grip) / (rim - self.r_grip), 0, 1)
        slope = 0.25 + 1.6 * t ** 2
        radial_x, radial_y = np.sin(phi), -np.cos(phi)
        tang_x, tang_y = np.cos(phi), np.sin(phi)
        flute = np.cos(self.flutes * (phi - angle))
        in_grip = (r > self.r_grip).astype(np.float64)
        tilt = 0.9 * flute * in_grip
        nx = radial_x * slope + tang_x * tilt
        ny = radial_y * slope + tang_y * tilt
        nz = np.ones_like(r)
        rgb = _shade(nx, ny, nz, paint.BAKELITE, kd=0.9, ka=0.9, ks=0.35, shine=18.0)
        # Dark grooves between the flutes read as depth.
        rgb *= (1.0 - 0.35 * in_grip * np.clip(-flute, 0, 1) ** 2)[..., None]
        return rgb, inside

    def _cap(self):
        """Spun aluminium: the bow-tie sheen that a lathe-turned face throws back at the light."""
        r, phi = self.r, self.phi
        rc = self.r_cap
        inside = np.clip((rc - r) * self.ss + 0.5, 0, 1)
        light_phi = np.arctan2(paint.LIGHT[0], -paint.LIGHT[1])
        sheen = 0.5 + 0.5 * np.cos(2.0 * (phi - light_phi))
        edge = np.clip((r - (rc - 3.2 * self.k)) / (3.2 * self.k), 0, 1)
        # Chamfer at the rim: lit towards the light, dark away from it.
        facing = -(np.sin(phi) * paint.LIGHT[0] - np.cos(phi) * paint.LIGHT[1])
        level = 0.50 + 0.30 * sheen + edge * (0.35 * -facing)
        level = level - 0.10 * (self.y / rc) * (1 - edge)
        dark, light = np.asarray(paint.METAL_DARK), np.asarray(paint.METAL_LIGHT)
        rgb = dark[None, None, :] + (light - dark)[None, None, :] * np.clip(level, 0, 1)[..., None]
        return np.clip(rgb, 0, 1), inside

    def _static_layers(self):
        size, ss = self.size, self.ss
        skirt_alpha = paint.downsample(np.clip((self.r_skirt - self.r) * ss + 0.5, 0, 1), ss)
        shadow = paint.shadow(skirt_alpha, 4.0 * self.k + 1.0, 2.5 * self.k, 4.5 * self.k, 0.75)
        cap_rgb, cap_alpha = self._cap()
        return shadow, cap_rgb, cap_alpha

    def _pointer_mask(self, angle, r0, r1, width):
        """A round-ended line from radius r0 to r1 at angle (radians), width in pixels."""
        ux, uy = np.sin(angle), -np.cos(angle)
        along = self.x * ux + self.y * uy
        across = np.abs(-self.x * uy + self.y * ux)
        t = np.clip(along, r0, r1)
        d = np.hypot(along - t, across) - width / 2.0
        return np.clip(0.5 - d * self.ss, 0, 1)

    def _bar(self, angle):
        """The raised bar of a stepped knob: a rounded slab with bevelled edges."""
        ux, uy = np.sin(angle), -np.cos(angle)
        along = self.x * ux + self.y * uy
        across = -self.x * uy + self.y * ux
        half_len, half_w, rad = 52.0 * self.k, 13.0 * self.k, 13.0 * self.k
        qa = np.abs(along) - (half_len - rad)
        qc = np.abs(across) - (half_w - rad)
        outside = np.hypot(np.maximum(qa, 0), np.maximum(qc, 0))
        d = outside + np.minimum(np.maximum(qa, qc), 0) - rad
        inside = np.clip(0.5 - d * self.ss, 0, 1)
        bevel = 5.0 * self.k
        t = np.clip((d + bevel) / bevel, 0, 1)
        # Gradient of the distance field gives the edge normal.
        gy, gx = np.gradient(d)
        g = np.hypot(gx, gy) + 1e-9
        slope = 1.8 * t ** 1.5
        rgb = _shade(gx / g * slope, gy / g * slope, np.ones_like(d), paint.BAKELITE,
                     kd=1.0, ka=1.1, ks=0.45, shine=22.0)
        # A faint lengthwise sheen on the flat top.
        rgb = rgb + 0.05 * (1 - t)[..., None] * (0.5 - 0.5 * np.clip(self.y / (60 * self.k), -1, 1))[..., None]
        return np.clip(rgb, 0, 1), inside, along

    # -- frames -------------------------------------------------------------------------

    def frame(self, angle_deg):
        ss = self.ss
        a = np.radians(angle_deg)
        shadow, cap_rgb, cap_alpha = self._static
        skirt_rgb, skirt_alpha = self._skirt(a)
        ivory = np.asarray(paint.PRINT)

        rgb = skirt_rgb
        alpha = skirt_alpha
        # Index notch in the skirt, continuing the pointer's line.
        notch = self._pointer_mask(a, self.r_grip + 0.5 * self.k, self.r_skirt - 1.2 * self.k, 3.6 * self.k)
        rgb = rgb * (1 - notch[..., None]) + ivory * notch[..., None]

        if self.stepped:
            bar_rgb, bar_alpha, along = self._bar(a)
            # Bar shadow on the skirt.
            bar_shadow = np.roll(np.roll(bar_alpha, int(3 * self.k * ss), axis=0), int(2 * self.k * ss), axis=1)
            rgb = rgb * (1 - 0.45 * bar_shadow[..., None] * (1 - bar_alpha[..., None]))
            rgb = rgb * (1 - bar_alpha[..., None]) + bar_rgb * bar_alpha[..., None]
            line = self._pointer_mask(a, 20.0 * self.k, 47.0 * self.k, 4.2 * self.k) * bar_alpha
            rgb = rgb * (1 - line[..., None]) + ivory * line[..., None]
        else:
            # Cap shadow on the skirt, then the cap with its engraved pointer line.
            cap_shadow = np.clip((self.r_cap + 2.5 * self.k - np.hypot(self.x - 1.2 * self.k, self.y - 2.0 * self.k)) / (3.0 * self.k), 0, 1)
            rgb = rgb * (1 - 0.5 * cap_shadow[..., None] * (1 - cap_alpha[..., None]))
            rgb = rgb * (1 - cap_alpha[..., None]) + cap_rgb * cap_alpha[..., None]
            groove = self._pointer_mask(a, 12.0 * self.k, self.r_cap - 5.0 * self.k, 5.0 * self.k)
            line = self._pointer_mask(a, 12.5 * self.k, self.r_cap - 5.5 * self.k, 3.2 * self.k)
            rgb = rgb * (1 - 0.55 * groove[..., None])
            rgb = rgb * (1 - line[..., None]) + (ivory * 1.02)[None, None, :] * line[..., None]

        # Downsample premultiplied, so edge pixels keep their true colour.
        rgb = np.clip(rgb, 0, 1)
        pre = paint.downsample(np.concatenate([rgb * alpha[..., None], alpha[..., None]], axis=2), ss)
        a_out = pre[..., 3:4]
        col = np.where(a_out > 0, pre[..., :3] / np.maximum(a_out, 1e-9), 0)
        top = np.concatenate([col, a_out], axis=2)
        return paint.over(top, shadow)


def strip(size, frames, stepped):
    art = KnobArt(size, stepped)
    if stepped:
        angles = [stepped_angle(i, frames) for i in range(frames)]
    else:
        angles = [continuous_angle(i, frames) for i in range(frames)]
    return paint.stack([art.frame(a) for a in angles])
