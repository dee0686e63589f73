#!/usr/bin/env bash
# Makes keys and signatures with the openssl command, for the tests that check package signatures
# against what stock OpenSSL writes (also for the Windows build, which reads them through Wine's
# drive Z:). Usage: make_signature_fixtures.sh OUTPUT_DIR
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# Archives: 200 KB that span several read blocks, exactly two blocks, and an empty file.
python3 -c 'import random,sys; r=random.Random(11); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(200000)))' > archive.zip
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(131072)))' > blocks.zip
: > empty.zip
printf 'another archive\n' > other.zip
# The archive changed by one byte after it was signed.
cp archive.zip changed.zip
printf '\x5a' | dd of=changed.zip bs=1 seek=100000 conv=notrunc status=none

# The publisher's key (PKCS#8 and the traditional EC form of it) and a second P-256 key.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem
openssl pkey -in ec.pem -pubout -out ec.pub
openssl ec -in ec.pem -out ec_traditional.pem 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out second.pem
openssl pkey -in second.pem -pubout -out second.pub
# Public keys of other kinds and curves, and P-256 given by explicit parameters.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null
openssl pkey -in rsa.pem -pubout -out rsa.pub
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem
openssl pkey -in p384.pem -pubout -out p384.pub
openssl genpkey -algorithm ed25519 -out ed25519.pem
openssl pkey -in ed25519.pem -pubout -out ed25519.pub
openssl ec -in ec.pem -pubout -param_enc explicit -out explicit.pub 2>/dev/null
# The DER under the PEM text, for the strict reader of private keys (platform/der_private_key.h):
# PKCS#8 (which "openssl pkey -outform DER" does not write) and the traditional form.
openssl pkcs8 -topk8 -nocrypt -in ec.pem -outform DER -out ec.der
openssl pkey -in ec.pem -pubout -outform DER -out ec.pub.der
openssl ec -in ec.pem -outform DER -out ec_traditional.der 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in p384.pem -outform DER -out p384.der
# Private keys that CNG cannot sign with: one without its public point, and one whose public point
# is the second key's.
openssl ec -in ec.pem -no_public -out ec_nopublic_traditional.pem 2>/dev/null
openssl pkcs8 -topk8 -nocrypt -in ec_nopublic_traditional.pem -out ec_nopublic.pem
openssl pkcs8 -topk8 -nocrypt -in ec_nopublic.pem -outform DER -out ec_nopublic.der
openssl pkcs8 -topk8 -nocrypt -in second.pem -outform DER -out second.der
python3 - <<'EOF'
import base64
der = open("ec.der", "rb").read()[:-65] + open("second.der", "rb").read()[-65:]
text = base64.b64encode(der).decode()
lines = [text[i:i + 64] for i in range(0, len(text), 64)]
open("ec_otherpoint.pem", "w").write(
    "-----BEGIN PRIVATE KEY-----\n" + "\n".join(lines) + "\n-----END PRIVATE KEY-----\n")
EOF
# Key files that hold no key, or too much.
printf 'this is not a key\n' > garbage.pub
: > empty.pub
python3 -c 'import sys; sys.stdout.write(open("ec.pub").read() * 200)' > huge.pub

# A real update archive, for the updaters that must apply it once its signature verifies.
python3 -c 'import zipfile; z = zipfile.ZipFile("signed_update.zip", "w"); z.writestr("data.txt", "signed\n"); z.close()'

for archive in archive blocks empty other signed_update; do
  openssl dgst -sha256 -sign ec.pem -out $archive.zip.sig $archive.zip
done
openssl dgst -sha256 -sign second.pem -out archive.zip.second.sig archive.zip
# Signature files that hold no signature.
head -c 20 archive.zip.sig > truncated.sig
: > empty.sig
python3 -c 'import random,sys; r=random.Random(5); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(2000)))' > oversized.sig
printf 'not a signature at all\n' > garbage.sig
{ cat archive.zip.sig; printf '\0'; } > trailing.sig
