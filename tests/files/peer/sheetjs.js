// SheetJS as a peer of the file tests.
//   node sheetjs.js read FILE          the first sheet's cells, one a line:
//                                      REF<TAB>n|s|b|e<TAB>value<TAB>formula
//   node sheetjs.js write FILE TYPE    writes the fixed sample sheet as
//                                      TYPE (sylk, dif)
const path = require('path');
const X = require(path.join(__dirname, 'node_modules', 'xlsx'));
const [cmd, file, type] = process.argv.slice(2);
if (cmd === 'read') {
  const wb = X.readFile(file);
  const ws = wb.Sheets[wb.SheetNames[0]];
  const out = [];
  for (const ref of Object.keys(ws)) {
    if (ref[0] === '!') continue;
    const c = ws[ref];
    out.push([ref, c.t, c.v === undefined ? '' : String(c.v), c.f || ''].join('\t'));
  }
  process.stdout.write(out.join('\n') + '\n');
} else if (cmd === 'write') {
  const ws = X.utils.aoa_to_sheet([
    [1, 2.5, {t: 'n', v: 3.5, f: 'A1+B1'}],
    ['hello', 'plain', {t: 'n', v: 7, f: 'SUM(A1:B1)*2'}],
    ['a;b', -3, 'x'],
  ]);
  const wb = X.utils.book_new();
  X.utils.book_append_sheet(wb, ws, 'S');
  X.writeFile(wb, file, {bookType: type});
} else {
  process.stderr.write('usage: sheetjs.js read FILE | write FILE TYPE\n');
  process.exit(2);
}
