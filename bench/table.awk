# Reads the Google Benchmark JSON files of one run (concatenated on standard
# input) and prints the table of bench/run.sh and the targets.
#
# Time per operation: the median of the repetitions; CPU time for the
# one-thread benchmarks, and for the threaded ones the wall time of a batch
# over all the lookups of all its threads (the counter wall_per_lookup, in
# seconds). Columns: heap allocations per operation, then the ratio to
# gettext and to ICU on the same keys, and to the floor: the bare
# operation that bounds ours (bare parse, bare loop, bare map find) or, for
# the threaded lookups, our own one-thread time.

function flush_record(   t, scale) {
  if (run_name == "") return
  if (run_type == "aggregate" && aggregate != "median") return
  t = (run_name ~ /\/real_time/) ? real : cpu
  if (per_lookup != "") { t = per_lookup * 1e9; unit = "ns" }
  scale = 1
  if (unit == "us") scale = 1e3
  else if (unit == "ms") scale = 1e6
  else if (unit == "s") scale = 1e9
  if (run_type == "aggregate" || !(run_name in median_seen)) {
    value[run_name] = t * scale
    if (allocs != "") alloc[run_name] = allocs
  }
  if (run_type == "aggregate") median_seen[run_name] = 1
}

function field(line) {
  sub(/^[^:]*:[ ]*/, "", line)
  sub(/,[ ]*$/, "", line)
  gsub(/"/, "", line)
  return line
}

function row(name, gettext, icu, floor) {
  nrows++
  rows[nrows] = name
  ref_gettext[name] = gettext
  ref_icu[name] = icu
  ref_floor[name] = floor
}

function ratio(name, ref) {
  if (ref == "" || !(name in value) || !(ref in value) || value[ref] <= 0) return ""
  return sprintf("%.2fx", value[name] / value[ref])
}

function ns(x) {
  if (x >= 100000) return sprintf("%.0f", x)
  if (x >= 100) return sprintf("%.1f", x)
  return sprintf("%.2f", x)
}

function target(label, measured, limit, unit_text,   verdict) {
  if (measured == "") {
    printf "  %-58s %14s  not measured\n", label, "limit " limit unit_text
    return
  }
  verdict = (measured + 0 <= limit + 0) ? "met" : "MISSED"
  printf "  %-58s %14s  %8.2f%s  %s\n", label, "limit " limit unit_text, measured, unit_text, verdict
}

function quotient(a, b) {
  if (!(a in value) || !(b in value) || value[b] <= 0) return ""
  return value[a] / value[b]
}

/"name":/ { flush_record(); run_name = ""; run_type = ""; aggregate = ""; allocs = ""; per_lookup = "" }
/"run_name":/ { run_name = field($0) }
/"run_type":/ { run_type = field($0) }
/"aggregate_name":/ { aggregate = field($0) }
/"real_time":/ { real = field($0) + 0 }
/"cpu_time":/ { cpu = field($0) + 0 }
/"time_unit":/ { unit = field($0) }
/"allocs":/ { allocs = field($0) + 0 }
/"wall_per_lookup":/ { per_lookup = field($0) + 0 }

END {
  flush_record()

  split("10 100 1000 10000", lookup_sizes, " ")
  for (k = 1; k <= 4; k++) {
    n = lookup_sizes[k]
    g = "lookup/gettext/" n; i = "lookup/icu/" n
    f = "lookup/bare_walk/" n
    row("lookup/string/" n, g, i, f)
    row("lookup/buffer/" n, g, i, f)
    row("lookup/sget/" n, g, i, f)
    row("lookup/wget/" n, g, i, f)
    row("lookup/miss/" n, "lookup/gettext_miss/" n, "lookup/icu_miss/" n, "lookup/bare_walk_miss/" n)
    row(f, g, i, ""); row("lookup/bare_walk_miss/" n, "lookup/gettext_miss/" n, "lookup/icu_miss/" n, "")
    row(g, "", "", ""); row(i, "", "", "")
    row("lookup/gettext_miss/" n, "", "", ""); row("lookup/icu_miss/" n, "", "", "")
  }
  split("10 1000", list_sizes, " ")
  for (k = 1; k <= 2; k++) {
    n = list_sizes[k]
    row("lists/getMsgSeq/" n, "", "lists/icu/" n, "")
    row("lists/getMsgGroups/" n, "", "lists/icu/" n, "")
    row("lists/icu/" n, "", "", "")
  }
  split("1 2 4 8", thread_counts, " ")
  for (k = 1; k <= 4; k++) {
    s = "/100/threads:" thread_counts[k] "/manual_time"
    row("threads/string" s, "threads/gettext" s, "threads/icu" s,
        "threads/string/100/threads:1/manual_time")
  }
  for (k = 1; k <= 4; k++) {
    s = "/100/threads:" thread_counts[k] "/manual_time"
    row("threads/gettext" s, "", "", ""); row("threads/icu" s, "", "", "")
  }
  split("1000 100000", load_sizes, " ")
  for (k = 1; k <= 2; k++) {
    n = load_sizes[k]
    row("load/init/" n, "", "", "load/bare_parse/" n)
    row("load/bare_parse/" n, "", "", "")
  }
  row("resadd/text/100000", "", "", "resadd/bare_loop/100000")
  row("resadd/bare_loop/100000", "", "", "")
  row("resadd/xml/10000", "", "", "resadd/bare_parse_xml/10000")
  row("resadd/bare_parse_xml/10000", "", "", "")
  row("reslookup/GetResString/10000", "", "", "reslookup/bare_find/10000")
  row("reslookup/getResource/10000", "", "", "reslookup/bare_find/10000")
  row("reslookup/getResourceW/10000", "", "", "reslookup/bare_find/10000")
  row("reslookup/bare_find/10000", "", "", "")
  row("reslookup/bare_find_copy/10000", "", "", "")

  printf "\ncommon_client benchmarks: %s cores, locale %s; median of the repetitions\n\n", cores, locale
  printf "%-42s %12s %9s %9s %9s %9s\n", "benchmark", "ns/op", "allocs/op", "xgettext", "xICU", "xfloor"
  for (k = 1; k <= nrows; k++) {
    name = rows[k]
    if (!(name in value)) {
      printf "%-42s %12s\n", name, "not measured"
      continue
    }
    a = (name in alloc) ? sprintf("%.1f", alloc[name]) : ""
    printf "%-42s %12s %9s %9s %9s %9s\n", name, ns(value[name]), a,
           ratio(name, ref_gettext[name]), ratio(name, ref_icu[name]), ratio(name, ref_floor[name])
  }

  printf "\ntargets (ratios of this run)\n"
  target("lookup (string) at 10 messages / gettext", quotient("lookup/string/10", "lookup/gettext/10"), 1.5, "x")
  target("lookup (string) at 100 messages / gettext", quotient("lookup/string/100", "lookup/gettext/100"), 4, "x")
  walk = ""
  if (("lookup/miss/10000" in value) && ("lookup/miss/10" in value)) {
    # A group of N messages has 2N+1 child nodes: each message and the
    # whitespace before it, and the whitespace before the end tag.
    walk = (value["lookup/miss/10000"] - value["lookup/miss/10"]) / (20001 - 21)
  }
  target("walk: ns per child node passed over (miss 10000 - miss 10)", walk, 10, " ns")
  per_child = ""
  if (("lookup/miss/10000" in alloc) && ("lookup/miss/10" in alloc)) {
    per_child = (alloc["lookup/miss/10000"] - alloc["lookup/miss/10"]) / (20001 - 21)
  }
  target("walk: heap allocations per child node passed over", per_child, 0, "")
  walk = ""
  if (("lookup/bare_walk_miss/10000" in value) && ("lookup/bare_walk_miss/10" in value)) {
    walk = (value["lookup/bare_walk_miss/10000"] - value["lookup/bare_walk_miss/10"]) / (20001 - 21)
  }
  if (walk != "") printf "  %-58s %14s  %8.2f ns\n", "  its floor: the bare DOM walk, ns per child node", "", walk
  target("message file load, 1000 messages / bare parse", quotient("load/init/1000", "load/bare_parse/1000"), 1.3, "x")
  target("message file load, 100000 messages / bare parse", quotient("load/init/100000", "load/bare_parse/100000"), 1.3, "x")
  target("text resource add, 100000 lines / bare loop", quotient("resadd/text/100000", "resadd/bare_loop/100000"), 2, "x")
  target("registry lookup (GetResString) / bare map find", quotient("reslookup/GetResString/10000", "reslookup/bare_find/10000"), 1.5, "x")
  target("locale lookup (getResource) / bare map find", quotient("reslookup/getResource/10000", "reslookup/bare_find/10000"), 1.5, "x")
  q = quotient("threads/string/100/threads:8/manual_time", "threads/string/100/threads:1/manual_time")
  if (q != "") printf "  %-58s %14s  %8.2fx\n", "8 threads / 1 thread, per lookup (serialised by design)", "no limit", q
}
