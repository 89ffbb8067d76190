// Node 20 has fetch, which cannot read a file path: hand the module its
// WebAssembly from beside this script.
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tarno-cli.wasm'));
