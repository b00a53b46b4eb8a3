// Prints any-ascii's replacement of every non-ASCII BMP code point that it
// replaces, one "U+XXXX<TAB>text" a line, for tools/tablegen/update-npm-sources
// to commit as sources/any-ascii.txt. Only the BMP: a character table's key
// is one UTF-16 unit, and the supplementary planes come from elsewhere.
import anyAscii from 'any-ascii';

const lines = [];
for (let cp = 0x80; cp <= 0xffff; ++cp) {
  if (cp >= 0xd800 && cp <= 0xdfff) continue;
  const ch = String.fromCodePoint(cp);
  const out = anyAscii(ch);
  if (out !== ch) lines.push('U+' + cp.toString(16).toUpperCase().padStart(4, '0') + '\t' + out);
}
process.stdout.write(lines.join('\n') + '\n');
