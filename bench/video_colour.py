#!/usr/bin/python3
"""How faithful an MP4 of plim's colours is, beyond its PSNR (bench/video_psnr.sh).

Each compared frame of the video, decoded with the given matrix in limited range and brought
to 320 x 200 by averaging each screen pixel's area, against the PNG that --frames saved for it:
the share of pixels within 2 levels in every component, the largest error, and how much of the
fine contrast in dark areas (the mean difference of neighbouring pixels where both are dark)
the video keeps. Needs Debian's python3-numpy and python3-pil.

    bench/video_colour.py plim.mp4 FRAMES_DIR [bt601|bt709] [STEP]
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

video, frames = sys.argv[1], sys.argv[2]
matrix = sys.argv[3] if len(sys.argv) > 3 else "bt601"
step = int(sys.argv[4]) if len(sys.argv) > 4 else 10
count = len([f for f in os.listdir(frames) if f.endswith(".png")])
# Planar output: swscale's packed RGB path blends chroma between neighbouring pixels here.
decoder = subprocess.Popen(
    ["ffmpeg", "-v", "error", "-i", video, "-vf",
     f"scale=320:200:flags=area+accurate_rnd:in_color_matrix={matrix}:in_range=tv",
     "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gbrp", "-"],
    stdout=subprocess.PIPE)
within = total = largest = 0
kept = []
for n in range(count):
    raw = decoder.stdout.read(320 * 200 * 3)
    if len(raw) < 320 * 200 * 3:
        break
    if n % step:
        continue
    g, b, r = np.frombuffer(raw, np.uint8).reshape(3, 200, 320).astype(int)
    shown = np.stack([r, g, b], axis=2)
    picture = Image.open(os.path.join(frames, f"{n:06d}.png")).convert("RGB")
    if picture.size != (320, 200):
        picture = picture.resize((320, 200), Image.BOX)
    ref = np.asarray(picture).astype(int)
    error = np.abs(shown - ref)
    within += int((error.max(axis=2) <= 2).sum())
    total += error.shape[0] * error.shape[1]
    largest = max(largest, int(error.max()))
    light = ref.mean(axis=2)
    dark = (light[:, 1:] < 40) & (light[:, :-1] < 40)
    ref_contrast = np.abs(np.diff(ref, axis=1)).mean(axis=2)
    shown_contrast = np.abs(np.diff(shown, axis=1)).mean(axis=2)
    if dark.sum() > 5000 and ref_contrast[dark].mean() > 1.0:
        kept.append(shown_contrast[dark].mean() / ref_contrast[dark].mean())
decoder.kill()
print(f"{os.path.basename(video)}: every {step}th frame: {100 * within / total:.1f} % of pixels "
      f"within 2 levels, largest error {largest}; dark fine contrast kept: "
      f"{100 * np.median(kept):.0f} % (median of {len(kept)} frames)")
