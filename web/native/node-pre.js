// Node 20 has fetch, which cannot read a file path: hand the module its
// WebAssembly from beside this script.
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tarno-cli.wasm'));
Module['onRuntimeInitialized'] = function () {
  // The standard streams are terminals only when they are: tarno-cli shows
  // its progress as a bar on a terminal and as lines elsewhere.
  for (var fd = 0; fd < 3; ++fd) if (FS.streams[fd]) FS.streams[fd].tty = require('tty').isatty(fd);
  // The real file system writes a seekable stream at its position, which a
  // pipe or a device refuses ("--trace /dev/stdout | ..."): only a regular
  // file is seekable.
  // Emscripten cuts every name in a path to 255 bytes before it opens it,
  // which would write another file than the one named (even the input):
  // refuse such a name as the kernel does.
  var open = FS.open;
  FS.open = function (path) {
    if (typeof path === 'string' && path.split('/').some(function (name) { return Buffer.byteLength(name) > 255; }))
      throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
    var stream = open.apply(this, arguments);
    if (stream && typeof stream.nfd === 'number') {
      try {
        if (!require('fs').fstatSync(stream.nfd).isFile()) stream.seekable = false;
      } catch (e) {
        // An unreadable status leaves the stream as it was opened.
      }
    }
    return stream;
  };
};
