# INI files of the program tree from the shell: GBK bytes, CRLF lines,
# sections and keys in any letter case. Sourced by scripts/run.

# Sets [section] key=value in an INI file with CRLF lines, keeping the rest.
# A file that already says so is left untouched (a laid-out program folder
# may be read-only).
ini_set() {
  local file="$1" section="$2" key="$3" value="$4" tmp
  if [ -n "$value" ] && [ "$(ini_get "$file" "$section" "$key")" = "$value" ]; then return 0; fi
  tmp="$(mktemp "$file.XXXXXX")"
  LC_ALL=C awk -v s="$section" -v k="$key" -v v="$value" '
    function flush() { if (inside && !done) { print k "=" v "\r"; done = 1 } }
    {
      line = $0; sub(/\r$/, "", line)
      if (line ~ /^[ \t]*\[/) {
        flush()
        name = line; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
        inside = tolower(name) == tolower(s)
        seen = seen || inside
      } else if (inside && !done) {
        key = line; sub(/=.*$/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key)
        if (index(line, "=") && tolower(key) == tolower(k)) { print k "=" v "\r"; done = 1; next }
      }
      print line "\r"
    }
    END {
      flush()
      if (!seen) { print "[" s "]\r"; print k "=" v "\r" }
    }' "$file" >"$tmp"
  mv "$tmp" "$file"
}

# The value of [section] key in an INI file (empty when missing).
ini_get() {
  [ -f "$1" ] || return 0
  LC_ALL=C awk -v s="$2" -v k="$3" '
    {
      line = $0; sub(/\r$/, "", line)
      if (line ~ /^[ \t]*\[/) {
        name = line; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
        inside = tolower(name) == tolower(s)
      } else if (inside && index(line, "=")) {
        key = line; sub(/=.*$/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key)
        if (tolower(key) == tolower(k)) { sub(/^[^=]*=/, "", line); print line; exit }
      }
    }' "$1"
}
