#!/usr/bin/env node
// hdfmdx for Node.js: the tool compiled to WebAssembly, reading and writing
// the real files its command line names, with the native tool's console
// lines, messages and exit status.
'use strict';
require('../lib/hdfmdx.js');
