// Benchmark, not a test: with a page connected in headless Chromium, the tick
// rate and its jitter as the page sees them, the bytes a second the server
// sends on the idle default panel and during an engine-4 start, the pictures
// among them (sent only when the panel changes), and the server's CPU.
//   node tests/browser/live_bench.js [seconds]       (bench --live, built natively)
//   VXR_WINE_BENCH=build/win32/bench/bench.exe VXR_WINE_MODULES=build/win32/modules \
//     WINEPREFIX=build/win32/wineprefix node tests/browser/live_bench.js   (the panel under Wine)
// The CPU is the server process's; under Wine the panel's processes are counted apart.
'use strict';

const fs = require('node:fs');
const { Session } = require('./harness');

const seconds = Number(process.argv[2] || 8);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = 18;

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, in clock ticks of 1/100 s
}

// The server's descendants (under Wine: wine, the bench and its preloader), by /proc's parent links.
function descendants(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]));
    } catch { /* gone */ }
  }
  const found = [];
  for (let frontier = [pid]; frontier.length;) {
    const next = [...parents].filter(([, parent]) => frontier.includes(parent)).map(([child]) => child);
    found.push(...next);
    frontier = next;
  }
  return found;
}

function childCpuSeconds(pid) {
  let total = 0;
  for (const child of descendants(pid)) {
    try { total += cpuSeconds(child); } catch { /* gone */ }
  }
  return total;
}

async function measure(s, what) {
  await s.eval(`window.benchTicks = []; socket.addEventListener('message', (e) => {
    if (typeof e.data === 'string' && e.data.includes('"type":"state"')) {
      const tick = JSON.parse(e.data).tick;
      if (!benchTicks.length || benchTicks[benchTicks.length - 1][0] !== tick) benchTicks.push([tick, performance.now()]);
    }
  }); true`);
  const bytes0 = await s.eval('liveStats.bytes');
  const pictures0 = await s.eval('liveStats.pictures');
  const cpu0 = cpuSeconds(s.server.pid);
  const child0 = childCpuSeconds(s.server.pid);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const wall = (Date.now() - t0) / 1000;
  const bytes = (await s.eval('liveStats.bytes')) - bytes0;
  const pictures = (await s.eval('liveStats.pictures')) - pictures0;
  const cpu = cpuSeconds(s.server.pid) - cpu0;
  const child = childCpuSeconds(s.server.pid) - child0;
  const ticks = await s.eval('benchTicks.splice(0)');
  const gaps = ticks.slice(1).map(([, t], i) => t - ticks[i][1]);
  gaps.sort((a, b) => a - b);
  const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
  const sd = Math.sqrt(gaps.reduce((a, g) => a + (g - mean) ** 2, 0) / gaps.length);
  const pct = (p) => gaps[Math.min(gaps.length - 1, Math.floor(p * gaps.length))];
  const rate = (ticks[ticks.length - 1][0] - ticks[0][0]) / ((ticks[ticks.length - 1][1] - ticks[0][1]) / 1000);
  console.log(`${what}: ${rate.toFixed(2)} ticks/s (target ${ticksPerSecond}); gap mean ${mean.toFixed(1)} ms, sd ${sd.toFixed(1)} ms, ` +
              `p99 ${pct(0.99).toFixed(1)} ms, max ${gaps[gaps.length - 1].toFixed(1)} ms; ` +
              `${(bytes / wall / 1024).toFixed(1)} KiB/s to the page, ${pictures} picture(s) in ${wall.toFixed(1)} s; ` +
              `server CPU ${(100 * cpu / wall).toFixed(1)}%` + (s.panel.wine ? `, the Wine panel's ${(100 * child / wall).toFixed(1)}%` : ''));
}

(async () => {
  const s = await Session.start();
  try {
    await s.open();
    await sleep(500);
    await measure(s, 'idle panel');
    await s.switchVariable(s.panel.power, true);
    await s.clickPanel(...s.panel.click);
    await measure(s, 'the engine-4 start (spool-up, roar, spin-up)');
  } finally {
    await s.close();
  }
})();
