// Writes diff_cases.json: deterministic pseudo-random text pairs with the
// differences that the reference diff-match-patch computes for them, so the
// C++ engine can be checked against it without the reference at test time.
//
// Regenerate (needs Node.js):
//   npm install --prefix /tmp/dmp-reference diff-match-patch@1.0.5
//   NODE_PATH=/tmp/dmp-reference/node_modules node generate.js > diff_cases.json
'use strict';
const DiffMatchPatch = require('diff-match-patch');

let seed = 20261215;
function random() {
  // xorshift32: the same cases on every machine.
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
}
const pick = (items) => items[Math.floor(random() * items.length)];
const int = (n) => Math.floor(random() * n);

const words = ['G00', 'G01', 'G02', 'G03', 'G90', 'G91', 'M03', 'M05', 'M30', 'T1', 'T12',
  'X10.5', 'X-3', 'Y0', 'Y12.75', 'Z-1.5', 'F200', 'S1200', 'I5', 'J-5', '(ROUGH)', ';end',
  'R=10', '#1=2', 'L X+10 R0 FMAX', 'CYCL DEF 200', '$P_TOOL', 'été', 'Ω', '😀'];

function gcodeLine(n) {
  const parts = ['N' + (n * 10)];
  const count = 1 + int(5);
  for (let i = 0; i < count; i++) parts.push(pick(words));
  return parts.join(' ');
}

function gcodeProgram(lines) {
  const out = [];
  for (let i = 0; i < lines; i++) out.push(gcodeLine(i + 1));
  return out;
}

function mutateLines(lines) {
  const out = lines.slice();
  const edits = 1 + int(Math.max(1, lines.length / 8));
  for (let e = 0; e < edits; e++) {
    const at = int(out.length + 1);
    switch (int(5)) {
      case 0: out.splice(at, 0, gcodeLine(at + 1000)); break;
      case 1: if (out.length) out.splice(Math.min(at, out.length - 1), 1); break;
      case 2: if (out.length) { const i = Math.min(at, out.length - 1); out[i] = out[i].replace(/\d/, String(int(10))); } break;
      case 3: if (out.length) { const i = Math.min(at, out.length - 1); out[i] = out[i] + ' ' + pick(words); } break;
      default: out.splice(at, 0, ''); break;
    }
  }
  return out;
}

function randomText(length, alphabet) {
  let s = '';
  for (let i = 0; i < length; i++) s += pick(alphabet);
  return s;
}

function mutateText(text, alphabet) {
  const chars = Array.from(text);
  const edits = 1 + int(Math.max(1, chars.length / 6));
  for (let e = 0; e < edits; e++) {
    const at = int(chars.length + 1);
    switch (int(3)) {
      case 0: chars.splice(at, 0, pick(alphabet)); break;
      case 1: chars.splice(at, 1); break;
      default: chars[at] = pick(alphabet); break;
    }
  }
  return chars.join('');
}

const small = ['a', 'b', 'c', ' ', '\n'];
const wide = ['a', 'b', 'X', '1', '.', ' ', '\t', '\n', '\r\n', '\u00a0', 'é', '😀', '\n\n', ','];

// Texts are stored as base64 of their UTF-16LE code units: differences may
// split a surrogate pair, and JSON readers refuse lone surrogates.
const utf16 = (s) => Buffer.from(s, 'utf16le').toString('base64');

const cases = [];
function add(a, b, checkLines) {
  const dmp = new DiffMatchPatch();
  dmp.Diff_Timeout = 0; // no deadline: the result is deterministic
  const diffs = dmp.diff_main(a, b, checkLines);
  cases.push({ a: utf16(a), b: utf16(b), checkLines, diffs: diffs.map((d) => [d[0], utf16(d[1])]) });
}

for (let i = 0; i < 120; i++) {
  const a = randomText(int(40), pick([small, wide]));
  add(a, mutateText(a, wide), true);
}
for (let i = 0; i < 60; i++) {
  add(randomText(int(30), small), randomText(int(30), small), true);
}
for (let i = 0; i < 80; i++) {
  const lines = gcodeProgram(3 + int(60));
  const sep = random() < 0.3 ? '\r\n' : '\n';
  const a = lines.join(sep) + (random() < 0.5 ? sep : '');
  const b = mutateLines(lines).join(sep) + (random() < 0.5 ? sep : '');
  add(a, b, random() < 0.85);
}
for (let i = 0; i < 20; i++) {
  const a = randomText(150 + int(300), wide);
  add(a, mutateText(a, wide), true);
}

process.stdout.write(JSON.stringify(cases, null, 0) + '\n');
