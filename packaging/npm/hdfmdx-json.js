#!/usr/bin/env node
// hdfmdx-json for Node.js: compiled to WebAssembly, reading the real files
// its command line names (or - for the standard input), and granules on a
// web server by their http:// or https:// URLs (remote.js), with the
// native program's JSON lines, messages and exit status.
'use strict';
require('../lib/remote.js').run(process.argv.slice(2), __filename, () => require('../lib/hdfmdx-json.js'));
