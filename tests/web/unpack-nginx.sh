#!/bin/sh
# Debian's nginx unpacked into DIR, not installed: no service started and
# nothing of the machine changed, for tests/web/servers.cjs. Prints the
# program's path.
#
# usage: tests/web/unpack-nginx.sh DIR
set -eu
mkdir -p "$1"
cd "$1"
apt-get download -q -o APT::Sandbox::User=root nginx >/dev/null
dpkg-deb -x nginx_*.deb root
printf '%s\n' "$PWD/root/usr/sbin/nginx"
