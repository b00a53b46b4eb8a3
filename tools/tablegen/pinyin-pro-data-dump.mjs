// Prints the words of pinyin-pro's dictionary (@pinyin-pro/data, json/complete.json)
// of two or more units, one "word<TAB>reading<TAB>frequency" a line in the
// dictionary's order, for tools/tablegen/update-npm-sources to commit as
// sources/pinyin-pro-data.txt. Single characters are left out: their
// readings come from Unihan.
import { readFileSync } from 'node:fs';

const words = JSON.parse(readFileSync('node_modules/@pinyin-pro/data/json/complete.json', 'utf8'));
const lines = [];
for (const [word, [reading, frequency]] of Object.entries(words)) {
  if (word.length >= 2) lines.push(word + '\t' + reading + '\t' + String(frequency));
}
process.stdout.write(lines.join('\n') + '\n');
