// tarno-cli under Node. The commands that handle the stop signals (sweep and
// summarize) run the module in a worker thread: while it runs, the thread it
// runs on hears nothing, so the main thread hears the signals for it. A
// signal while the module defers stopping (a sweep's tasks under way) waits
// in shared memory for the module to ask; any other ends the process at
// once as the native build's handler does: the temporaries held are
// removed, one line says so, and the status is 1. The other commands handle
// none, natively either, and run on the main thread (a thread costs 50 ms).
var workerThreads = require('worker_threads');
var nodeFs = require('fs');
var signalled = process.argv.slice(2).some(function (a) { return a === 'sweep' || a === 'summarize'; });

if (workerThreads.isMainThread && signalled) {
  // [0] deferred, [1] the module's handlers installed, [2] signals that
  // came, [3..8] their numbers.
  var signals = new Int32Array(new SharedArrayBuffer(4 * 9));
  var held = new Map();
  var note = '';
  var stopping = '';
  var interrupts = 0;
  var ending = false;
  var worker = new workerThreads.Worker(__filename, {
    argv: process.argv.slice(2),
    workerData: { signals: signals },
    stdin: false,
  });
  worker.on('message', function (m) {
    if (m.hold !== undefined) held.set(m.slot, m.hold);
    if (m.release !== undefined) held.delete(m.release);
    if (m.note !== undefined) {
      note = m.note;
      stopping = m.stopping;
    }
  });
  worker.on('exit', function (code) {
    if (!ending) process.exit(code);
  });
  worker.on('error', function (e) {
    process.stderr.write('tarno-cli: ' + (e && e.message ? e.message : String(e)) + '\n');
    process.exit(1);
  });
  var numbers = { SIGINT: 2, SIGTERM: 15, SIGHUP: 1 };
  Object.keys(numbers).forEach(function (name) {
    process.on(name, function () {
      if (ending) return;
      var n = Atomics.load(signals, 2);
      if (n < 6) Atomics.store(signals, 3 + n, numbers[name]);
      Atomics.store(signals, 2, n + 1);
      if (name === 'SIGINT') ++interrupts;
      // A first interrupt lets the task under way finish; a second one or
      // a termination stops at once, keeping what is complete.
      if (Atomics.load(signals, 0) && (name === 'SIGINT' && interrupts === 1)) {
        if (stopping) nodeFs.writeSync(2, 'tarno-cli: ' + stopping + '\n');
        return;
      }
      ending = true;
      worker.terminate().finally(function () {
        held.forEach(function (path) {
          try {
            nodeFs.unlinkSync(path);
          } catch (e) {
            // gone already
          }
        });
        // A command that handles no signal ends by it, as the native one does.
        if (!Atomics.load(signals, 1)) {
          process.removeAllListeners(name);
          process.kill(process.pid, name);
          return;
        }
        nodeFs.writeSync(2, 'tarno-cli: interrupted' + (note ? '; ' + note : '') + '\n');
        process.exit(1);
      });
    });
  });
  // This thread runs no module of its own.
  Module['instantiateWasm'] = function () {
    return {};
  };
} else {
  if (!workerThreads.isMainThread) {
    var shared = workerThreads.workerData.signals;
    var taken = 0;
    Module['tarnoStopSignals'] = {
      install: function () {
        Atomics.store(shared, 1, 1);
      },
      defer: function (deferred) {
        Atomics.store(shared, 0, deferred ? 1 : 0);
      },
      // The next signal that came, or 0.
      take: function () {
        if (taken >= Atomics.load(shared, 2) || taken >= 6) return 0;
        return Atomics.load(shared, 3 + taken++);
      },
      hold: function (slot, path) {
        workerThreads.parentPort.postMessage({ slot: slot, hold: path });
      },
      release: function (slot) {
        workerThreads.parentPort.postMessage({ release: slot });
      },
      note: function (text, stopping) {
        workerThreads.parentPort.postMessage({ note: text, stopping: stopping });
      },
    };
  }
  // Node 20 has fetch, which cannot read a file path: hand the module its
  // WebAssembly from beside this script.
  Module['wasmBinary'] = nodeFs.readFileSync(require('path').join(__dirname, 'tarno-cli.wasm'));
  Module['onRuntimeInitialized'] = function () {
    // The standard streams are terminals only when they are: tarno-cli shows
    // its progress as a bar on a terminal and as lines elsewhere.
    for (var fd = 0; fd < 3; ++fd) if (FS.streams[fd]) FS.streams[fd].tty = require('tty').isatty(fd);
    // Emscripten cuts every name in a path to 255 bytes before it opens it,
    // which would write another file than the one named (even the input):
    // refuse such a name as the kernel does.
    var open = FS.open;
    FS.open = function (path) {
      if (typeof path === 'string' && path.split('/').some(function (name) { return Buffer.byteLength(name) > 255; }))
        throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
      var stream = open.apply(this, arguments);
      // The real file system writes a seekable stream at its position, which
      // a pipe or a device refuses ("--trace /dev/stdout | ..."): only a
      // regular file is seekable.
      if (stream && typeof stream.nfd === 'number') {
        try {
          if (!nodeFs.fstatSync(stream.nfd).isFile()) stream.seekable = false;
        } catch (e) {
          // An unreadable status leaves the stream as it was opened.
        }
      }
      return stream;
    };
  };
}
