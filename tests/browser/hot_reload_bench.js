// The gauge maker's loop, timed: from a picture saved in a scratch copy of
// the tree to that picture on the live page (bench --live --watch: the save
// seen, the module rebuilt and reloaded, the panel sent and drawn), over ten
// edits; prints each and the median. A figure, not a test.
//   node tests/browser/hot_reload_bench.js [WORK]   (default build/native/hot_reload_bench)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { Session } = require('./harness');
const { watchedLamp, differingPixels } = require('./watched-lamp');

const EDITS = 10;

async function main() {
  const work = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'build', 'native', 'hot_reload_bench'));
  const lamp = watchedLamp(work);
  const pictures = [fs.readFileSync(lamp.litFile), fs.readFileSync(lamp.unlitFile)];
  const shown = [lamp.readBmp(lamp.litFile), lamp.readBmp(lamp.unlitFile)];
  const s = await Session.start(lamp);
  try {
    await s.open();
    await s.waitFor(`${differingPixels(shown[1], lamp.at)} === 0`, 'the lamp out');
    const times = [];
    for (let edit = 0; edit < EDITS; edit++) {
      const which = edit % 2;  // lit, out, lit, ...
      const check = `${differingPixels(shown[which], lamp.at)} === 0`;
      const saved = performance.now();
      fs.writeFileSync(lamp.unlitFile, pictures[which]);
      while (!(await s.eval(check))) {
        if (performance.now() - saved > 60000) throw new Error(`edit ${edit + 1}: no new picture in 60 s`);
        await new Promise((r) => setTimeout(r, 5));
      }
      times.push(performance.now() - saved);
      console.log(`edit ${edit + 1}: ${times[edit].toFixed(0)} ms`);
      // Apart from the next edit by more than the saves' settling.
      await s.waitFor(`document.getElementById('build-status').dataset.state === 'reloaded'`, 'the reload to be reported');
      await new Promise((r) => setTimeout(r, 500));
    }
    const sorted = [...times].sort((a, b) => a - b);
    const median = (sorted[EDITS / 2 - 1] + sorted[EDITS / 2]) / 2;
    console.log(`saved picture to the page: median ${median.toFixed(0)} ms over ${EDITS} edits ` +
                `(min ${sorted[0].toFixed(0)}, max ${sorted[EDITS - 1].toFixed(0)})`);
  } finally {
    await s.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
