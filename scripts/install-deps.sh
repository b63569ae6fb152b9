#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need,
# only when one is missing, so a ready machine is not touched.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-l10n-tools
    libgtest-dev libbenchmark-dev
    pkg-config libfuse3-dev fuse3
    fonts-liberation2 xvfb xauth
    cups cups-client cups-ipp-utils libcups2-dev
    poppler-utils qpdf ghostscript
    default-jre-headless libpdfbox2-java libactivation-java libjaxb-api-java
    qt6-base-private-dev
    acl
    desktop-file-utils appstream libxml2-utils shared-mime-info dpkg-dev file x11-utils
    lintian man-db
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
