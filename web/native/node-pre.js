// Node 20 has fetch, which cannot read a file path: hand the module its
// WebAssembly from beside this script.
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tarno-cli.wasm'));
// The standard streams are terminals only when they are: tarno-cli shows
// its progress as a bar on a terminal and as lines elsewhere.
Module['onRuntimeInitialized'] = function () {
  for (var fd = 0; fd < 3; ++fd) if (FS.streams[fd]) FS.streams[fd].tty = require('tty').isatty(fd);
};
