// A stand-in for `bench --live` whose page is broken: it serves one page
// whose script throws, as a fault in live.js would (tests/browser/cleanup.test.js).
'use strict';

const http = require('node:http');

const server = http.createServer((request, response) => {
  response.setHeader('Content-Type', 'text/html');
  response.end('<!doctype html><title>broken</title><script>throw new Error("a deliberately broken page")</script>');
});
server.listen(0, '127.0.0.1', () => console.log(`live: serving http://127.0.0.1:${server.address().port}/`));
process.on('SIGTERM', () => process.exit(0));
