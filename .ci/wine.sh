# A wine prefix of a script's own, for the scripts of .ci/ to source after
# checks.sh. Its first boot goes on in processes of its own after wineboot
# returns, so the programs run only once those and their server have ended;
# then one server is kept for the prefix until the script ends, so that no
# program starts while the server of the one before shuts down.

# wine_prefix DIR: boots a new prefix at DIR (which must not exist),
# exports WINEPREFIX and starts the prefix's server; wine_end stops it.
wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all
    booted_prefix=$1
    ran "wine boots a new prefix" "$1.boot" wineboot -i
    ran "the new prefix's first boot ends" "$1.wait" timeout 300 wineserver -w
    ran "the prefix's server starts" "$1.server" wineserver -p
}

# wine_end: stops the prefix's server and whatever runs under it.
wine_end() {
    [ -z "${booted_prefix:-}" ] || WINEPREFIX=$booted_prefix wineserver -k 2>/dev/null || true
}
