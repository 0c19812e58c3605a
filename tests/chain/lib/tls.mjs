// A self-signed certificate for the Electrum TLS port, made at start with the openssl tool.
import { execFileSync } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function makeCertificate(commonName = '127.0.0.1') {
  const dir = mkdtempSync(join(tmpdir(), 'regtest-tls-'));
  try {
    const keyPath = join(dir, 'key.pem');
    const certPath = join(dir, 'cert.pem');
    execFileSync(
      'openssl',
      ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '3650',
        '-subj', `/CN=${commonName}`, '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
        '-keyout', keyPath, '-out', certPath],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    const key = readFileSync(keyPath, 'utf8');
    const cert = readFileSync(certPath, 'utf8');
    return { key, cert, fingerprint: fingerprintOf(cert) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// SHA-256 of the certificate's DER bytes as 64 lower-case hex digits.
export function fingerprintOf(certPem) {
  return new X509Certificate(certPem).fingerprint256.replaceAll(':', '').toLowerCase();
}
