#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need.
# Quick when everything is already there: apt is only asked when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libcpp-httplib-dev nlohmann-json3-dev libfmt-dev libutfcpp-dev
  libcurl4-openssl-dev libsodium-dev libzip-dev libbrotli-dev libpcre2-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev googletest
  nodejs npm
  xvfb xauth x11-utils xdotool dbus-x11 webkit2gtk-driver libx11-dev
  chromium minisign openssl brotli zip unzip procps psmisc
  fonts-dejavu-core fonts-droid-fallback poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
# Node from the machine may come from outside Debian's packages: keep it when it is already there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
