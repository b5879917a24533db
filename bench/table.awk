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
#
# A line "baseline_follows" switches to the JSON files of an earlier run
# (bench/run.sh with CC_BENCH_BASELINE): their figures are kept apart and
# the lookup rows are compared with them.

function flush_record(   t, scale) {
  if (run_name == "") return
  if (run_type == "aggregate" && aggregate != "median") return
  t = (run_name ~ /\/real_time/) ? real : cpu
  if (per_lookup != "") { t = per_lookup * 1e9; unit = "ns" }
  scale = 1
  if (unit == "us") scale = 1e3
  else if (unit == "ms") scale = 1e6
  else if (unit == "s") scale = 1e9
  if (in_baseline) {
    if (run_type == "aggregate" || !(run_name in base_median_seen)) { base[run_name] = t * scale; nbase++ }
    if (run_type == "aggregate") base_median_seen[run_name] = 1
    return
  }
  if (run_type == "aggregate" || !(run_name in median_seen)) {
    value[run_name] = t * scale
    if (rss_ratio != "") rss_ratio_of[run_name] = rss_ratio
    if (allocs != "") alloc[run_name] = allocs
    if (rss != "") { rss_of[run_name] = rss; heap_of[run_name] = heap }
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

function against_base(name) {
  if (!(name in value) || !(name in base) || base[name] <= 0) return ""
  return value[name] / base[name]
}

function quotient(a, b) {
  if (!(a in value) || !(b in value) || value[b] <= 0) return ""
  return value[a] / value[b]
}

/"name":/ { flush_record(); run_name = ""; run_type = ""; aggregate = ""; allocs = ""; per_lookup = ""; rss = ""; heap = ""; rss_ratio = "" }
/"baseline_follows":/ { flush_record(); run_name = ""; in_baseline = 1 }
/"run_name":/ { run_name = field($0) }
/"run_type":/ { run_type = field($0) }
/"aggregate_name":/ { aggregate = field($0) }
/"real_time":/ { real = field($0) + 0 }
/"cpu_time":/ { cpu = field($0) + 0 }
/"time_unit":/ { unit = field($0) }
/"allocs":/ { allocs = field($0) + 0 }
/"wall_per_lookup":/ { per_lookup = field($0) + 0 }
/"rss_per_message":/ { rss = field($0) + 0 }
/"heap_per_message":/ { heap = field($0) + 0 }
/"rss_ratio":/ { rss_ratio = field($0) + 0 }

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
  split("1 2 4 8 16", thread_counts, " ")
  for (k = 1; k <= 5; k++) {
    s = "/100/threads:" thread_counts[k] "/manual_time"
    row("threads/string" s, "threads/gettext" s, "threads/icu" s,
        "threads/string/100/threads:1/manual_time")
  }
  for (k = 1; k <= 5; k++) {
    s = "/100/threads:" thread_counts[k] "/manual_time"
    row("threads/gettext" s, "", "", ""); row("threads/icu" s, "", "", "")
  }
  split("1000 100000", load_sizes, " ")
  split("1000 20", load_iterations, " ")
  split("200 5", xml_iterations, " ")
  for (k = 1; k <= 2; k++) {
    n = load_sizes[k]
    it = "/iterations:" load_iterations[k]
    go = "load/gettext_open/" n it; io = "load/icu_open/" n it
    compiled[n] = "load/compiled/" n it; beside[n] = "load/beside/" n it
    xml[n] = "load/xml/" n "/iterations:" xml_iterations[k]
    gettext_open[n] = go; icu_open[n] = io
    row(compiled[n], go, io, "")
    row(beside[n], go, io, "load/hash_xml/" n)
    row(xml[n], go, io, "load/bare_parse/" n)
    row("load/init/" n, "", "", "load/bare_parse/" n)
    row("load/bare_parse/" n, "", "", "")
    row("load/hash_xml/" n, "", "", "")
    row(go, "", "", ""); row(io, "", "", "")
  }
  sg = "lookup/spread_gettext/100000"; si = "lookup/spread_icu/100000"; sf = "lookup/spread_floor/100000"
  row("lookup/spread_xml/100000", sg, si, sf)
  row("lookup/spread_compiled/100000", sg, si, sf)
  row(sf, "", "", ""); row(sg, "", "", ""); row(si, "", "", "")
  row("reclaim/objects/1/threads:8/manual_time", "", "", "")
  row("reclaim/objects/8/threads:8/manual_time", "", "", "reclaim/objects/1/threads:8/manual_time")
  row("reclaim/init/1", "", "", "")
  row("reclaim/init/400", "", "", "reclaim/init/1")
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

  md = "load/memory_dom/100000/iterations:1"
  mi = "load/memory_init/100000/iterations:1"
  if ((md in rss_of) && (mi in rss_of)) {
    printf "\nresident memory of a loaded 100000-message module, bytes per message\n"
    printf "  %-40s %10s %10s\n", "", "resident", "heap"
    printf "  %-40s %10.0f %10.0f\n", "document alone (bare parse)", rss_of[md], heap_of[md]
    printf "  %-40s %10.0f %10.0f\n", "init: document and index", rss_of[mi], heap_of[mi]
  }
  mc = "load/memory_compiled/100000/iterations:1"
  if (mc in rss_of) {
    printf "  %-40s %10.0f %10.0f\n", "init of the compiled file (mapped)", rss_of[mc], heap_of[mc]
  }
  parked = "reclaim/parked/10/8/iterations:1"
  if (parked in rss_ratio_of) {
    printf "\nresident memory after 10 reloads of the 100000-message module, 8 parked readers\n"
    printf "  growth over one loaded module: %.2fx\n", rss_ratio_of[parked]
  }
  for (k = 1; k <= 2; k++) {
    n = load_sizes[k]
    if (("load/init/" n in value) && ("load/bare_parse/" n in value)) {
      printf "  index build at %s messages (init - bare parse): %.0f ns\n", n, value["load/init/" n] - value["load/bare_parse/" n]
    }
  }

  printf "\ntargets (ratios of this run)\n"
  for (k = 1; k <= 4; k++) {
    n = lookup_sizes[k]
    target("lookup (string) at " n " messages / gettext", quotient("lookup/string/" n, "lookup/gettext/" n), 0.8, "x")
    target("lookup (string) at " n " messages / ICU", quotient("lookup/string/" n, "lookup/icu/" n), 0.8, "x")
    split("buffer sget wget", forms, " ")
    for (f = 1; f <= 3; f++) {
      target("lookup (" forms[f] ") at " n " messages / string form", quotient("lookup/" forms[f] "/" n, "lookup/string/" n), 1.3, "x")
    }
    target("miss at " n " messages / hit (string form)", quotient("lookup/miss/" n, "lookup/string/" n), 1, "x")
  }
  t8 = "threads/string/100/threads:8/manual_time"
  target("8 threads at once, per lookup / gettext's", quotient(t8, "threads/gettext/100/threads:8/manual_time"), 0.1, "x")
  target("8 threads at once, per lookup / our one thread", quotient(t8, "threads/string/100/threads:1/manual_time"), 0.2, "x")
  target("16 threads at once, per lookup / 8 threads", quotient("threads/string/100/threads:16/manual_time", t8), 1, "x")
  target("8 threads on 8 objects round-robin / on one object",
         quotient("reclaim/objects/8/threads:8/manual_time", "reclaim/objects/1/threads:8/manual_time"), 1.2, "x")
  target("reload among 400 loaded modules / among 1",
         quotient("reclaim/init/400", "reclaim/init/1"), 1.2, "x")
  target("resident after 10 reloads, 8 parked readers / one module",
         (parked in rss_ratio_of) ? rss_ratio_of[parked] : "", 2, "x")
  if (nbase > 0) {
    for (k = 1; k <= 4; k++) {
      n = lookup_sizes[k]
      target("lookup (string) at " n " messages / baseline run", against_base("lookup/string/" n), 1.1, "x")
    }
    target("1 thread (threaded form) / baseline run", against_base("threads/string/100/threads:1/manual_time"), 1.1, "x")
    target("8 threads at once, per lookup / baseline run", against_base(t8), 1.1, "x")
  }
  for (k = 1; k <= 2; k++) {
    n = list_sizes[k]
    target("getMsgSeq at " n " children / ICU iteration", quotient("lists/getMsgSeq/" n, "lists/icu/" n), 3, "x")
    target("getMsgGroups at " n " children / ICU iteration", quotient("lists/getMsgGroups/" n, "lists/icu/" n), 3, "x")
    # The list object, its buffer, and a CORBA string per name and value.
    extra = ("lists/getMsgSeq/" n in alloc) ? alloc["lists/getMsgSeq/" n] - (2 + 2 * n) : ""
    target("getMsgSeq at " n ": allocations beyond the list and its strings", extra, 0, "")
    extra = ("lists/getMsgGroups/" n in alloc) ? alloc["lists/getMsgGroups/" n] - (2 + n) : ""
    target("getMsgGroups at " n ": allocations beyond the list and its strings", extra, 0, "")
  }
  for (k = 1; k <= 2; k++) {
    n = load_sizes[k]
    target("first load of a compiled file, " n " messages / gettext's open", quotient(compiled[n], gettext_open[n]), 1.5, "x")
  }
  target("first load, XML with the compiled file beside, 1000 / gettext", quotient(beside["1000"], gettext_open["1000"]), 3, "x")
  if ((beside["100000"] in value) && ("load/hash_xml/100000" in value) && (gettext_open["100000"] in value)) {
    target("XML with compiled beside, 100000 / (hash + 1.5 gettext)", value[beside["100000"]] / (value["load/hash_xml/100000"] + 1.5 * value[gettext_open["100000"]]), 1, "x")
  }
  for (k = 1; k <= 2; k++) {
    n = load_sizes[k]
    target("first load of the XML alone, " n " messages / bare parse", quotient(xml[n], "load/bare_parse/" n), 1.2, "x")
  }
  # The module before the index took over the texts: document and index, 1190
  # heap bytes per message (docs/performance.md, the run before compiled files).
  if (mc in heap_of) target("heap of a compiled module / the document-and-index one", heap_of[mc] / 1190, 0.05, "")
  if (mi in heap_of) target("heap of an XML-loaded module / the document-and-index one", heap_of[mi] / 1190, 0.25, "")
  peer = ""
  if ((sg in value) && (si in value)) peer = (value[sg] < value[si]) ? sg : si
  target("spread lookup (string), 100000 / the faster peer", quotient("lookup/spread_xml/100000", peer), 0.6, "x")
  target("spread lookup (string), 100000 / map probe and copy", quotient("lookup/spread_xml/100000", sf), 1.3, "x")
  q = quotient("lookup/spread_compiled/100000", "lookup/spread_xml/100000")
  if (q != "") target("spread lookup, compiled / XML-loaded, off by", (q > 1 ? q - 1 : 1 - q), 0.1, "")
  for (k = 1; k <= 3; k++) {
    n = lookup_sizes[k]
    g = "lookup/gettext/" n; i = "lookup/icu/" n
    peer = ""
    if ((g in value) && (i in value)) peer = (value[g] < value[i]) ? g : i
    target("lookup (string) at " n " messages / the faster peer", quotient("lookup/string/" n, peer), 0.5, "x")
  }
  target("message file load, 1000 messages / bare parse", quotient("load/init/1000", "load/bare_parse/1000"), 1.2, "x")
  target("message file load, 100000 messages / bare parse", quotient("load/init/100000", "load/bare_parse/100000"), 1.2, "x")
  share = ""
  if ((md in rss_of) && (mi in rss_of) && rss_of[md] > 0) {
    share = (rss_of[mi] - rss_of[md]) / rss_of[md]
  }
  target("index share of a 100000-message module's resident size", share, 0.25, "")
  target("text resource add, 100000 lines / bare loop", quotient("resadd/text/100000", "resadd/bare_loop/100000"), 2, "x")
  target("registry lookup (GetResString) / bare map find", quotient("reslookup/GetResString/10000", "reslookup/bare_find/10000"), 1.5, "x")
  target("locale lookup (getResource) / bare map find", quotient("reslookup/getResource/10000", "reslookup/bare_find/10000"), 1.5, "x")
}
