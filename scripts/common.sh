# Shared by the two commands of the README: finds the Debian packages that
# are missing and installs them when running as root.

volmar_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# volmar_require_packages PACKAGE...
volmar_require_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installiere fehlende Pakete: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q || true
        apt-get install -y -q "${missing[@]}"
    else
        echo "Es fehlen Debian-Pakete. Bitte als root installieren:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

volmar_build_packages=(cmake g++ ninja-build pkg-config qt6-base-dev libgl-dev libmount-dev libglib2.0-dev zlib1g-dev libzstd-dev fonts-dejavu-core qt6-translations-l10n)
volmar_test_packages=(libfuse3-dev fuse3 poppler-utils xvfb xdotool xauth strace btrfs-progs cups cups-client cups-bsd printer-driver-cups-pdf ncdu gdu dbus-daemon clang desktop-file-utils shared-mime-info xdg-utils appstream dpkg-dev file man-db lintian chromium)
