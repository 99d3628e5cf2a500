// The GEN lamp alone on a live panel that watches a scratch copy of the
// source tree (bench --live --watch --source), for the hot reload's test and
// benchmark: whatever they edit is the copy's, never the tree's.
//   VXR_LIVE_SERVER  the native bench
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { readBmp } = require('./real-panel');

const root = path.join(__dirname, '..', '..');
const program = () => process.env.VXR_LIVE_SERVER || path.join(root, 'build', 'native', 'bench', 'bench');
const margin = 8;

// The files git keeps or would keep, as they stand in the tree (a change not
// yet committed is tested too), copied into `work`/tree, configured and the
// `targets` built there, with `panel` as the scenario. `work` is made afresh.
function scratchTree(work, targets = ['warnlamp'], panel = 'module lamp warnlamp at 0 0\nrun 10s\n') {
  fs.rmSync(work, { recursive: true, force: true });
  const tree = path.join(work, 'tree');
  const listed = execFileSync('git', ['-C', root, 'ls-files', '-z', '--cached', '--others', '--exclude-standard']);
  for (const rel of listed.toString().split('\0').filter(Boolean)) {
    const from = path.join(root, rel);
    if (!fs.statSync(from, { throwIfNoEntry: false })?.isFile()) continue;
    fs.mkdirSync(path.dirname(path.join(tree, rel)), { recursive: true });
    fs.copyFileSync(from, path.join(tree, rel));
  }
  // Its own builds, not the jobserver of a make that runs the tests.
  const env = { ...process.env };
  for (const name of ['MAKEFLAGS', 'MFLAGS', 'MAKELEVEL']) delete env[name];
  const run = (args) => execFileSync('cmake', args, { cwd: tree, env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  run(['--preset', 'native']);
  run(['--build', '--preset', 'native', '-j4', '--target', ...targets]);
  const scenario = path.join(work, 'panel.txt');
  fs.writeFileSync(scenario, panel);
  return { tree, scenario };
}

// The panel file the harness takes (see real-panel.js) for that copy.
function watchedLamp(work) {
  const { tree, scenario } = scratchTree(work);
  const res = path.join(tree, 'gauges', 'warnlamp', 'res');
  return {
    tree,
    command: () => [program(), '--live', scenario, '--watch', '--source', tree],
    unlitFile: path.join(res, 'lamp_unlit.bmp'),
    litFile: path.join(res, 'lamp_lit.bmp'),
    source: path.join(tree, 'gauges', 'warnlamp', 'warnlamp.cpp'),
    readBmp,
    at: [margin, margin],  // the lamp's picture on the page's panel
  };
}

// The fuel pump and its light (which registers the "pump4_light" the pump
// writes) on a watched panel: the pump at (0, 0), the light at (72, 0).
function watchedPumpAndLight(work) {
  const { tree, scenario } = scratchTree(work, ['feedswitch', 'indicator_pump4'],
    'module pump feedswitch at 0 0\nmodule pumplight pumplight at 72 0\nrun 10s\n');
  const res = path.join(tree, 'gauges', 'indicator', 'res');
  return {
    tree,
    command: () => [program(), '--live', scenario, '--watch', '--source', tree],
    unlitFile: path.join(res, 'pump_unlit.bmp'),
    litFile: path.join(res, 'pump_lit.bmp'),
    readBmp,
    pumpCentre: [margin + 28, margin + 47],
  };
}

// A page expression: how many pixels of the panel canvas at `at` differ from `picture`.
function differingPixels(picture, [x, y]) {
  return `(() => {
    const want = ${JSON.stringify(Array.from(picture.rgb))};
    const got = document.getElementById('panel').getContext('2d').getImageData(${x}, ${y}, ${picture.width}, ${picture.height}).data;
    let count = 0;
    for (let i = 0; i < ${picture.width * picture.height}; i++) {
      if (got[4 * i] !== want[3 * i] || got[4 * i + 1] !== want[3 * i + 1] || got[4 * i + 2] !== want[3 * i + 2]) count++;
    }
    return count;
  })()`;
}

module.exports = { watchedLamp, watchedPumpAndLight, differingPixels };
