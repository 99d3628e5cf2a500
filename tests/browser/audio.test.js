// The cockpit sound reaches the page and Web Audio plays it: no frames while
// the panel is quiet, frames that are not silent while its sound plays, the analyser
// after the mute hears it within the latency bound, and the mute silences it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('./harness');

test('the sound, from a tick to the speaker', async (t) => {
  const s = await Session.start();
  t.after(() => s.close());
  const p = s.panel;
  await s.open();

  // Silence before anything sounds, and silence is not sent: the page plays it by itself.
  const tick = await s.eval('liveStats.tick');
  await s.waitFor(`liveStats.tick > ${tick + 5}`, 'ticks');
  assert.equal(await s.eval('liveStats.audioFrames'), 0);
  assert.equal(await s.eval('liveStats.audioPeak'), 0);

  await s.click('#sound-start');  // a real gesture: browsers start audio only after one
  await s.waitFor(`document.getElementById('sound-status').textContent === 'sound running'`, 'the audio context to run');
  await s.switchVariable(p.power, true);
  await s.clickPanel(...p.click);
  await s.waitFor(`document.getElementById('timeline').innerText.split('\\n').some((l) => ${p.startLine}.test(l))`, 'the start line');
  await s.waitFor('liveStats.audioPeak > 1000', 'frames that are not silent');
  await s.waitFor('liveStats.outputPeak > 0.05', 'the sound at the output');
  const { audioLatency, outputLatency, scheduled } = await s.eval('liveStats');
  assert.ok(scheduled > 0 && audioLatency > 0 && audioLatency <= 0.2,
    `from the tick to the speaker: ${audioLatency} s (the output's own ${outputLatency} s)`);
  t.diagnostic(`tick to speaker ${(audioLatency * 1000).toFixed(0)} ms, of which the output ${(outputLatency * 1000).toFixed(0)} ms`);

  await s.click('#mute');
  await new Promise((r) => setTimeout(r, 300));
  await s.waitFor('liveStats.outputPeak < 0.001', 'the mute to silence the output');
  assert.ok(await s.eval('liveStats.audioPeak > 1000'), 'the sound still plays behind the mute');
  assert.deepEqual(s.pageErrors, [], 'the page threw nothing');
  assert.deepEqual(await s.close(), { code: 0, signal: null });
});
