# Turns assets/sounds.tsv into a C++ header: one constant per clip path, named by the
# clip's id; the list of every path (for the start-up check of missing files); and, in the
# same order, each clip's caption ("" for none) and kind.
# A spoken clip (speech, scene, prompt, answer) whose caption column is "-" gets its caption from
# its text: "Speaker: words" for each speaker turn, joined by newlines, with the {...}
# directives dropped and spaces folded. Plain POSIX awk (mawk and gawk alike).
BEGIN { FS = "\t"; n = 0; failed = 0
  speaker["companion"] = "Companion"
  speaker["narrator"] = "Narrator"
  speaker["caller"] = "Narrator"
  speaker["key"] = "Narrator"
  spoken["speech"] = 1; spoken["scene"] = 1; spoken["prompt"] = 1; spoken["answer"] = 1
  print "// Generated from assets/sounds.tsv by scripts/clip-table.awk; do not edit."
  print "#pragma once"
  print "namespace darkwell::clip {" }

function fail(message) {
  printf "clip-table.awk: assets/sounds.tsv:%d: %s\n", NR, message > "/dev/stderr"
  failed = 1
}

# A C string literal's body: backslashes, quotes and newlines escaped; UTF-8 kept as is.
# Character by character: awks differ in what a backslash means in gsub's replacement.
function c_escape(s,   out, c, i) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c == "\\") out = out "\\\\"
    else if (c == "\"") out = out "\\\""
    else if (c == "\n") out = out "\\n"
    else out = out c
  }
  return out
}

function fold(s) {
  gsub(/[ \t]+/, " ", s)
  sub(/^ /, "", s)
  sub(/ $/, "", s)
  return s
}

# Ends the current speaker's turn: "Speaker: words" on a line of its own.
function end_turn() {
  turn = fold(turn)
  if (turn != "") derived = derived (derived == "" ? "" : "\n") who ": " turn
  turn = ""
}

function derive_caption(text, voice,   rest, directive, word) {
  if (!(voice in speaker)) { fail("no caption speaker for voice \"" voice "\""); return "" }
  derived = ""; turn = ""; who = speaker[voice]; rest = text
  while (match(rest, /\{[^{}]*\}/)) {
    turn = turn " " substr(rest, 1, RSTART - 1)
    directive = fold(substr(rest, RSTART + 1, RLENGTH - 2))
    rest = substr(rest, RSTART + RLENGTH)
    word = directive
    sub(/ .*/, "", word)
    if (word == directive && (word in speaker) && speaker[word] != who) {
      end_turn()
      who = speaker[word]
    }
  }
  turn = turn " " rest
  end_turn()
  if (derived ~ /[{}]/) fail("unbalanced braces in the text")
  return derived
}

/^#/ || NF < 3 { next }
{ if (NF != 7) fail("expected 7 tab-separated columns, found " NF)
  path = $2
  caption = $7
  if (caption == "-") caption = ($3 in spoken) ? derive_caption($4, $5) : ""
  else gsub(/\\n/, "\n", caption)  # "\n" in the column starts a new line
  printf "inline constexpr const char* %s = \"%s\";\n", $1, c_escape(path)
  ids[n] = $1
  captions[n] = caption
  kinds[n] = $3
  n++ }
END {
  if (failed) exit 1
  printf "inline constexpr int count = %d;\n", n
  print "inline constexpr const char* all[] = {"
  for (i = 0; i < n; i++) printf "    %s,\n", ids[i]
  print "};"
  print "// What a clip says, for the captions: \"Speaker: words\" (one line per speaker turn),"
  print "// an effect's \"[...]\", or \"\" for none. In the order of all[]."
  print "inline constexpr const char* captions[] = {"
  for (i = 0; i < n; i++) printf "    \"%s\",\n", c_escape(captions[i])
  print "};"
  print "// Each clip's id, as the manifest names it. In the order of all[]."
  print "inline constexpr const char* ids[] = {"
  for (i = 0; i < n; i++) printf "    \"%s\",\n", ids[i]
  print "};"
  print "// Each clip's kind: \"speech\", \"scene\", \"prompt\", \"answer\", \"effect\" or \"loop\". In the order of all[]."
  print "inline constexpr const char* kinds[] = {"
  for (i = 0; i < n; i++) printf "    \"%s\",\n", kinds[i]
  print "};"
  print "}  // namespace darkwell::clip" }
