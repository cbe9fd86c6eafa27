#!/usr/bin/env bash
# The quick start's dependency script removes and upgrades no package, on a
# machine that has GDAL's development files (and so libhdf4-alt-dev instead
# of libhdf4-dev).
# That machine is this one as apt and dpkg would see it after installing
# libgdal-dev: a copy of dpkg's status with that installation applied. apt
# only simulates; nothing on this machine changes.
set -eu
admin=$(mktemp -d)
trap 'rm -rf "$admin"' EXIT
cp /var/lib/dpkg/status "$admin/status"
cat >"$admin/apt.conf" <<CONF
Dir::State::status "$admin/status";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Get::Simulate "true";
Debug::NoLocking "true";
CONF
export APT_CONFIG="$admin/apt.conf" DPKG_ADMINDIR="$admin"

# Apply what installing libgdal-dev would do: the removed and upgraded
# packages' entries go, the installed ones' come in.
apt-get install -y libgdal-dev >"$admin/gdal"
sed -n 's/^Inst \([^ ]*\) .*(\([^ ]*\) .*/\1=\2/p' "$admin/gdal" >"$admin/installed"
{ sed -n 's/^Remv \([^ ]*\) .*/\1/p' "$admin/gdal"; sed 's/=.*//' "$admin/installed"; } >"$admin/changed"
awk 'NR == FNR { changed[$1] = 1; next }
     { split($0, field, "\n"); if (!(substr(field[1], 10) in changed)) printf "%s\n\n", $0 }' \
    "$admin/changed" RS= "$admin/status" >"$admin/status.new"
xargs apt-cache show --no-all-versions <"$admin/installed" |
    awk '/^[^ ]/ || /^$/ { skip = $0 ~ /^(Filename|Size|MD5sum|SHA1|SHA256|SHA512|Description-md5|Tag):/ }
         !skip { print } /^Package: / { print "Status: install ok installed" }' >>"$admin/status.new"
mv "$admin/status.new" "$admin/status"
dpkg-query -W -f='${Status}' libhdf4-alt-dev | grep -q 'ok installed' ||
    { echo "ci: the GDAL machine has no libhdf4-alt-dev" >&2; exit 1; }

# There, the plain install of libhdf4-dev would take GDAL's files away ...
apt-get install -y libhdf4-dev | grep -q '^Remv libgdal-dev' ||
    { echo "ci: installing libhdf4-dev should remove libgdal-dev there" >&2; exit 1; }
# ... and the quick start's dependency script removes and upgrades nothing.
contrib/install-build-deps.sh >"$admin/quickstart"
if grep -E '^(Remv |Inst libhdf4-dev |Inst [^ ]+ \[)' "$admin/quickstart"; then
    echo "ci: the quick start would remove or upgrade a package, or swap in libhdf4-dev" >&2
    exit 1
fi
grep -E '^[0-9]+ upgraded' "$admin/quickstart"
