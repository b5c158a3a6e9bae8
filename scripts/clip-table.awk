# Turns assets/sounds.tsv into a C++ header: one constant per clip path, named by the
# clip's id, and the list of every path (for the start-up check of missing files).
BEGIN { FS = "\t"; n = 0
  print "// Generated from assets/sounds.tsv by scripts/clip-table.awk; do not edit."
  print "#pragma once"
  print "namespace darkwell::clip {" }
/^#/ || NF < 3 { next }
{ gsub(/\\/, "\\\\", $2); gsub(/"/, "\\\"", $2)
  printf "inline constexpr const char* %s = \"%s\";\n", $1, $2
  ids[n++] = $1 }
END {
  printf "inline constexpr int count = %d;\n", n
  print "inline constexpr const char* all[] = {"
  for (i = 0; i < n; i++) printf "    %s,\n", ids[i]
  print "};"
  print "}  // namespace darkwell::clip" }
