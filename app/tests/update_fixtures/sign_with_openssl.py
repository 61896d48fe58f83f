#!/usr/bin/env python3
"""Makes a minisign key pair with OpenSSL's Ed25519 and signs files with it, in minisign's
file formats (prehashed "ED" signatures). The secret key lives in a temporary folder and is
thrown away at the end.

    sign_with_openssl.py KEYNAME FILE:COMMENT:SIGNATURE_FILE ...
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile


def ed25519_sign(secret_pem, message, folder):
    path = os.path.join(folder, "message")
    with open(path, "wb") as f:
        f.write(message)
    return subprocess.run(
        ["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", secret_pem, "-in", path],
        check=True, capture_output=True).stdout


def main():
    name, jobs = sys.argv[1], sys.argv[2:]
    key_id = os.urandom(8)
    key_id_hex = key_id[::-1].hex().upper()
    with tempfile.TemporaryDirectory() as folder:
        secret = os.path.join(folder, "secret.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", secret],
                       check=True)
        public = subprocess.run(["openssl", "pkey", "-in", secret, "-pubout", "-outform", "DER"],
                                check=True, capture_output=True).stdout[-32:]
        with open(f"{name}.pub", "w") as f:
            f.write(f"untrusted comment: minisign public key {key_id_hex}\n")
            f.write(base64.b64encode(b"Ed" + key_id + public).decode() + "\n")
        for job in jobs:
            data_file, comment, signature_file = job.split(":")
            with open(data_file, "rb") as f:
                digest = hashlib.blake2b(f.read(), digest_size=64).digest()
            signature = ed25519_sign(secret, digest, folder)
            global_signature = ed25519_sign(secret, signature + comment.encode(), folder)
            with open(signature_file, "w") as f:
                f.write(f"untrusted comment: signature from minisign secret key\n")
                f.write(base64.b64encode(b"ED" + key_id + signature).decode() + "\n")
                f.write(f"trusted comment: {comment}\n")
                f.write(base64.b64encode(global_signature).decode() + "\n")


if __name__ == "__main__":
    main()
