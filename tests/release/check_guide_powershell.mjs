// Parses every PowerShell example of the guide (package/LEEME.txt) with a
// PowerShell parser: tree-sitter's PowerShell grammar, run in WebAssembly
// (web-tree-sitter), which scripts/setup.sh installs from the npm registry in
// build/powershell-parser (tests/release/powershell/package.json). It tells
// syntax, not behaviour: no PowerShell runs here, so what the scripts do is
// checked by running their VekDnsCmd calls (tests/cli/GuideExamplesE2eTest.cpp).
//
// A block is the lines indented by four spaces or more after a line that is not;
// it is PowerShell when it names a variable or a cmdlet and is neither a cmd
// script nor the Ansible play. The guide's known PowerShell examples must all be
// found, and every one must parse without an error.
//
// Usage: node check_guide_powershell.mjs LEEME.txt NODE_MODULES_FOLDER
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [guidePath, modules] = process.argv.slice(2);
if (!guidePath || !modules) {
  console.error('uso: node check_guide_powershell.mjs LEEME.txt CARPETA_node_modules');
  process.exit(2);
}
let TreeSitter;
try {
  TreeSitter = await import(pathToFileURL(join(modules, 'web-tree-sitter', 'web-tree-sitter.js')).href);
} catch (error) {
  console.error(`check_guide_powershell: no está el analizador en ${modules} (scripts/setup.sh lo instala): ${error}`);
  process.exit(1);
}
const { Parser, Language } = TreeSitter;
await Parser.init();
const language = await Language.load(join(modules, 'tree-sitter-powershell', 'tree-sitter-powershell.wasm'));
const parser = new Parser();
parser.setLanguage(language);

const lines = readFileSync(guidePath, 'utf8').replace(/\r\n/g, '\n').split('\n');
const blocks = [];
for (let i = 1; i < lines.length; ) {
  if (lines[i].startsWith('    ') && !lines[i - 1].startsWith('    ')) {
    const start = i;
    while (i < lines.length && lines[i].startsWith('    ')) i++;
    const body = lines.slice(start, i);
    const indent = Math.min(...body.filter((l) => l.trim()).map((l) => l.length - l.trimStart().length));
    blocks.push({ before: lines[start - 1], line: start + 1, text: body.map((l) => l.slice(indent)).join('\n') + '\n' });
  } else {
    i++;
  }
}

const isPowerShell = (text) =>
  /\$\w|\b(Get|Set|New|Test|Invoke|Copy|Remove|ForEach|Format|Out)-[A-Z]\w+/.test(text) &&
  !/^@echo off/m.test(text) && !/^C:\\> /m.test(text) && !/^- name:/m.test(text) &&
  !/^(set \w+=|if not exist |if errorlevel |if %)/m.test(text);

// The guide's PowerShell examples, by a part of each, so that none goes unparsed unnoticed.
const known = [
  "(Get-FileHash 'C:\\VEK\\VEK.dll' -Algorithm SHA256).Hash",
  'Get-WinEvent -FilterHashtable',
  "& $programa detectar 'C:\\VEK'",
  "(Test-Path -LiteralPath 'C:\\VEK\\Vekconf.cfg')",
  'Invoke-Command -Session $sesiones',
  'Get-Content SHA256SUMS | ForEach-Object',
];

let failures = 0;
const parsed = blocks.filter((block) => isPowerShell(block.text));
for (const part of known) {
  if (!parsed.some((block) => block.text.includes(part))) {
    console.log(`FALLO: ningún bloque de PowerShell tiene «${part}»`);
    failures++;
  }
}
for (const block of parsed) {
  const tree = parser.parse(block.text);
  if (!tree.rootNode.hasError) continue;
  failures++;
  const bad = [];
  const walk = (node) => {
    if (node.isError || node.isMissing) bad.push(node);
    for (const child of node.children) walk(child);
  };
  walk(tree.rootNode);
  const where = bad.map((node) => `línea ${block.line + node.startPosition.row}: «${node.text.slice(0, 60)}»`);
  console.log(`FALLO: el bloque de la línea ${block.line} no es PowerShell válido (${where.join('; ')}):\n${block.text}`);
}
console.log(`${parsed.length} bloques de PowerShell analizados; ${failures} fallos`);
process.exit(failures ? 1 : 0);
