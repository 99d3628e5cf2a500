// What the browser tests expect of `bench --live` on the default panel: the
// roster's (gauges/roster.json: the engine-4 starter, the fuel pump, the
// generator lamp and whatever else it places there), unpowered, with the panel
// picture's 8-pixel margin.
//   VXR_LIVE_SERVER   the native bench
//   VXR_WINE_BENCH    with VXR_WINE_MODULES: the panel runs in this win32 bench
//                     under Wine (bench --live --wine), with these .gau files
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const program = () => process.env.VXR_LIVE_SERVER || path.join(root, 'build', 'native', 'bench', 'bench');
const wine = !!process.env.VXR_WINE_BENCH;

// An 8-bit or 24-bit uncompressed BMP as top-down RGB.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), header = b.readUInt32LE(14);
  const width = b.readInt32LE(18), rawHeight = b.readInt32LE(22), bits = b.readUInt16LE(28);
  const height = Math.abs(rawHeight);
  const colours = b.readUInt32LE(46) || 256;
  const stride = Math.ceil(width * bits / 32) * 4;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const row = offset + stride * (rawHeight > 0 ? height - 1 - y : y);
    for (let x = 0; x < width; x++) {
      let bgr;
      if (bits === 8) {
        const index = b[row + x];
        if (index >= colours) throw new Error(`${file}: colour ${index} past the palette`);
        bgr = 14 + header + 4 * index;
      } else if (bits === 24) {
        bgr = row + 3 * x;
      } else {
        throw new Error(`${file}: ${bits}-bit pictures are not read here`);
      }
      rgb.set([b[bgr + 2], b[bgr + 1], b[bgr]], 3 * (y * width + x));
    }
  }
  return { width, height, rgb };
}

const picture = (name) => readBmp(path.join(root, 'gauges', name));
const margin = 8;

// The default panel's extent: its modules' places and picture sizes, from the roster.
const roster = JSON.parse(fs.readFileSync(path.join(root, 'gauges', 'roster.json'), 'utf8'));
const onPanel = roster.modules.filter((m) => m.bench.default_panel !== undefined);
const extent = (axis, size) => Math.max(...onPanel.map((m) => m.bench.at[axis] + m.size[size]));

module.exports = {
  readBmp,
  wine,
  command: () => (wine
    ? [program(), '--live', '--wine', '--wine-bench', process.env.VXR_WINE_BENCH, '--modules', process.env.VXR_WINE_MODULES]
    : [program(), '--live']),
  // Replays a saved scenario with the command-line bench (in the scratch folder `dir`): its timeline lines.
  replay: (file, dir) => {
    const out = path.join(dir, 'replay');
    execFileSync(program(), [file, '--out', out, '--quiet'], { encoding: 'utf8' });
    return fs.readFileSync(path.join(out, 'timeline.txt'), 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  },
  panelSize: { width: extent(0, 0) + 2 * margin, height: extent(1, 1) + 2 * margin },
  background: [3, 3, [48, 48, 48]],  // the panel's grey margin
  // Each gauge's own picture where it should be on the idle panel: [what, x, y, picture].
  idlePictures: [
    ['the starter at OFF', margin + 0, margin + 0, picture('shared/res/rocker_off.bmp')],
    ['the fuel pump at OFF', margin + 72, margin + 0, picture('shared/res/rocker_off.bmp')],
    ['the generator lamp out', margin + 144, margin + 14, picture('warnlamp/res/lamp_unlit.bmp')],
  ],
  // The starter held at START once clicked.
  startedPicture: ['the starter held', margin + 0, margin + 0, picture('shared/res/rocker_on.bmp')],
  power: 'startvolts4_on',
  click: [margin + 28, margin + 47],  // the starter's centre
  // What the click brings at the next tick: the start's spool-up sound, heard
  // through the software device on both targets.
  startLine: /starter\s+sound SPOOL starts$/,
  withinTicks: 1,
  light: 'start4_light',
  // The start's looping sound, and the gauge whose kill releases it while it plays.
  roar: { alias: 'starter', sound: 'ROAR' },
  module: 'starter',         // a module whose lines the timeline filter keeps
  otherModule: 'scenario',   // one whose lines it hides
  killed: { alias: 'pump', pixel: [margin + 72 + 28, margin + 47] },  // a gauge killed from its row and where it was
  // A reading the core accepts only within its bound, and an engine reading that the engine model drives.
  reading: { token: 241, tooLarge: 2e9 },
  engineReading: 240,
  // What each host variable is, as the roster's table says.
  readingLabels: roster.host_variables.labels,
  // A gauge whose named variables leave the panel with it when it is killed.
  killedWithNames: { alias: 'lamp', names: onPanel.find((m) => m.bench.alias === 'lamp').registers },
  // A name the default panel's own lines hold for a gauge elsewhere, and one a gauge of it registers.
  heldName: 'pump4_ok',
  registeredName: ['startvolts4_on', 'starter'],
  // The saved scenario holds what the user did, headed as the default panel's.
  saved: [/^# the default panel, as it ran$/m, /^at \d+ write startvolts4_on 1$/m, /^at \d+ click panel 28 47$/m, /^run \d+$/m],
};
