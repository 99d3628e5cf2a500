// What the browser tests expect of the fake panel (tests/live/fake_panel.cpp).
// A panel file for another server gives the same fields.
'use strict';

const { execFileSync } = require('node:child_process');

const program = () => process.env.VXR_LIVE_SERVER || 'fake_live';

module.exports = {
  // The server to start; the harness adds --port 0 and reads the address it prints.
  command: () => [program()],
  // Replays a saved scenario outside the live server (with the scratch folder `dir`): its timeline lines.
  replay: (file, dir) => execFileSync(program(), ['--replay', file], { cwd: dir, encoding: 'utf8' }).split('\n').filter(Boolean),
  panelSize: { width: 160, height: 100 },
  // Pixels of the panel picture: [x, y, [r, g, b]].
  background: [5, 5, [40, 40, 40]],
  idle: [48, 48, [90, 10, 10]],       // the gauge before the click
  started: [48, 48, [40, 220, 60]],   // and once the click has started it
  // The click: a named variable switched on first, then a panel pixel.
  power: 'tone_power',
  click: [48, 48],
  // What the click brings, on the timeline within `withinTicks`, and the light it turns on.
  startLine: /toner\s+sound TONE starts/,
  withinTicks: 2,
  light: 'tone_light',
  module: 'toner',                    // a module whose lines the timeline filter keeps
  otherModule: 'scenario',            // one whose lines it hides
  // The saved scenario holds what the user did.
  saved: [/^at \d+ write tone_power 1$/m, /^at \d+ click toner 28 28$/m, /^run \d+$/m],
};
