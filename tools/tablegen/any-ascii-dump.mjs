// Prints any-ascii's replacement of every non-ASCII code point that it
// replaces, one "HEX<TAB>text" a line, for the table generator to read.
import anyAscii from 'any-ascii';

const lines = [];
for (let cp = 0x80; cp <= 0x10ffff; ++cp) {
  if (cp >= 0xd800 && cp <= 0xdfff) continue;
  const ch = String.fromCodePoint(cp);
  const out = anyAscii(ch);
  if (out !== ch) lines.push(cp.toString(16).toUpperCase() + '\t' + out);
}
process.stdout.write(lines.join('\n') + '\n');
