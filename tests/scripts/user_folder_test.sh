#!/usr/bin/env bash
# scripts/lib/user_folder.sh on real build folders in a temporary tree: where
# the tree's UserPath.INI points, and the one move of an older user folder.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/scripts/lib/ini.sh"
. "$root/scripts/lib/user_folder.sh"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_eq() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
# A build folder with an empty tree, a home and no XDG_DATA_HOME.
fresh() {  # name
  case_dir="$tmp/$1"
  build="$case_dir/build"
  mkdir -p "$build/tree/cfg" "$case_dir/home"
  export HOME="$case_dir/home"
  unset XDG_DATA_HOME
}
settle() { settle_user_folder "$build" >"$case_dir/out" 2>&1 || fail "$1: status $?"; }
value() { ini_get "$(user_path_ini "$build/tree/cfg")" Path UserPath; }

# Where the per-user folder lies.
fresh where
expect_eq "home" "$HOME/.local/share/chenglan/" "$(user_folder_path)"
export XDG_DATA_HOME="$case_dir/data/"
expect_eq "XDG_DATA_HOME" "$case_dir/data/chenglan/" "$(user_folder_path)"
export XDG_DATA_HOME="relative/data"
expect_eq "relative XDG_DATA_HOME" "$HOME/.local/share/chenglan/" "$(user_folder_path)"

# A new tree gets the file; the program makes the folder.
fresh new
settle new
expect_eq "new tree" "$HOME/.local/share/chenglan/" "$(value)"
expect_eq "new tree: CRLF file" "$(printf '[Path]\r\nUserPath=%s\r\nRunUserPath=%s\r' "$HOME/.local/share/chenglan/" "$HOME/.local/share/chenglan/")" "$(cat "$build/tree/cfg/UserPath.INI")"

# Another home (or XDG_DATA_HOME) later: the folder this script wrote follows it.
export HOME="$case_dir/other"
settle follow
expect_eq "other home" "$HOME/.local/share/chenglan/" "$(value)"

# A folder the user chose stays, byte for byte, in the file's own spelling.
fresh own
printf '[Path]\r\nUserPath=/srv/mine/\r\n' >"$build/tree/cfg/userpath.ini"
before="$(cat "$build/tree/cfg/userpath.ini")"
settle own
expect_eq "own folder" "$before" "$(cat "$build/tree/cfg/userpath.ini")"
[ ! -e "$build/tree/cfg/UserPath.INI" ] || fail "own folder: a second UserPath.INI was made"

# An older tree: its user folder beside the tree moves once, every file kept.
fresh older
printf '[Path]\r\nUserPath=..\\..\\VemoUser\\\r\n' >"$build/tree/cfg/UserPath.ini"
mkdir -p "$build/VemoUser/formula" "$build/VemoUser/page"
printf 'formula' >"$build/VemoUser/formula/user.fml"
printf 'page' >"$build/VemoUser/page/mine.ppg"
printf 'QSL6' >"$build/VemoUser/linerec.dat"
(cd "$build/VemoUser" && find . -type f -exec md5sum {} + | sort) >"$case_dir/before"
settle older
new="$HOME/.local/share/chenglan"
[ ! -e "$build/VemoUser" ] || fail "older tree: the old user folder is still there"
(cd "$new" 2>/dev/null && find . -type f -exec md5sum {} + | sort) >"$case_dir/after"
expect_eq "older tree: files moved" "$(cat "$case_dir/before")" "$(cat "$case_dir/after")"
expect_eq "older tree" "$new/" "$(value)"
# Once: a later run moves nothing and changes nothing.
mkdir -p "$build/VemoUser" && printf 'later' >"$build/VemoUser/Setting.ini"
settle older-again
[ -f "$build/VemoUser/Setting.ini" ] && [ ! -e "$new/Setting.ini" ] || fail "older tree: moved a second time"

# A tree whose program tree was deleted (no UserPath.INI) but whose old user
# folder is left moves it too.
fresh deleted-tree
mkdir -p "$build/VemoUser" && printf 'x' >"$build/VemoUser/blocks.ini"
settle deleted-tree
expect_eq "deleted tree: moved" "x" "$(cat "$HOME/.local/share/chenglan/blocks.ini" 2>/dev/null)"

# Both folders hold files: nothing is moved or overwritten.
fresh both
mkdir -p "$build/VemoUser" "$HOME/.local/share/chenglan"
printf 'old' >"$build/VemoUser/Setting.ini"
printf 'new' >"$HOME/.local/share/chenglan/Setting.ini"
settle both
expect_eq "both: old kept" "old" "$(cat "$build/VemoUser/Setting.ini")"
expect_eq "both: new kept" "new" "$(cat "$HOME/.local/share/chenglan/Setting.ini")"
expect_eq "both" "$HOME/.local/share/chenglan/" "$(value)"

# A later start in a laid-out tree writes nothing there (the program folder
# may be read-only): the file keeps its inode and time.
fresh again
settle again
before="$(stat -c '%i %y' "$build/tree/cfg/UserPath.INI")"
settle again
expect_eq "again: file untouched" "$before" "$(stat -c '%i %y' "$build/tree/cfg/UserPath.INI")"

# A home that GBK cannot name leaves the file alone.
fresh not-gbk
export HOME="$case_dir/h€ll🙂"
settle not-gbk
[ ! -e "$build/tree/cfg/UserPath.INI" ] || fail "not GBK: the file was written"

# A path the program's 259-byte buffer cannot hold, counted in bytes: 80
# three-byte characters are 160 bytes of GBK but 240 of UTF-8.
fresh long
export HOME="$case_dir/$(printf '汉%.0s' $(seq 80))"
settle long
expect_eq "GBK path under the limit" "$HOME/.local/share/chenglan/" "$(value | iconv -f GBK -t UTF-8)"
fresh too-long
export HOME="$case_dir/$(printf 'x%.0s' $(seq 240))"
settle too-long
[ ! -e "$build/tree/cfg/UserPath.INI" ] || fail "too long: the file was written"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "user folder: all cases passed"
