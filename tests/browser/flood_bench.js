// Benchmark, not a test: one well-behaved page (it reads everything and
// sends nothing) against `bench --live` on the default panel while other
// pages flood it, and the ticks a second that page is shown, its longest
// gaps, the writes the panel applied (its timeline's lines), the pages dropped and the
// server's memory (at its peak, and 3 s after the flood's pages left).
//   node tests/browser/flood_bench.js [seconds]      (each flood; default 8)
// The floods: 50 pages each spending its command burst and then nearly its rate;
// 1,000 pages opening at once; pages that open and leave at once, with the
// timeline full; 100 reloads a second; pings and empty fragments without end.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const WebSocket = require('ws');

const seconds = Number(process.argv[2] || 8);
const program = process.env.VXR_LIVE_SERVER || path.join(__dirname, '..', '..', 'build', 'native', 'bench', 'bench');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

function open(url, origin) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { origin });
    ws.on('open', () => resolve(ws));
    ws.on('error', () => resolve(null));
    ws.on('unexpected-response', () => resolve(null));
  });
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
}

async function main() {
  const server = spawn(program, ['--live', '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let dropped = 0;
  const reasons = new Set();
  server.stderr.on('data', (d) => {
    for (const m of String(d).matchAll(/closing a page: ([^:\n]*)/g)) {
      dropped++;
      reasons.add(m[1]);
    }
  });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (d) => {
      seen += d;
      const m = /live: serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(seen);
      if (m) resolve(Number(m[1]));
    });
    server.once('exit', () => reject(new Error(`the server quit:\n${seen}`)));
  });
  const host = `127.0.0.1:${port}`, url = `ws://${host}/ws`, origin = `http://${host}`;

  // The good page: the ticks it is shown, with when.
  const good = await open(url, origin);
  // While a flood lasts: each tick it is shown (a reload starts the count again: any new tick counts), and the writes applied.
  let ticks = [], applied = 0, measuring = false;
  good.on('message', (data) => {
    const text = String(data);
    if (!text.startsWith('{')) return;  // a picture or the sound
    const m = JSON.parse(text);
    if (!measuring) return;
    if (m.type === 'state' && (!ticks.length || ticks[ticks.length - 1][0] !== m.tick)) ticks.push([m.tick, performance.now()]);
    if (m.type === 'timeline' && m.from > 0) applied += (text.match(/writes tone|writes gen4_on/g) || []).length;
  });
  // Fill the timeline first (each page that opens is sent it whole).
  const filler = await open(url, origin);
  for (let i = 0; i < 6000; i += 50) {
    for (let j = 0; j < 50; j++) filler.send(JSON.stringify({ type: 'write', name: 'gen4_on', value: (i + j) % 2 }));
    await sleep(550);
  }
  filler.close();
  await sleep(1500);

  const floods = {
    '50 pages spending their burst': async (until) => {
      const pages = (await Promise.all(Array.from({ length: 50 }, () => open(url, origin)))).filter(Boolean);
      const write = JSON.stringify({ type: 'write', name: 'gen4_on', value: 1 });
      for (const p of pages) for (let i = 0; i < 200; i++) p.send(write);
      while (Date.now() < until) {
        await sleep(100);
        // Just under each page's own rate, so that the panel's budget is what holds them.
        for (const p of pages) if (p.readyState === WebSocket.OPEN) for (let i = 0; i < 9; i++) p.send(write);
      }
      return pages;
    },
    '1,000 pages opening at once': async () => (await Promise.all(Array.from({ length: 1000 }, () => open(url, origin)))).filter(Boolean),
    'pages that open and leave at once': async (until) => {
      while (Date.now() < until) {
        const batch = await Promise.all(Array.from({ length: 20 }, () => open(url, origin)));
        for (const p of batch) if (p) p.terminate();
        await sleep(50);
      }
      return [];
    },
    '100 reloads a second': async (until) => {
      const p = await open(url, origin);
      while (Date.now() < until && p && p.readyState === WebSocket.OPEN) {
        for (let i = 0; i < 10; i++) p.send(JSON.stringify({ type: 'reload' }));
        await sleep(100);
      }
      return [p].filter(Boolean);
    },
    'pings and empty fragments': async (until) => {
      const pinger = await open(url, origin), fragments = await open(url, origin);
      while (Date.now() < until) {
        if (pinger && pinger.readyState === WebSocket.OPEN) for (let i = 0; i < 100; i++) pinger.ping();
        if (fragments && fragments.readyState === WebSocket.OPEN) for (let i = 0; i < 100; i++) fragments.send('', { fin: false });
        await sleep(10);
      }
      return [pinger, fragments].filter(Boolean);
    },
  };

  console.log(`each flood ${seconds} s; the good page's ticks a second (18 is the panel's rate), its gaps, the server's memory`);
  console.log('flood | pages open | ticks/s | median gap ms | p99 gap ms | longest gap ms | write lines/s | dropped | MB peak | MB 3 s after');
  const before = rss(server.pid);
  for (const [name, flood] of Object.entries(floods)) {
    ticks = [];
    applied = 0;
    dropped = 0;
    reasons.clear();
    measuring = true;
    let peak = rss(server.pid);
    const sampler = setInterval(() => { peak = Math.max(peak, rss(server.pid)); }, 100);
    const start = performance.now(), until = Date.now() + seconds * 1000;
    const pages = await flood(until);
    const open = pages.filter((p) => p.readyState === WebSocket.OPEN).length;
    while (Date.now() < until) await sleep(50);
    measuring = false;
    const elapsed = (performance.now() - start) / 1000;
    const gaps = ticks.slice(1).map(([, t], i) => t - ticks[i][1]);
    for (const p of pages) p.terminate();
    await sleep(3000);
    clearInterval(sampler);
    const rate = ticks.length > 1 ? (ticks.length - 1) / ((ticks[ticks.length - 1][1] - ticks[0][1]) / 1000) : 0;
    console.log([name, open, rate.toFixed(1), percentile(gaps, 0.5).toFixed(0), percentile(gaps, 0.99).toFixed(0),
      Math.max(...gaps).toFixed(0), (applied / elapsed).toFixed(0), `${dropped}${reasons.size ? ` (${[...reasons].join('; ')})` : ''}`,
      peak.toFixed(1), rss(server.pid).toFixed(1)].join(' | '));
  }
  console.log(`server memory before the floods: ${before.toFixed(1)} MB`);
  good.close();
  server.kill('SIGTERM');
}

main().catch((e) => { console.error(e); process.exit(1); });
