#!/usr/bin/env bash
# Installs everything Varnix needs to build and test from Debian's archive.
# Does nothing when every package is already present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libzip-dev zlib1g-dev
  file attr
  nettle-dev hashdeep
  libsqlite3-dev time
  # The mcrypt tool writes the encrypted files of the data file tests.
  mcrypt
  # Producers of the picture and camera image tests: ImageMagick, netpbm and
  # OpenJPEG's encoder write the images, ExifTool the camera tags.
  imagemagick netpbm libopenjp2-tools libimage-exiftool-perl
  # Producers of real Windows programs for the executable tests: mingw-w64
  # (C compilers and windres) and mono's C# compiler.
  gcc-mingw-w64-x86-64-win32 gcc-mingw-w64-i686-win32 mono-mcs
  # The finder, the previewers and the settings program (Qt 6 Widgets and
  # Multimedia); their tests run offscreen, screenshots come from Xvfb.
  qt6-base-dev qt6-multimedia-dev xvfb xauth desktop-file-utils
  # The finder's Open command asks the desktop's default application
  # (xdg-mime) and starts it (xdg-open).
  xdg-utils
  # Members of archives are read through libarchive.
  libarchive-dev
  # The lister's machine-readable forms, workers and archive members: the
  # JSON schema check (python3-jsonschema), the DFXML schema check
  # (xmllint), GNU parallel for the shard script, and zip, xorriso and
  # 7-Zip to make encrypted, ISO 9660 and 7z archives.
  python3-jsonschema libxml2-utils parallel zip xorriso 7zip
  # Producers and the oracle of the PDF tests: Ghostscript, qpdf, groff
  # (with its PDF device), librsvg's converter and LibreOffice write the
  # files, pdfinfo reads them back.
  ghostscript qpdf groff librsvg2-bin libreoffice-writer-nogui poppler-utils
  # Producers and oracles of the mail and database tests: openssl signs a
  # message, uuencode (sharutils) encodes an attachment, ogr2ogr writes dBASE
  # tables and ogrinfo counts their records (gdal-bin).
  openssl sharutils gdal-bin
  # Producers of the chunk-file and MPEG audio tests: sox and ffmpeg write
  # WAV, AIFF, 8SVX and AVI files, abc2midi MIDI songs, djvulibre DjVu pages,
  # lame and id3v2 tagged MP3 files.
  sox ffmpeg abcmidi djvulibre-bin lame id3v2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "ERROR: missing packages: ${missing[*]}; run this script as root or install them with apt-get" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
