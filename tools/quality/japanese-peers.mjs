// Reads Japanese words with kuroshiro and its kuromoji analyzer, the
// Japanese peer of the quality report's word corpus.
// stdin: a JSON array of strings; stdout: {"kuroshiro": [...]}, one answer
// per word in the same order (Hepburn romaji, words run together).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const Kuroshiro = require('kuroshiro').default;
const KuromojiAnalyzer = require('kuroshiro-analyzer-kuromoji');

const words = JSON.parse(readFileSync(0, 'utf8'));
if (!Array.isArray(words) || words.some((word) => typeof word !== 'string')) {
  process.stderr.write('japanese-peers.mjs: expected a JSON array of strings on stdin\n');
  process.exit(2);
}
const kuroshiro = new Kuroshiro();
await kuroshiro.init(new KuromojiAnalyzer());
const answers = [];
for (const word of words) {
  answers.push(await kuroshiro.convert(word, { to: 'romaji', romajiSystem: 'hepburn' }));
}
process.stdout.write(JSON.stringify({ kuroshiro: answers }));
