#!/usr/bin/env bash
# Writes to standard output a bar chart, in SVG, of the table compare.sh makes
# (job, program, command, MB/s, peak KiB; tab-separated, one header line):
# one group of bars per job, one bar per program, the figure above each bar.
#
#   bench/chart.sh results.tsv > throughput.svg
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 results.tsv" >&2
  exit 2
fi

LC_ALL=C awk -F '\t' '
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
NR == 1 { next }
{
  if (!($1 in job_index)) { job_index[$1] = ++njobs; job_name[njobs] = $1 }
  if (!($2 in prog_index)) { prog_index[$2] = ++nprogs; prog_name[nprogs] = $2 }
  mbps[job_index[$1], prog_index[$2]] = $4
  if ($4 + 0 > top) top = $4 + 0
}
END {
  # sumi first in its own colour, the peers in greys.
  colour[1] = "#c0392b"; colour[2] = "#555555"; colour[3] = "#8c8c8c"
  colour[4] = "#bdbdbd"; colour[5] = "#dddddd"
  bar = 34; gap = 6; group_gap = 40
  left = 60; top_margin = 50; plot_h = 260; bottom = 75
  group_w = nprogs * bar + (nprogs - 1) * gap
  width = left + njobs * group_w + (njobs - 1) * group_gap + 30
  height = top_margin + plot_h + bottom + 30
  # A round axis maximum, so the grid lines fall on plain numbers.
  step = 1; while (step * 10 <= top) step *= 10
  if (top / step < 2) step /= 5; else if (top / step < 5) step /= 2
  axis = step; while (axis < top) axis += step
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" " \
         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
         width, height, width, height
  printf "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
  printf "<text x=\"%d\" y=\"24\" font-size=\"15\" font-weight=\"bold\">" \
         "Throughput on the manpages-ja corpus (MB/s, higher is better)</text>\n", left
  for (v = 0; v <= axis; v += step) {
    y = top_margin + plot_h - plot_h * v / axis
    printf "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e6e6e6\"/>\n",
           left, y, width - 20, y
    printf "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" fill=\"#666666\">%d</text>\n",
           left - 6, y + 4, v
  }
  for (j = 1; j <= njobs; j++) {
    x0 = left + (j - 1) * (group_w + group_gap)
    for (p = 1; p <= nprogs; p++) {
      v = mbps[j, p] + 0
      h = plot_h * v / axis
      x = x0 + (p - 1) * (bar + gap)
      y = top_margin + plot_h - h
      printf "<rect x=\"%d\" y=\"%.1f\" width=\"%d\" height=\"%.1f\" fill=\"%s\"/>\n",
             x, y, bar, h, colour[(p - 1) % 5 + 1]
      printf "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"11\">%d</text>\n",
             x + bar / 2, y - 4, v
    }
    printf "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
           x0 + group_w / 2, top_margin + plot_h + 20, esc(job_name[j])
    best = 0
    for (p = 2; p <= nprogs; p++) if (mbps[j, p] + 0 > best) best = mbps[j, p] + 0
    if (best > 0)
      printf "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-size=\"11\" " \
             "fill=\"%s\">%s %.1fx the fastest peer</text>\n", x0 + group_w / 2,
             top_margin + plot_h + 35, colour[1], esc(prog_name[1]), mbps[j, 1] / best
  }
  lx = left
  for (p = 1; p <= nprogs; p++) {
    ly = top_margin + plot_h + 62
    printf "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"%s\"/>\n",
           lx, ly - 10, colour[(p - 1) % 5 + 1]
    printf "<text x=\"%d\" y=\"%d\">%s</text>\n", lx + 16, ly, esc(prog_name[p])
    lx += 30 + 8 * length(prog_name[p])
  }
  print "</svg>"
}' "$1"
