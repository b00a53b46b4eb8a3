// Transliterates names with the npm peers in one process.
// stdin: a JSON array of strings; stdout: {"any-ascii": [...], ...}, one
// answer per name in the same order. Arguments name the peers to run
// (default: the general-purpose ones; pinyin-pro reads Chinese only, es-hangul
// and aromanize Korean only).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import anyAscii from 'any-ascii';

const require = createRequire(import.meta.url);
const unidecode = require('unidecode');
const { transliterate } = require('transliteration');
const { pinyin } = require('pinyin-pro');
const esHangul = require('es-hangul');
const aromanize = require('aromanize/base');

const names = JSON.parse(readFileSync(0, 'utf8'));
if (!Array.isArray(names) || names.some((name) => typeof name !== 'string')) {
  process.stderr.write('peers.mjs: expected a JSON array of strings on stdin\n');
  process.exit(2);
}
const peers = {
  'any-ascii': anyAscii,
  unidecode: (name) => unidecode(name),
  transliteration: (name) => transliterate(name),
  // Without tones, ü folded to u as the references write it.
  'pinyin-pro': (name) => pinyin(name, { toneType: 'none', separator: '' })
    .normalize('NFD').replace(/\p{M}/gu, ''),
  // Both write Korean in the Revised Romanization with its sound changes.
  'es-hangul': (name) => esHangul.romanize(name),
  aromanize: (name) => aromanize.romanize(name),
};
const chosen = process.argv.length > 2 ? process.argv.slice(2)
  : ['any-ascii', 'unidecode', 'transliteration'];
const unknown = chosen.filter((peer) => !(peer in peers));
if (unknown.length > 0) {
  process.stderr.write(`peers.mjs: no peer ${unknown.join(', ')}\n`);
  process.exit(2);
}
const answers = {};
for (const peer of chosen) answers[peer] = names.map(peers[peer]);
process.stdout.write(JSON.stringify(answers));
