#!/bin/sh
# Starts a KT9M program (installed as kt9m, kt9m-scan, kt9m-sim, kt9m-cli) in the user's own working
# folder.
#
# The programs keep the link settings, the language, their reports and records in and beside their
# working folder, and start each other by file name there. The installation is root-owned and
# shared, so each user gets a folder of the installation's shape, made on first start:
#   ${XDG_DATA_HOME:-~/.local/share}/kt9m/bin/   links to the installed programs (working folder)
#   ${XDG_DATA_HOME:-~/.local/share}/kt9m/ui     link to the installed panel files (for people)
#   Record/ and ADC Record/ appear beside bin/ when first used.
# The installation settings and the panel files are read from the programs' own installed folder,
# so nothing written into a user's folder grants a role or binds a button.
set -eu

# The installation is found from where this launcher lies, so an unpacked copy works as well.
self=$(readlink -f -- "$0")
prefix=$(dirname -- "$(dirname -- "$self")")
programs="$prefix/lib/kt9m/bin"
panels="$prefix/share/kt9m/ui"

case "$(basename -- "$0")" in
  kt9m) program=KT9M ;;
  kt9m-scan) program=KT9M_Scan ;;
  kt9m-sim) program=KT9M_Sim ;;
  kt9m-cli) program=KT9M_Cli ;;
  *)
    echo "$(basename -- "$0"): unknown program name; start kt9m, kt9m-scan, kt9m-sim or kt9m-cli" >&2
    exit 2
    ;;
esac

if [ ! -x "$programs/$program" ]; then
  echo "$program is not installed in $programs; reinstall the kt9m package" >&2
  exit 1
fi

# Only an absolute XDG_DATA_HOME counts: a relative one would put the folder under whatever
# folder the launcher happens to be started from, so it is ignored as if unset.
case "${XDG_DATA_HOME:-}" in
  /*) ;;
  "") XDG_DATA_HOME= ;;
  *)
    echo "$program: XDG_DATA_HOME ($XDG_DATA_HOME) is not an absolute path and is ignored" >&2
    XDG_DATA_HOME=
    ;;
esac

if [ -n "${XDG_DATA_HOME:-}" ]; then
  data_home=$XDG_DATA_HOME
elif [ -n "${HOME:-}" ]; then
  data_home=$HOME/.local/share
else
  echo "$program: neither XDG_DATA_HOME nor HOME is set, so there is no folder to work in" >&2
  exit 1
fi
work="$data_home/kt9m"

if ! mkdir -p -- "$work/bin"; then
  echo "$program: cannot create the working folder $work/bin; check the permissions of $data_home" >&2
  exit 1
fi

# A link that is missing or points elsewhere (an older installation) is set afresh on every start;
# the user's own files in bin/ are never touched.
relink() {
  target=$1
  link=$2
  if [ -L "$link" ] && [ "$(readlink -- "$link")" = "$target" ]; then return 0; fi
  if [ -e "$link" ] && [ ! -L "$link" ]; then
    echo "$program: $link is in the way of a link to $target; move it aside" >&2
    exit 1
  fi
  ln -sfn -- "$target" "$link"
}

for name in KT9M KT9M_Scan KT9M_Sim KT9M_RoleKey KT9M_Cli; do
  if [ -e "$programs/$name" ]; then relink "$programs/$name" "$work/bin/$name"; fi
done
relink "$panels" "$work/ui"

if [ "$program" = KT9M_Cli ]; then
  # The files a command names (read -o FILE, compare FILE) are the caller's, relative to where the
  # caller stands: the command stays there and is told where its working folder is.
  exec "$work/bin/$program" --workdir "$work/bin" "$@"
fi

cd -- "$work/bin"
if [ "$program" = KT9M_Sim ]; then
  # The scanner lists the simulator only through Com_Map.txt in this same folder: a printed line
  # would leave a new user an empty port list. The simulator removes its line when it ends. A
  # --map of the user's own comes later and wins.
  set -- --map Com_Map.txt "$@"
  if [ -r "$programs/KT9M_Setup.ini" ]; then
    # The simulator takes its command values from the installation's settings unless told
    # otherwise (a later --settings wins).
    set -- --settings "$programs/KT9M_Setup.ini" "$@"
  fi
fi
exec "./$program" "$@"
