#!/usr/bin/env node
// hdfmdx-json for Node.js: compiled to WebAssembly, reading the real files
// its command line names (or - for the standard input), with the native
// program's JSON lines, messages and exit status.
'use strict';
require('../lib/hdfmdx-json.js');
