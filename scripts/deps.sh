#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing
# (ppp for its chat, which dials in the simulated router, its pppd never run;
# mobile-broadband-provider-info for the table auto_apn chooses APNs from).
set -euo pipefail
need=(cmake ninja-build g++ libgtest-dev pkg-config python3 ppp mobile-broadband-provider-info "$@")
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
