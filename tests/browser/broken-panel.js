// The panel file for broken-server.js: the real panel's expectations, which
// its page never gets far enough to meet.
'use strict';

const path = require('node:path');

module.exports = { ...require('./real-panel.js'), command: () => [process.execPath, path.join(__dirname, 'broken-server.js')] };
