#!/usr/bin/env bash
# Makes the update archives for the Windows Updater tests, as the update server would offer
# them: a cabinet of a payload and an INF file (its DefaultInstall sets
# HKCU\Software\Vantro\UpdaterTest, value named after the case, to 21), signed by osslsigncode
# with certificates made here. Usage: make-update-cabinets.sh FOLDER
#   good.cab            signed by the publisher, whose certificate the trusted root issued
#   unsigned.cab        not signed
#   otherroot.cab       the publisher's name, issued by another root of the same name
#   otherpublisher.cab  another publisher, issued by the trusted root
#   altered.cab         good, with one byte of the payload changed after signing
# and root.pem, the trusted root; with a second argument, a DLL,
#   module.cab          that DLL as Vantro.dll with an INF that registers it (RegisterDlls),
#                       signed by the publisher
# Exits 77 when gcab, openssl or osslsigncode is missing.
set -euo pipefail
out=$1
module=${2:-}
for tool in gcab openssl osslsigncode; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-update-cabinets: $tool is not installed"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out/keys" "$out/work"
keys=$out/keys

root() { # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout "$keys/$1.key" -out "$keys/$1.pem" \
    -subj "/CN=Vantro Test Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
signer() { # NAME COMMON-NAME ROOT
  printf 'extendedKeyUsage=codeSigning\nkeyUsage=digitalSignature\nbasicConstraints=CA:FALSE\n' >"$keys/codesign.ext"
  openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" \
    -subj "/CN=$2/O=Vantro Tests" 2>/dev/null
  openssl x509 -req -in "$keys/$1.csr" -CA "$keys/$3.pem" -CAkey "$keys/$3.key" -CAcreateserial -days 30 \
    -out "$keys/$1.pem" -extfile "$keys/codesign.ext" 2>/dev/null
}
cabinet() { # CASE -> work/CASE.cab, unsigned
  local folder=$out/work/$1
  mkdir -p "$folder"
  printf 'new module for %s\n' "$1" >"$folder/payload.txt"
  printf '[Version]\r\nSignature="$Windows NT$"\r\n\r\n[DefaultInstall]\r\nAddReg=Values\r\n\r\n[Values]\r\nHKCU,Software\\Vantro\\UpdaterTest,%s,0x00010001,21\r\n' \
    "$1" >"$folder/update.inf"
  (cd "$folder" && gcab -c "$out/work/$1.cab" payload.txt update.inf)
}
sign() { # SIGNER IN OUT
  osslsigncode sign -certs "$keys/$1.pem" -key "$keys/$1.key" -in "$2" -out "$3" >/dev/null
}

root root
root otherroot
signer publisher "Vantro Test Publisher" root
signer other "Someone Else" root
signer impostor "Vantro Test Publisher" otherroot
cp "$keys/root.pem" "$out/root.pem"

for case in good unsigned otherroot otherpublisher altered; do cabinet "$case"; done
sign publisher "$out/work/good.cab" "$out/good.cab"
cp "$out/work/unsigned.cab" "$out/unsigned.cab"
sign impostor "$out/work/otherroot.cab" "$out/otherroot.cab"
sign other "$out/work/otherpublisher.cab" "$out/otherpublisher.cab"
sign publisher "$out/work/altered.cab" "$out/altered.cab"
# One letter of the stored payload, after signing: "new module" becomes "New module".
python3 - "$out/altered.cab" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(b"new module for altered")
assert at > 0, "payload not found"
data[at] = ord("N")
open(path, "wb").write(bytes(data))
PY
if [ -n "$module" ]; then
  mkdir -p "$out/work/module"
  cp "$module" "$out/work/module/Vantro.dll"
  printf '[Version]\r\nSignature="$Windows NT$"\r\n\r\n[DefaultInstall]\r\nRegisterDlls=Dlls\r\n\r\n[Dlls]\r\n01,,Vantro.dll,1\r\n' \
    >"$out/work/module/update.inf"
  (cd "$out/work/module" && gcab -c "$out/work/module.cab" Vantro.dll update.inf)
  sign publisher "$out/work/module.cab" "$out/module.cab"
fi
rm -rf "$out/work"
