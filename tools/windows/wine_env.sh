# Sourced: the environment that runs the Windows programs under wine64, with
# a wine prefix and home of their own under OUT, so nothing reaches the
# user's wine or Documents.
#   source wine_env.sh PREFIX OUT
export WINEPREFIX="$2/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko install dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$(echo "$1/bin" | tr / '\\')"
export HOME="$2/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
