#!/bin/sh
# Measures how close an MP4 of plim is to the frames the screen showed: each frame of the video
# against the PNG that `--frames` saved for it (frame N of the video is NNNNNN.png; the closing
# text screen after the last PNG is not compared), both brought to 320 x 200 by averaging the
# area of each screen pixel (a 2 x 2 block of the 640 x 400 video), compared in RGB. The video
# is decoded with the colour matrix and range its own tags declare, so wrong tags show as lost
# decibels. At a rate below the display's (--video-rate 60, 50, 30) output frame k is compared
# with the frame the screen showed at its moment k / rate. Prints the median, lowest and highest
# per-frame PSNR and the file's size.
#
#   plim --headless --seed 1 --dir RUN --frames FRAMES --video plim.mp4
#   bench/video_psnr.sh plim.mp4 FRAMES [STEP]    # STEP: every STEP-th frame only
set -eu
video=${1:?usage: video_psnr.sh VIDEO FRAMES_DIR [STEP]}
frames=${2:?usage: video_psnr.sh VIDEO FRAMES_DIR [STEP]}
step=${3:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/plim-psnr-XXXXXX")
trap 'rm -rf "$work"' EXIT

tags=$(ffprobe -v error -select_streams v:0 -show_entries stream=color_space,color_range,avg_frame_rate \
  -of default=nw=1 "$video")
space=$(echo "$tags" | sed -n 's/^color_space=//p')
range=$(echo "$tags" | sed -n 's/^color_range=//p')
case $space in
  bt709) matrix=bt709 ;;
  bt470bg | smpte170m) matrix=bt601 ;;
  *) echo "video_psnr: the video declares no colour matrix ($space)" >&2; exit 1 ;;
esac
case $range in
  tv) inrange=tv ;;
  pc) inrange=pc ;;
  *) echo "video_psnr: the video declares no colour range ($range)" >&2; exit 1 ;;
esac

count=$(ls "$frames" | grep -c '\.png$')
rate=$(echo "$tags" | sed -n 's/^avg_frame_rate=//p')
shown=$frames
if [ "$rate" != 125875/1796 ]; then
  # The pictures of the frames shown at the output's moments, numbered as the output's.
  shown=$work/shown
  mkdir "$shown"
  frames_abs=$(cd "$frames" && pwd)
  awk -v rate="$rate" -v count="$count" 'BEGIN {
    split(rate, r, "/"); if (r[2] == "") r[2] = 1
    for (k = 0; ; ++k) {
      n = int(k * r[2] * 125875 / (r[1] * 1796)); if (n >= count) break
      printf "%06d %06d\n", k, n
    }
  }' | while read -r k n; do ln -s "$frames_abs/$n.png" "$shown/$k.png"; done
  count=$(ls "$shown" | grep -c '\.png$')
fi
ffmpeg -hide_banner -nostats -v error -reinit_filter 0 -i "$video" \
  -framerate 125875/1796 -reinit_filter 0 -i "$shown/%06d.png" -filter_complex \
  "[0:v]scale=320:200:flags=area+accurate_rnd:in_color_matrix=$matrix:in_range=$inrange,format=gbrp,select='not(mod(n\,$step))',settb=1/1000,setpts=N*10[a];\
   [1:v]scale=320:200:flags=area+accurate_rnd,format=gbrp,select='not(mod(n\,$step))',settb=1/1000,setpts=N*10[b];\
   [a][b]psnr=stats_file=$work/psnr.log:shortest=1" -fps_mode passthrough -enc_time_base 1/1000 -f null -
sed -n 's/.*psnr_avg:\([^ ]*\).*/\1/p' "$work/psnr.log" | sed 's/^inf$/99/' | sort -g > "$work/sorted"
n=$(wc -l < "$work/sorted")
median=$(sed -n "$(( (n + 1) / 2 ))p" "$work/sorted")
low=$(head -1 "$work/sorted")
high=$(tail -1 "$work/sorted")
size=$(stat -c %s "$video")
echo "$(basename "$video"): $n of $count frames compared; PSNR median $median dB ($low to $high); $((size / 1000000)) MB"
