#!/usr/bin/env bash
# Runs the benchmarks and prints each figure beside its anchor from the same run; exits
# non-zero when any benchmark (or its anchor) did not run.
# usage: scripts/bench.sh [build dir] [all|shell|import|kho|packsync|psd|text|design|filters|fonts|fontpicker|library|render|canvas|gestures|views|export]
set -uo pipefail
build=${1:-build}
only=${2:-all}
root=$(cd "$(dirname "$0")/.." && pwd)
export XDG_DATA_HOME=$(mktemp -d)
not_run=()
# did_not_run TEXT: says so, and the run fails at the end.
did_not_run() {
  echo "$1"
  not_run+=("$1")
}

if [[ $only == all || $only == shell ]]; then
echo "== start-up to the first answered command: the program against a bare WebKitGTK window, alternating rounds"
"$root/scripts/with-display.sh" "$root/bench/startup.sh" "$root/$build" 9 ||
  did_not_run "the start-up benchmark did not run"
runs=5
echo "== command round trip: 3,000 sequential commands through the shell, bridge and dispatcher against a bare WebKitGTK window's message handler ($runs alternating rounds)"
"$root/scripts/with-display.sh" bash -c '
  median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
  trip() { timeout 60 "'"$root/$build"'/bench/$1" 2>/dev/null | grep -o "trip [0-9.]* us" | awk "{print \$2}"; }
  k_all=() a_all=() ratios=()
  for ((round = 0; round < '"$runs"'; round++)); do
    if ((round % 2)); then a=$(trip bench_minimal_webkit); k=$(trip bench_shell); else k=$(trip bench_shell); a=$(trip bench_minimal_webkit); fi
    [[ -n $k && -n $a ]] || exit 1
    k_all+=("$k") a_all+=("$a") ratios+=("$(awk -v k="$k" -v a="$a" "BEGIN { printf \"%.2f\", k / a }")")
  done
  printf "command round trip: %s us (rounds %s; anchor, minimal WebKitGTK window: %s us, rounds %s) ratio %s, median of the per-round ratios (rounds %s); load average %s\n" \
    "$(printf "%s\n" "${k_all[@]}" | median)" "${k_all[*]}" "$(printf "%s\n" "${a_all[@]}" | median)" "${a_all[*]}" \
    "$(printf "%s\n" "${ratios[@]}" | median)" "${ratios[*]}" "$(cut -d" " -f1-3 /proc/loadavg)"
' || did_not_run "the round trip benchmark did not run"
fi

if [[ $only == all || $only == import ]]; then
echo "== photo import and display images (48 generated 24-megapixel JPEGs)"
timeout 900 "$root/$build/bench/bench_import" 48 || did_not_run "the import benchmark did not run"
fi

if [[ $only == all || $only == kho ]]; then
echo "== store listings over generated catalogues, and kho_ensure under load (best of 3 runs)"
timeout 600 "$root/$build/bench/bench_kho" || did_not_run "the store benchmark did not run"
fi

if [[ $only == all || $only == packsync ]]; then
echo "== pack sync: keeping 2,000 unchanged files against hashing the same files (best of 3 runs)"
timeout 600 "$root/$build/bench/bench_packsync" || did_not_run "the pack sync benchmark did not run"
fi

if [[ $only == all || $only == psd ]]; then
echo "== PSD reading and compositing: bench_psd beside ag-psd on Node (median of the runs shown)"
psd_bench="$root/$build/bench/bench_psd"
psd_dir=$(mktemp -d)
trap 'rm -rf "$psd_dir"' EXIT
# The value of key=value in a line of figures.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
mb() { awk -v v="$1" 'BEGIN { printf "%.0f", v / 1e6 }'; }
if [[ ! -x $psd_bench ]]; then
  did_not_run "bench_psd is not built (cmake --build $build --target bench_psd)"
elif ! timeout 600 "$psd_bench" generate "$psd_dir"; then
  did_not_run "could not generate the documents"
else
  have_agpsd=1
  if ! command -v node >/dev/null || [[ ! -d $root/frontend/node_modules/ag-psd ]]; then
    have_agpsd=0
    did_not_run "ag-psd missing (node, and npm ci in frontend/): its figures are left out"
  fi
  # The one-thread read and ag-psd (which runs on one thread) alternate, one read per process
  # and round, so that both meet the same machine; their ratio is the median of the per-round
  # ratios (rounds drift with the machine's load, which a ratio of the medians mixes up).
  median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
  # Layer extraction is timed on the small document only: as it was (one thread, zlib level 6)
  # it takes longer on the large one than the rest of this benchmark together.
  for entry in psd-3000x2000-50.psd:3:5:extract psd-12000x8000-100.psd:1:3:; do
    IFS=: read -r name reps rounds extract <<<"$entry"
    file=$psd_dir/$name
    threads=()
    [[ -n $extract ]] || threads=("$(nproc)")
    k=$(timeout 900 "$psd_bench" read "$file" "$reps" "${threads[@]}") || { did_not_run "bench_psd failed on $name"; continue; }
    k1_times=() a_times=() round_ratios=() a="" k1=""
    for ((round = 0; round < rounds; round++)); do
      k1_round="" a_round=""
      if r=$(timeout 900 "$psd_bench" read "$file" 1 1); then
        k1=$r k1_round=$(field "$r" total_ms) k1_times+=("$k1_round")
      else
        did_not_run "bench_psd on one thread failed on $name"
      fi
      if ((have_agpsd)); then
        if r=$(timeout 600 node --expose-gc "$root/bench/psd/agpsd.mjs" "$file" 1); then
          a=$r a_round=$(field "$r" total_ms) a_times+=("$a_round")
        else
          did_not_run "ag-psd failed on $name"
        fi
      fi
      [[ -n $k1_round && -n $a_round ]] &&
        round_ratios+=("$(awk -v a="$a_round" -v k="$k1_round" 'BEGIN { printf "%.2f", a / k }')")
    done
    bytes=$(field "$k" file_bytes) canvas=$(field "$k" canvas_bytes)
    budget=$(awk -v f="$bytes" -v c="$canvas" 'BEGIN { print 3 * f + c }')
    k_ms=$(field "$k" total_ms) k_peak=$(($(field "$k" peak_kb) * 1024)) k_layers_peak=$(($(field "$k" peak_layers_kb) * 1024))
    printf "%s: %s x %s, %s records, %s layers drawn, file %s MB, canvas %s MB, %s run(s)\n" \
      "$name" "$(field "$k" width)" "$(field "$k" height)" "$(field "$k" records)" "$(field "$k" drawn)" \
      "$(mb "$bytes")" "$(mb "$canvas")" "$reps"
    printf "  kalemo time: %s ms (parse %s, layers decoded and composited %s, merged image %s)\n" \
      "$k_ms" "$(field "$k" parse_ms)" "$(field "$k" layers_ms)" "$(field "$k" merged_ms)"
    printf "  kalemo peak memory: %s MB; budget 3 x file + canvas %s MB; peak / budget %.2f (target < 1)\n" \
      "$(mb "$k_peak")" "$(mb "$budget")" "$(awk -v p="$k_peak" -v b="$budget" 'BEGIN { print p / b }')"
    printf "  kalemo peak memory up to the end of the layers (before the merged image): %s MB; / budget %.2f\n" \
      "$(mb "$k_layers_peak")" "$(awk -v p="$k_layers_peak" -v b="$budget" 'BEGIN { print p / b }')"
    printf "  kalemo thumbnail (%s px side, from the merged image read at that scale): %s ms, %.3f x the composite\n" \
      480 "$(field "$k" thumb_ms)" "$(awk -v t="$(field "$k" thumb_ms)" -v c="$(field "$k" layers_ms)" 'BEGIN { print t / c }')"
    layers_ms=$(field "$k" layers_ms) before_ms=$(field "$k" extract_before_ms) after_ms=$(field "$k" extract_ms)
    [[ -n $extract ]] && printf "  kalemo layer extraction: before %s ms, %.1f x the composite; now %s ms, %.1f x the composite; before / now %.2f\n" \
      "$before_ms" "$(awk -v e="$before_ms" -v c="$layers_ms" 'BEGIN { print e / c }')" \
      "$after_ms" "$(awk -v e="$after_ms" -v c="$layers_ms" 'BEGIN { print e / c }')" \
      "$(awk -v b="$before_ms" -v a="$after_ms" 'BEGIN { print b / a }')"
    if ((${#k1_times[@]})); then
      k1_ms=$(printf "%s\n" "${k1_times[@]}" | median)
      printf "  kalemo on one thread: %s ms, median of %s rounds (%s); file read into memory %s ms of it (last round)\n" \
        "$k1_ms" "${#k1_times[@]}" "${k1_times[*]}" "$(field "$k1" parse_ms)"
    fi
    if ((${#a_times[@]})); then
      a_ms=$(printf "%s\n" "${a_times[@]}" | median) a_peak=$(($(field "$a" peak_kb) * 1024))
      printf "  ag-psd %s time: %s ms, median of %s rounds (%s); file load %s ms (last round)\n" \
        "$(field "$a" ag_psd)" "$a_ms" "${#a_times[@]}" "${a_times[*]}" "$(field "$a" load_ms)"
      if ((${#round_ratios[@]})); then
        printf "  ag-psd / kalemo on one thread %s, median of the per-round ratios (rounds %s; target >= 2), rounds alternating; ag-psd / kalemo on all cores %.2f; load average %s\n" \
          "$(printf "%s\n" "${round_ratios[@]}" | median)" "${round_ratios[*]}" \
          "$(awk -v a="$a_ms" -v k="$k_ms" 'BEGIN { print a / k }')" "$(cut -d' ' -f1-3 /proc/loadavg)"
      fi
      printf "  ag-psd peak memory: %s MB; peak / budget %.2f; kalemo / ag-psd %.2f\n" \
        "$(mb "$a_peak")" "$(awk -v p="$a_peak" -v b="$budget" 'BEGIN { print p / b }')" \
        "$(awk -v k="$k_peak" -v a="$a_peak" 'BEGIN { print k / a }')"
      [[ $(field "$a" note) == none ]] || echo "  ag-psd note: $(field "$a" note)"
    fi
    # Reading the whole file as the program does, in turns with a plain read of it (the disk's speed).
    if l=$(timeout 600 "$psd_bench" load "$file" 5); then
      printf "  reading the file as the program does: %s ms; a plain read of it: %s ms (%.0f MB/s); kalemo / plain read %.2f\n" \
        "$(field "$l" open_ms)" "$(field "$l" plain_ms)" \
        "$(awk -v b="$bytes" -v p="$(field "$l" plain_ms)" 'BEGIN { print b / 1e3 / p }')" \
        "$(awk -v o="$(field "$l" open_ms)" -v p="$(field "$l" plain_ms)" 'BEGIN { print o / p }')"
    else
      did_not_run "bench_psd load failed on $name"
    fi
  done
  # The template builder in turns with a full read of the same document, so both meet the same machine.
  if t=$(timeout 600 "$psd_bench" build "$psd_dir/psd-3000x2000-50.psd" 3); then
    printf "layout template from psd-3000x2000-50.psd (%s photo slots, %s element images): %s ms; reading and compositing it: %s ms; build / read %.2f\n" \
      "$(field "$t" slots)" "$(field "$t" elements)" "$(field "$t" build_ms)" "$(field "$t" read_ms)" \
      "$(awk -v b="$(field "$t" build_ms)" -v r="$(field "$t" read_ms)" 'BEGIN { print b / r }')"
  else
    did_not_run "bench_psd build failed on psd-3000x2000-50.psd"
  fi
fi
rm -rf "$psd_dir"
fi

# A page benchmark runs its Vitest project in WebKitGTK; Vitest prints the page's console
# line, and only the line starting with the benchmark's label is kept.
page_bench() {  # name, heading, label, time limit in seconds
  echo "== $2"
  if [[ ! -d $root/frontend/node_modules/vitest ]]; then
    did_not_run "the page's packages are missing (npm ci in frontend/): left out"
    return 1
  fi
  local out status=0
  out=$(cd "$root/bench/$1" && timeout "$4" "$root/scripts/with-display.sh" npx vitest run --config vitest.config.ts 2>&1) || status=$?
  grep -ao "$3.*" <<<"$out" || { did_not_run "the $1 benchmark did not run"; return 1; }
  # A file of the benchmark that failed (its web process gone, say) leaves its figures out.
  ((status == 0)) || { did_not_run "the $1 benchmark failed (vitest exit $status): figures are missing"; return 1; }
}

if [[ $only == all || $only == text ]]; then
  page_bench text "text layout in WebKitGTK: 2,000 characters of rich text against plain measureText of the same runs" "text layout: " 300
fi
if [[ $only == all || $only == design ]]; then
  page_bench design "automatic design in WebKitGTK: 100, 1,000 and 5,000 photos against sorting them by capture time" "auto design" 600
fi
if [[ $only == all || $only == filters ]]; then
  page_bench filters "photo filters in WebKitGTK: grain and black-and-white on 2, 6 and 12 MP against a plain copy loop over the same buffer" "photo filter: " 300
fi

if [[ $only == all || $only == fonts ]]; then
echo "== font folders: cold and warm scans of the system font folders against fc-scan over the same files"
timeout 300 "$root/$build/bench/bench_fonts" scan || did_not_run "the font scan benchmark did not run"
# The largest font the program reads is 16 MiB: the benchmark's font stays just under it.
echo "== a 15 MiB font from disk to a registered face in the real window: load_fonts (base64) against the asset URL"
font_dir=$(mktemp -d)
if [[ ! -d $root/frontend/node_modules/vitest ]]; then
  did_not_run "the page's packages are missing (npm ci in frontend/): left out"
elif timeout 60 "$root/$build/bench/bench_fonts" large "$font_dir/large-15mib.ttf" 15 >/dev/null; then
  out=$(cd "$root/frontend" && BENCH_FONT="$font_dir/large-15mib.ttf" KALEMO_BIN="$root/$build/kalemo-folio" \
    timeout 600 "$root/scripts/with-display.sh" npx vitest run --config ../bench/fonts/vitest.config.ts 2>&1)
  grep -o "font load .*" <<<"$out" || did_not_run "the font load benchmark did not run"
else
  did_not_run "could not write the large font"
fi
rm -rf "$font_dir"
fi

if [[ $only == all || $only == fontpicker ]]; then
  page_bench fontpicker "font picker in WebKitGTK: opening it over 3,000 indexed fonts and filtering by a typed name against a bare list of the same names" \
    "font picker " 500
fi

if [[ $only == all || $only == library ]]; then
  page_bench library "library panel in WebKitGTK: opening a category of 1,000 items and scrolling it to the end against a plain list of the same 1,000 images" \
    "library panel " 600
fi

# Every process below the given one, its own children first.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

if [[ $only == all || $only == render ]]; then
  # The web process's peak resident memory is sampled from outside while the page runs:
  # the page cannot read it. It covers the whole run, the renderer and its anchor alike.
  (
    page_bench render "spread renderer in WebKitGTK: a 30x30 spread with 12 photos and texts at 300 dpi against a bare stage drawing and encoding the same photos" \
      "spread render: " 600
  ) &
  bench_pid=$!
  peak=0
  while kill -0 "$bench_pid" 2>/dev/null; do
    for p in $(descendants "$bench_pid"); do
      [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]] || continue
      rss=$(awk '/^VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null)
      [[ -n $rss ]] && ((rss > peak)) && peak=$rss
    done
    sleep 0.2
  done
  # The benchmark ran in a subshell: what it found missing counts here.
  wait "$bench_pid" || not_run+=("the render benchmark did not run")
  echo "spread render: peak resident memory of the web process over the run: $((peak / 1024)) MB (one 7087 x 3543 canvas is 100 MB)"
fi

if [[ $only == all || $only == canvas ]]; then
  page_bench canvas "canvas workspace in WebKitGTK: one store change and a 120-step frame drag on 40 layers and 4 plates; a crop pan on the main screen against a bare stage" \
    "\(workspace \(store change\|frame drag\)\|crop pan (\)" 900
fi

if [[ $only == all || $only == gestures ]]; then
echo "== canvas gestures in the real window (the window system's pointer): frame mover drag, frame resize, text move, group move and crop pan on a spread of 12 photos of 24 MP, 10 texts and 10 shapes, against a bare Konva stage with the same content; idle and beside busy loops"
if [[ ! -d $root/frontend/node_modules/vitest ]]; then
  did_not_run "the page's packages are missing (npm ci in frontend/): left out"
else
  out=$(cd "$root/frontend" && KALEMO_BIN="$root/$build/kalemo-folio" \
    timeout 3000 "$root/scripts/with-display.sh" npx vitest run --config ../bench/gestures/vitest.config.ts 2>&1)
  gestures_rc=$?
  grep -ao "gestures\? .*" <<<"$out" || did_not_run "the gesture benchmark did not run"
  if ((gestures_rc != 0)); then
    did_not_run "the gesture benchmark failed (exit $gestures_rc)"
    tail -20 <<<"$out"
  fi
fi
fi

if [[ $only == all || $only == views ]]; then
  page_bench strip "pages strip and all-spreads grid in WebKitGTK: 200 spreads until every thumbnail is drawn, against the same thumbnails rendered in a plain loop" \
    "album views: " 600
fi

if [[ $only == all || $only == export ]]; then
echo "== export in the real window: one spread of 12 textured photos of 24 MP against a libvips floor (JPEG, PDF); 20 spreads, each with photos of its own, with sampled memory; writing a 60 MB result against cp, its first write reported"
if [[ ! -d $root/frontend/node_modules/vitest ]]; then
  did_not_run "the page's packages are missing (npm ci in frontend/): left out"
else
  out=$(cd "$root/frontend" && KALEMO_BIN="$root/$build/kalemo-folio" \
    timeout 6000 "$root/scripts/with-display.sh" npx vitest run --config ../bench/export/vitest.config.ts 2>&1)
  export_rc=$?
  grep -ao "export \(spread\|JPEG\|PDF\|write\)[ :].*" <<<"$out" || did_not_run "the export benchmark did not run"
  # A part that failed leaves the others' figures printed: the run fails all the same.
  if ((export_rc != 0)); then
    did_not_run "the export benchmark failed (exit $export_rc)"
    tail -20 <<<"$out"
  fi
fi
fi

if ((${#not_run[@]})); then
  echo
  echo "== did not run (${#not_run[@]}):"
  printf '  %s\n' "${not_run[@]}"
  exit 1
fi
