// Transliterates names with the npm peers in one process.
// stdin: a JSON array of strings; stdout: {"any-ascii": [...], ...}, one
// answer per name in the same order.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import anyAscii from 'any-ascii';

const require = createRequire(import.meta.url);
const unidecode = require('unidecode');
const { transliterate } = require('transliteration');

const names = JSON.parse(readFileSync(0, 'utf8'));
if (!Array.isArray(names) || names.some((name) => typeof name !== 'string')) {
  process.stderr.write('peers.mjs: expected a JSON array of strings on stdin\n');
  process.exit(2);
}
const peers = {
  'any-ascii': anyAscii,
  unidecode: (name) => unidecode(name),
  transliteration: (name) => transliterate(name),
};
const answers = {};
for (const [peer, run] of Object.entries(peers)) answers[peer] = names.map(run);
process.stdout.write(JSON.stringify(answers));
