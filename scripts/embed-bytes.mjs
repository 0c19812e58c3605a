// Writes a file's bytes as a C++ array with its size, for files the program carries inside.
// Usage: node embed-bytes.mjs <file> <out.cpp> <Name>  (defines kName[] and kNameSize in
// tarnovell::platform)
import { readFileSync, writeFileSync } from 'node:fs';

const [file, out, name] = process.argv.slice(2);
if (!file || !out || !name) {
  console.error('usage: embed-bytes.mjs <file> <out.cpp> <Name>');
  process.exit(2);
}
const bytes = readFileSync(file);
const rows = [];
for (let i = 0; i < bytes.length; i += 16) {
  rows.push(`  ${[...bytes.subarray(i, i + 16)].map((b) => `0x${b.toString(16).padStart(2, '0')},`).join(' ')}`);
}
writeFileSync(out, `namespace tarnovell::platform {
extern const unsigned char k${name}[];
extern const unsigned long k${name}Size;
const unsigned char k${name}[] = {
${rows.join('\n')}
};
const unsigned long k${name}Size = ${bytes.length};
}  // namespace tarnovell::platform
`);
