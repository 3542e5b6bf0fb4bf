# The user folder of the program tree from the shell. Sourced by scripts/run
# after scripts/lib/ini.sh.
#
# The user's settings, formulas, pages, drawn lines and the key of the
# remembered password belong to the user, not to one build: the tree's
# "..\CFG\UserPath.INI" points at $XDG_DATA_HOME/chenglan/, else
# ~/.local/share/chenglan/, which the program makes on its first start. A
# folder the user named there in place of it stays. The user folder that
# older trees kept in the build folder (VemoUser beside the tree) is moved
# there once.

# The per-user folder, ending with "/". A relative XDG_DATA_HOME is not a
# base directory by the XDG rules and counts as unset.
user_folder_path() {
  local base="${XDG_DATA_HOME:-}"
  case "$base" in
    /*) ;;
    *) base="${HOME:?HOME is not set}/.local/share" ;;
  esac
  printf '%s/chenglan/\n' "${base%/}"
}

# The tree's UserPath.INI as it is spelt there (the program finds it in any
# letter case), or the name to create.
user_path_ini() {  # cfg folder
  local found
  found="$(find "$1" -maxdepth 1 -type f -iname userpath.ini -print -quit 2>/dev/null)"
  printf '%s\n' "${found:-$1/UserPath.INI}"
}

# Points the tree at the per-user folder unless the user chose another one:
# the key is empty, holds the build-tree folder of older trees or the folder
# this function wrote last ([Path] RunUserPath keeps it). Prints the user
# folder in use.
settle_user_folder() {  # build folder (holding tree/)
  local build="$1" cfg ini current ours folder written old
  cfg="$build/tree/cfg"
  mkdir -p "$cfg"
  ini="$(user_path_ini "$cfg")"
  current="$(ini_get "$ini" Path UserPath)"
  ours="$(ini_get "$ini" Path RunUserPath)"
  if [ -n "$current" ] && [ "$current" != '..\..\VemoUser\' ] && [ "$current" != "$ours" ]; then
    echo "User folder: $current (set in $ini)."
    return 0
  fi
  folder="$(user_folder_path)"
  # The program reads the key as GBK bytes and holds at most 259 of them.
  if ! written="$(printf '%s' "$folder" | iconv -f UTF-8 -t GBK 2>/dev/null)" ||
    [ "$(printf '%s' "$written" | wc -c)" -gt 258 ]; then
    echo "The user folder $folder cannot be named in $ini (not GBK text, or too long): the program keeps its own." >&2
    return 0
  fi
  old="$build/VemoUser"
  if [ -d "$old" ] && { [ -z "$current" ] || [ "$current" = '..\..\VemoUser\' ]; }; then
    if [ ! -e "$folder" ] || [ -z "$(ls -A "$folder" 2>/dev/null)" ]; then
      mkdir -p "$(dirname "${folder%/}")"
      rmdir "$folder" 2>/dev/null || true
      mv "$old" "${folder%/}"
      echo "The user folder $old moved to $folder."
    else
      echo "$folder already holds files: the older user folder $old stays where it is." >&2
    fi
  fi
  [ -f "$ini" ] || printf '[Path]\r\n' >"$ini"
  LC_ALL=C ini_set "$ini" Path UserPath "$written"
  LC_ALL=C ini_set "$ini" Path RunUserPath "$written"
  echo "User folder: $folder"
}
