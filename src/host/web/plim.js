// plim's page: runs the emulated PC and the demo (plim-core.wasm), shows its screen on the
// canvas and plays its sound card through an AudioWorklet, paced by the audio clock.
//
// What the player does (pause, seeks, the end, volume, the words it shows) is the C++ player
// state of every front end (web_main.cpp): this file feeds it events (keys, taps and clicks on
// the controls, frames shown, the end reached), does the effects it asks for (pause the sound,
// set the volume, drop the old run's picture and sound) and draws its view.
//
// Address options, checked by the command line's own code: ?seed=N (as --seed), ?start=SECONDS
// (as --start; the page keeps it at the play point), ?scaling=sharp|integer|nearest (as
// --scaling). ?test=1 is the test hook: the show runs in simulated time as fast as it can,
// with no sound, and the canvas is read back at the clock ticks listed in &shots=T1,T2,...
// (window.plimTest holds the results; &digests=1 gives a digest of every frame).

const RATE = 44100; // the card's output rate with 14 active voices
// Sound queued ahead of what is heard: the emulation runs this far ahead of the worklet, so a
// busy moment of the page (a redraw, a collection) of less than that never lets it run dry.
// It costs nothing visible: the picture follows what is heard, not what is made.
const LEAD_FRAMES = 4410; // 100 ms
const SLICE_MS = 30; // longest the emulation keeps the page busy without handing it back
const IDLE_MS = 2500; // the controls fade this long after the last input
const ADDRESS_MS = 4000; // the address follows the play point this often while playing
const SCALINGS = { sharp: 0, integer: 1, nearest: 2 }; // the scaler's modes, as plim_fit takes them
const PAGE_OPTIONS = ['seed', 'start', 'scaling']; // the address's options, as --seed, --start, --scaling

const $ = (id) => document.getElementById(id);
const playerBox = $('player');
const stage = $('stage');
const canvas = $('screen');
const messageBox = $('message');
const startBox = $('start');
const goButton = $('go');
const startLabel = $('startLabel');
const controls = $('controls');
const timeline = $('timeline');
const track = $('track');
const thumb = $('thumb');
const ghost = $('ghost');
const tip = $('tip');
const labels = $('labels');
const readout = $('readout');
const toast = $('toast');
const endedBox = $('ended');
const aboutBox = $('about');
const buttons = {
  play: $('play'), prev: $('prev'), next: $('next'), mute: $('mute'), full: $('full'),
  copy: $('copy'), about: $('aboutButton'), again: $('again'),
};

const params = new URLSearchParams(location.search);
const testMode = params.get('test') === '1';
const shotTicks = (params.get('shots') || '').split(',').filter((s) => s !== '').map(Number);
const frameDigests = testMode && params.get('digests') === '1'; // a digest of every frame shown
const touchOnly = matchMedia('(hover: none) and (pointer: coarse)').matches;
const coarse = matchMedia('(pointer: coarse)').matches;

const ctx2d = canvas.getContext('2d', { alpha: false });
// The frame at its own size, and for sharp scaling the whole multiple it is enlarged to.
const frameCanvas = document.createElement('canvas');
const frameCtx = frameCanvas.getContext('2d', { alpha: false });
const bigCanvas = document.createElement('canvas');
const bigCtx = bigCanvas.getContext('2d', { alpha: false });

// What the page knows of the run (the transport of picture and sound, not the player).
const run = {
  firstFrameMs: null, // from the start of the page's navigation to the first frame drawn
  started: testMode, // the first gesture came (sound may play)
  needFrame: true, // before the first gesture: the frame to show behind "start" is still to come
  done: false, // the emulation has ended this run (its end screen is queued)
  endSent: false, // the player has been told the end is shown
  status: null,
  playing: false, // past the run-ahead of ?start (or of a seek)
  generation: 0, // restarts so far, as the worklet counts them
  discarded: 0, // card frames made before playing began (or all of them in the test hook)
  produced: 0, // card frames handed to the worklet
  consumed: 0, // card frames the worklet has played
  underruns: 0,
  peak: 0,
  playStart: 0, // emulated seconds at which playing began
  framesShown: 0,
  leadSum: 0,
  leadCount: 0,
  leadMs: 0,
  console: [],
  restarts: 0,
  watchdog: [], // what the watchdog noticed and did
  copiedLink: null,
};

let module = null;
let tables = null; // the show's parts, marks and keys (plim_tables)
let view = null; // the player's view (plim_view)
let audio = null; // { context, node, gain, latency } once sound runs; null: wall-clock pacing
let soundWanted = true; // false once the sound has failed for good: the wall clock paces
let wall = { start: 0, pausedAt: 0, paused: false }; // the wall clock's pacing without sound
let pending = null; // { resolve, seconds } while the emulation waits for the page
let runs = Promise.resolve(); // the runs of the show, one after another
let batch = []; // card sound not yet posted to the worklet
let batchFrames = 0;
let lastSlice = performance.now();
const frames = []; // finished frames, oldest first
const spare = []; // their buffers, for reuse
let shown = null; // the frame on the canvas
let endFrame = null; // the screen the program left, shown once the last sound has played
let scalingMode = SCALINGS.sharp;

function fail(text) {
  messageBox.textContent = text;
}

// --- the player -----------------------------------------------------------------------------

function cString(s, f) {
  const size = module.lengthBytesUTF8(s) + 1;
  const p = module._malloc(size);
  module.stringToUTF8(s, p, size);
  try {
    return f(p);
  } finally {
    module._free(p);
  }
}

function json(ptr) {
  return JSON.parse(module.UTF8ToString(ptr));
}

// The player's answer to an event (the effects, as JSON text): does them and redraws what
// changed.
function answer(ptr) {
  if (!ptr) return;
  handleEffects(json(ptr));
}

// Time passing; also hands over what the session's own events (the play point reached, the
// run ended) did to the player.
function tick() {
  if (module) answer(module._plim_player_time(performance.now()));
}

// A control's action by the tables' name ("pause", "nextPart", ...): a button. A control
// pressed before the show has started is the gesture that starts it, too.
function action(name) {
  if (!module) return;
  if (!run.started && name !== 'about' && name !== 'help') gesture();
  cString(name, (p) => answer(module._plim_player_action(p, performance.now())));
}

function gesture() {
  if (!module || run.started) return;
  answer(module._plim_player_gesture(performance.now()));
}

function seekTo(seconds) {
  if (!run.started) gesture();
  answer(module._plim_player_seek_time(seconds, performance.now()));
}

function handleEffects(effects) {
  for (const e of effects) {
    switch (e.kind) {
      case 'startSound':
        begin();
        break;
      case 'paused':
        setPaused(e.value === 1);
        break;
      case 'volume':
        setLevel(e.value);
        break;
      case 'restart':
        restart(e.newRun);
        break;
      case 'fullscreen':
        toggleFullscreen();
        break;
      default:
        break; // the PC's keys are handed on in C++; no screenshot or quit on a page
    }
  }
  refresh();
}

// The view, read again, and drawn when it changed.
function refresh() {
  const v = json(module._plim_player_view());
  const changed = !view || v.revision !== view.revision;
  view = v;
  window.plimView = view;
  if (changed) drawControls();
}

// --- picture ------------------------------------------------------------------------------

// The picture laid on the stage by the window's scaler (plim_fit), in device pixels: the
// visible canvas's backing store is the picture itself, its CSS size that over the pixel
// ratio, so the browser draws it one to one. Until then the style sheet gives the canvas the
// same 4:3 box, so nothing moves as the page starts.
let layout = null; // { w, h, bigW, bigH } for the frame's size
function fit() {
  if (!module) return;
  const dpr = window.devicePixelRatio || 1;
  const box = stage.getBoundingClientRect();
  module._plim_fit(Math.round(box.width * dpr), Math.round(box.height * dpr), scalingMode,
    frameCanvas.width || 320, frameCanvas.height || 200);
  const v = [0, 1, 2, 3, 4, 5].map((i) => module._plim_fit_value(i));
  if (v[2] <= 0 || v[3] <= 0) return;
  layout = { x: v[0], y: v[1], w: v[2], h: v[3], bigW: v[4], bigH: v[5] };
  if (canvas.width !== layout.w || canvas.height !== layout.h) {
    canvas.width = layout.w;
    canvas.height = layout.h;
  }
  // At whole device pixels of the stage, as the scaler places it.
  canvas.style.position = 'absolute';
  canvas.style.left = `${layout.x / dpr}px`;
  canvas.style.top = `${layout.y / dpr}px`;
  canvas.style.width = `${layout.w / dpr}px`;
  canvas.style.height = `${layout.h / dpr}px`;
  canvas.style.imageRendering = scalingMode === SCALINGS.sharp ? 'auto' : 'pixelated';
  render();
}

// The frame canvas onto the visible one. Sharp: nearest neighbour up to the whole multiple,
// then a linear filter down to the picture; integer and nearest: nearest neighbour straight.
function render() {
  if (!layout || !frameCanvas.width) return;
  if (scalingMode === SCALINGS.sharp) {
    if (bigCanvas.width !== layout.bigW || bigCanvas.height !== layout.bigH) {
      bigCanvas.width = layout.bigW;
      bigCanvas.height = layout.bigH;
    }
    bigCtx.imageSmoothingEnabled = false;
    bigCtx.drawImage(frameCanvas, 0, 0, layout.bigW, layout.bigH);
    ctx2d.imageSmoothingEnabled = true;
    ctx2d.imageSmoothingQuality = 'low';
    ctx2d.drawImage(bigCanvas, 0, 0, layout.w, layout.h);
  } else {
    ctx2d.imageSmoothingEnabled = false;
    ctx2d.drawImage(frameCanvas, 0, 0, layout.w, layout.h);
  }
}

// Redoes the layout when the pixel ratio changes (a zoom, a move to another monitor).
function watchPixelRatio() {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener('change', () => {
    fit();
    watchPixelRatio();
  }, { once: true });
}

let picture = null; // ImageData of the frame's size
const lut = new Uint32Array(256);

// Puts a frame on the canvas: each index through the palette (8-bit components) to RGBA, and
// tells the player which frame is shown.
function draw(f) {
  const resized = frameCanvas.width !== f.width || frameCanvas.height !== f.height;
  if (resized) {
    frameCanvas.width = f.width;
    frameCanvas.height = f.height;
  }
  if (!picture || picture.width !== f.width || picture.height !== f.height)
    picture = new ImageData(f.width, f.height);
  const p = f.palette;
  for (let i = 0; i < 256; ++i)
    lut[i] = 0xff000000 | (p[i * 3 + 2] << 16) | (p[i * 3 + 1] << 8) | p[i * 3];
  const out = new Uint32Array(picture.data.buffer);
  const pixels = f.data;
  for (let i = 0; i < pixels.length; ++i) out[i] = lut[pixels[i]];
  frameCtx.putImageData(picture, 0, 0);
  // The test hook reads the frame itself; it runs flat out, so it spares the scaling.
  if (!testMode) {
    if (resized || !layout) fit();
    else render();
  }
  if (shown && shown !== f && shown.data) spare.push(shown.data);
  shown = f;
  run.shownTicks = f.running ? f.ticks : 0;
  run.shownStep = f.step;
  run.shownStepName = tables && tables.steps[f.step] ? tables.steps[f.step].name : '';
  run.shownWidth = f.width;
  if (run.firstFrameMs === null) run.firstFrameMs = performance.now();
  ++run.framesShown;
  if (!run.started) run.needFrame = false;
  if (!testMode && module) answer(module._plim_player_frame(f.ticks, f.running ? 1 : 0, f.step, performance.now()));
}

function copyFrame(pixels, palette, width, height, seconds, running, ticks, step) {
  let data = spare.pop();
  if (!data || data.length !== pixels.length) data = new Uint8Array(pixels.length);
  data.set(pixels);
  return { seconds, width, height, data, palette: palette.slice(), running, ticks, step };
}

// The emulated time the listener has reached: what the worklet has played, less the output
// latency of the device; the wall clock when there is no sound.
function heardSeconds() {
  if (audio) return (run.discarded + run.consumed) / RATE - audio.latency;
  const now = wall.paused ? wall.pausedAt : performance.now();
  return run.playStart + (now - wall.start) / 1000;
}

function soundLeft() {
  return audio !== null && run.produced > run.consumed;
}

// Each display frame: the newest finished frame whose time the sound has reached; the end
// once the last frame is shown and the last sound played.
function present() {
  if (run.started && !testMode && view) {
    // Until the end is shown: the run's last frames and sound still play after it ended.
    if ((view.phase === 'playing' || view.phase === 'ended') && !view.runningAhead) {
      const due = heardSeconds();
      let next = null;
      while (frames.length && (frames[0].seconds <= due || (run.done && !soundLeft()))) {
        if (next) spare.push(next.data);
        next = frames.shift();
      }
      if (next) draw(next);
    }
    if (run.done && !run.endSent && !frames.length && (!soundLeft() || view.runningAhead)) {
      run.endSent = true; // the screen the program left, once the last sound has played
      if (endFrame) draw(endFrame);
      endFrame = null;
    }
    watchSound();
    followAddress(false);
    tick();
  }
  showToast();
  requestAnimationFrame(present);
}

// --- the emulation's calls ------------------------------------------------------------------

const shots = []; // test hook: { ticks, clock, width, height, rgba (base64) }
const digests = []; // test hook: [digest, clock tick or -1, step] for each frame shown
let nextShot = 0;

const host = {
  wantsFrame(running, ticks) {
    if (testMode)
      return frameDigests || (running && nextShot < shotTicks.length && ticks >= shotTicks[nextShot]);
    return true;
  },

  // Playing begins at this emulated time (the first frame, or the one a seek runs ahead to);
  // the card made that many frames of sound before it.
  play(seconds, audioFramesBefore) {
    run.playing = true;
    run.produced = 0;
    run.consumed = 0;
    run.discarded = audioFramesBefore;
    run.playStart = seconds;
    wall.start = performance.now();
    wall.pausedAt = wall.start; // a seek while paused: the pause counts from here
    if (!testMode) tick(); // the player has heard of it: the view now says so
  },

  frame(pixels, palette, width, height, seconds, running, ticks, step) {
    const f = copyFrame(pixels, palette, width, height, seconds, running, ticks, step);
    if (testMode) {
      draw(f);
      if (frameDigests) digests.push([digest(picture), running ? ticks : -1, tables.steps[step]?.name ?? '']);
      // The canvas itself, read back: what a viewer sees, pixel for pixel.
      while (running && nextShot < shotTicks.length && ticks >= shotTicks[nextShot]) {
        const rgba = frameCtx.getImageData(0, 0, width, height).data;
        shots.push({ ticks: shotTicks[nextShot], clock: ticks, width, height, rgba: base64(rgba) });
        ++nextShot;
      }
      return;
    }
    // Before the first gesture, and paused after a seek: this one frame now.
    if (!run.started || (view && view.showOneFrame)) {
      for (const old of frames) spare.push(old.data);
      frames.length = 0;
      draw(f);
      return;
    }
    if (frames.length >= 16) spare.push(frames.shift().data);
    frames.push(f);
  },

  audio(samples) {
    const count = samples.length / 2;
    if (testMode) {
      run.discarded += count;
      return;
    }
    if (!audio) return;
    run.produced += count;
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
    batch.push(block);
    batchFrames += count;
    if (batchFrames >= 256) flushSound();
  },

  console(line) {
    run.console.push(line);
    console.log(line);
  },

  // Whether the emulation, at a shown frame of that emulated time, should give the page
  // control: when it may not go on (waiting, paused, far enough ahead of what is heard), or
  // when it has kept the page busy for a slice.
  shouldYield(seconds) {
    if (!mayRun(seconds)) return true;
    return performance.now() - lastSlice > SLICE_MS;
  },

  yield(seconds) {
    flushSound();
    return new Promise((resolve) => {
      pending = { resolve, seconds };
      soon(wake);
    });
  },

  end(status) {
    flushSound();
    run.status = status;
    run.done = true;
    run.endSent = false;
    // The screen the program left, last in the queue.
    const last = frames.length ? frames.pop() : null;
    endFrame = last;
    run.endTicks = last ? last.ticks : 0;
    run.endStep = last ? last.step : -1;
    if (audio) audio.node.port.postMessage({ end: true });
    if (testMode) {
      window.plimTest.done = true;
      window.plimTest.status = status;
      window.plimTest.elapsedMs = performance.now() - window.plimTest.startedAt;
      window.plimTest.console = run.console;
    }
    if (status !== 0) explainStop(status);
    if (!testMode) soon(tick);
  },

};

// Whether the emulation may go on at a frame of that emulated time.
function mayRun(seconds) {
  if (testMode) return true;
  if (view && view.runningAhead) return true; // to a seek's play point, paused or not
  if (!run.started) return run.needFrame; // up to the first frame, behind "start"
  if (starting) return false; // the sound is on its way
  if (!view || view.phase === 'ended') return false;
  if (view.phase === 'paused') return view.showOneFrame;
  return ahead(seconds) <= 0;
}

// How far the emulation is ahead of what it should be, in seconds (more than 0: wait).
function ahead(seconds) {
  if (audio) return (run.produced - run.consumed - LEAD_FRAMES) / RATE;
  const now = wall.paused ? wall.pausedAt : performance.now();
  return seconds - run.playStart - (now - wall.start) / 1000 - LEAD_FRAMES / RATE;
}

function flushSound() {
  if (!audio || !batch.length) return;
  const all = new Float32Array(batchFrames * 2);
  let at = 0;
  for (const b of batch) {
    all.set(b, at);
    at += b.length;
  }
  audio.node.port.postMessage({ samples: all }, [all.buffer]);
  batch = [];
  batchFrames = 0;
}

// Resumes the emulation when it may go on: the worklet's reports call this as the sound
// plays, the wall clock when there is no sound, and every change of the player.
function wake() {
  if (!pending) return;
  if (!mayRun(pending.seconds)) {
    if (!audio && view && view.phase === 'playing' && run.started) wakeLater();
    return;
  }
  const { resolve } = pending;
  pending = null;
  lastSlice = performance.now();
  resolve();
}

// Without a message from the worklet (no sound) the wall clock wakes the emulation.
let timer = 0;
function wakeLater() {
  clearTimeout(timer);
  timer = setTimeout(wake, Math.max(1, Math.min(20, ahead(pending.seconds) * 1000)));
}

// A task as soon as the page has handled its events (setTimeout would wait at least 4 ms).
const channel = new MessageChannel();
let soonQueue = [];
channel.port1.onmessage = () => {
  const q = soonQueue;
  soonQueue = [];
  for (const f of q) f();
};
function soon(f) {
  soonQueue.push(f);
  channel.port2.postMessage(0);
}

// A restart asked for by the player (a seek, play again): what is queued of the old run
// goes, and the sound starts again at the new play point.
function restart(newRun) {
  ++run.restarts;
  run.playing = false;
  for (const f of frames) spare.push(f.data);
  frames.length = 0;
  endFrame = null;
  batch = [];
  batchFrames = 0;
  run.produced = 0;
  run.consumed = 0;
  ++run.generation;
  if (audio) audio.node.port.postMessage({ flush: true, generation: run.generation });
  run.needFrame = true;
  if (newRun) {
    // The last run has ended: a new one begins, once the last has returned.
    run.done = false;
    run.endSent = false;
    run.status = null;
    messageBox.textContent = '';
    runs = runs.then(() => startRun(1));
  }
  soon(wake);
}

// The test hook's digest of a picture: its size and a 32-bit FNV-1a hash of its RGBA words.
function digest(image) {
  const words = new Uint32Array(image.data.buffer);
  let h = 0x811c9dc5;
  for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619);
  return `${image.width}x${image.height}:${(h >>> 0).toString(16)}`;
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// --- sound ------------------------------------------------------------------------------------

// The AudioContext is made in the gesture's own call (browsers allow sound only then); the
// worklet joins it once its module has loaded.
function startSound() {
  if (!window.AudioContext || !window.AudioWorkletNode) {
    fail('This browser offers no Web Audio: the show plays without sound.');
    return Promise.resolve(null);
  }
  let context;
  try {
    context = new AudioContext({ sampleRate: RATE, latencyHint: 'playback' });
  } catch {
    // The browser refuses the card's rate: play at its own, resampled.
    context = new AudioContext({ latencyHint: 'playback' });
  }
  return (async () => {
    try {
      await context.audioWorklet.addModule('audio.js');
      const node = new AudioWorkletNode(context, 'plim-card', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: { step: RATE / context.sampleRate, prime: LEAD_FRAMES },
      });
      const gain = new GainNode(context, { gain: level / 100 });
      node.connect(gain).connect(context.destination);
      node.port.onmessage = (e) => {
        if (e.data.generation !== run.generation) return; // from before a restart
        run.consumed = e.data.consumed;
        if (run.playing && view && view.phase === 'playing') {
          run.leadSum += run.produced - run.consumed;
          ++run.leadCount;
          run.leadMs = (run.leadSum / run.leadCount / RATE) * 1000; // on average
        }
        run.underruns = e.data.underruns;
        run.firstDry = e.data.firstDry;
        run.peak = Math.max(run.peak, e.data.peak);
        wake();
      };
      const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
      run.deviceLatencyMs = latency * 1000;
      return { context, node, gain, latency };
    } catch (e) {
      context.close();
      fail(`The sound could not start (${e.message || e}): the show plays without sound.`);
      return null;
    }
  })();
}

let starting = null;
function begin() {
  if (run.started) return;
  run.started = true;
  wall.start = performance.now();
  starting = soundWanted ? startSound() : Promise.resolve(null);
  starting.then((a) => {
    starting = null;
    audio = a;
    if (!audio) {
      soundWanted = false;
      batch = [];
      batchFrames = 0;
      // The wall clock goes on from what has been made so far.
      run.playStart = heardSecondsAtStart();
      wall.start = performance.now();
    }
    applyPaused();
    wake();
  });
  drawControls();
  wake();
}

// Where the wall clock starts when there is no sound: the frame shown.
function heardSecondsAtStart() {
  return shown ? shown.seconds : run.playStart;
}

// Pause and go on, one at a time, the last wish winning: the context's suspend and resume
// are promises, and a quick run of them must end in the state last asked for.
let pausedWanted = false;
let applying = false;
function setPaused(p) {
  pausedWanted = p;
  if (p && !wall.paused) {
    wall.paused = true;
    wall.pausedAt = performance.now();
  } else if (!p && wall.paused) {
    wall.paused = false;
    wall.start += performance.now() - wall.pausedAt;
  }
  applyPaused();
  followAddress(true);
  if (!p) soon(wake);
}

async function applyPaused() {
  if (applying || !audio) return;
  applying = true;
  try {
    for (let tries = 0; tries < 8 && audio; ++tries) {
      const c = audio.context;
      if (c.state === 'closed') break;
      const suspended = c.state !== 'running';
      if (suspended === pausedWanted) break;
      await (pausedWanted ? c.suspend() : c.resume());
    }
  } catch (e) {
    run.watchdog.push(`pause/resume failed: ${e.message || e}`);
  } finally {
    applying = false;
  }
  if (audio && (audio.context.state !== 'running') !== pausedWanted && audio.context.state !== 'closed')
    soon(applyPaused);
}

let level = 100;
function setLevel(v) {
  level = v;
  if (audio) audio.gain.gain.value = level / 100;
}

// The watchdog: while the show plays, the worklet's count of played sound must move. When it
// stands for a second the context is resumed; when it still stands, the show goes on paced
// by the wall clock, and the page says so.
const watch = { consumed: -1, sinceMs: 0, stage: 0 };
function watchSound() {
  const now = performance.now();
  const live = audio && view && view.phase === 'playing' && !view.runningAhead && run.playing &&
    !run.done && !pausedWanted && !applying && document.visibilityState === 'visible';
  if (!live || run.consumed !== watch.consumed) {
    watch.consumed = run.consumed;
    watch.sinceMs = now;
    watch.stage = 0;
    return;
  }
  const stood = now - watch.sinceMs;
  if (watch.stage === 0 && stood > 1000) {
    watch.stage = 1;
    run.watchdog.push(`the sound clock stood for 1 s (context ${audio.context.state}): resumed`);
    audio.context.resume().catch(() => {});
  } else if (watch.stage === 1 && stood > 2500) {
    watch.stage = 2;
    run.watchdog.push('the sound clock still stood: the wall clock paces the show');
    const heard = heardSeconds();
    audio.context.close().catch(() => {});
    audio = null;
    soundWanted = false;
    batch = [];
    batchFrames = 0;
    run.playStart = heard;
    wall.start = now;
    wall.paused = false;
    pageSays('The sound stopped and did not come back: the show plays on without it. ' +
      'Reload the page for sound.', 6000);
    wake();
  }
}

// --- the controls -----------------------------------------------------------------------------

// The page's own short words (a link copied, the watchdog), shown as the player's messages are.
let pageMessage = { text: '', untilMs: 0 };
function pageSays(text, ms = 1800) {
  pageMessage = { text, untilMs: performance.now() + ms };
  showToast();
}

function showToast() {
  const now = performance.now();
  let text = '';
  if (pageMessage.untilMs > now) text = pageMessage.text;
  else if (view && view.message.text && now < view.message.atMs + view.message.lifeMs)
    text = view.message.text;
  if (toast.textContent !== text) toast.textContent = text;
  toast.classList.toggle('on', text !== '');
}

function setIcon(button, name) {
  const use = button.querySelector('use');
  if (use.getAttribute('href') !== `#${name}`) use.setAttribute('href', `#${name}`);
}

// Draws the player's view: the buttons, the readout, the timeline, the end, the panels.
function drawControls() {
  if (!view) return;
  const playing = view.phase === 'playing';
  playerBox.classList.toggle('waiting', !run.started);
  setIcon(buttons.play, playing ? 'i-pause' : 'i-play');
  buttons.play.setAttribute('aria-label', !run.started ? 'play' : playing ? 'pause' :
    view.phase === 'ended' ? 'play again' : 'play');
  setIcon(buttons.mute, view.muted || view.volume === 0 ? 'i-muted' : 'i-sound');
  buttons.mute.setAttribute('aria-label', view.muted ? 'sound on' : 'sound off');
  if (readout.textContent !== view.readout) readout.textContent = view.readout;
  document.title = view.title ? `plim: ${view.title}` : 'plim, a demo by quib';
  endedBox.hidden = view.phase !== 'ended';
  if (tables && !dragging) placeThumb(view.position.tick);
  timeline.setAttribute('aria-valuenow', view.position.seconds.toFixed(1));
  timeline.setAttribute('aria-valuetext', view.readout);
  for (const b of document.querySelectorAll('[data-part]')) b.classList.toggle('here', b.dataset.part === view.position.place);
  const wantDialog = view.about || view.help;
  if (wantDialog && !aboutBox.open) {
    aboutBox.showModal();
    if (view.help) aboutBox.querySelector('#keysTable')?.scrollIntoView({ block: 'nearest' });
  } else if (!wantDialog && aboutBox.open) {
    aboutBox.close();
  }
}

// The timeline: the parts as segments of the whole show, the play point, and under the pointer
// the time and part a click would go to.
let segments = [];
function buildTimeline() {
  track.querySelectorAll('.seg').forEach((s) => s.remove());
  labels.textContent = '';
  segments = [];
  const end = tables.endTick;
  tables.parts.forEach((p, i) => {
    const to = i + 1 < tables.parts.length ? tables.parts[i + 1].firstTick : end;
    const seg = document.createElement('div');
    seg.className = 'seg';
    seg.style.left = `calc(${(p.firstTick / end) * 100}% + 1px)`;
    seg.style.width = `calc(${((to - p.firstTick) / end) * 100}% - 2px)`;
    const fill = document.createElement('div');
    fill.className = 'fill';
    seg.append(fill);
    track.insertBefore(seg, thumb);
    const label = document.createElement('span');
    label.textContent = p.name;
    label.style.left = `${(p.firstTick / end) * 100}%`;
    label.style.width = `${((to - p.firstTick) / end) * 100}%`;
    labels.append(label);
    segments.push({ from: p.firstTick, to, fill });
  });
  timeline.setAttribute('aria-valuemax', String(end / tables.ticksPerSecond));
}

function placeThumb(tick) {
  const end = tables.endTick;
  thumb.style.left = `${(Math.min(tick, end) / end) * 100}%`;
  for (const s of segments) {
    const f = Math.max(0, Math.min(1, (tick - s.from) / (s.to - s.from)));
    s.fill.style.width = `${f * 100}%`;
  }
}

// Seconds into the show under a pointer at clientX.
function secondsAt(clientX) {
  const box = track.getBoundingClientRect();
  const f = Math.max(0, Math.min(1, (clientX - box.left) / box.width));
  return (f * tables.endTick) / tables.ticksPerSecond;
}

function showTip(clientX) {
  const box = track.getBoundingClientRect();
  const x = Math.max(box.left, Math.min(box.right, clientX));
  const s = secondsAt(clientX);
  tip.textContent = module.UTF8ToString(module._plim_place_of(s));
  tip.style.left = `${x - timeline.getBoundingClientRect().left}px`;
  return s;
}

let dragging = false;
timeline.addEventListener('pointermove', (e) => {
  if (!tables) return;
  const s = showTip(e.clientX);
  if (dragging) {
    ghost.style.display = 'block';
    ghost.style.left = tip.style.left;
    placeThumb(s * tables.ticksPerSecond);
  }
});
timeline.addEventListener('pointerdown', (e) => {
  if (!tables || e.button > 0) return;
  dragging = true;
  timeline.classList.add('drag');
  timeline.setPointerCapture(e.pointerId);
  const s = showTip(e.clientX);
  placeThumb(s * tables.ticksPerSecond);
  e.preventDefault();
});
function endDrag(e, seek) {
  if (!dragging) return;
  dragging = false;
  timeline.classList.remove('drag');
  ghost.style.display = 'none';
  if (seek) {
    const s = secondsAt(e.clientX);
    seekTo(s);
    run.lastSeekSeconds = s;
  } else if (view) {
    placeThumb(view.position.tick);
  }
  noteInput();
}
timeline.addEventListener('pointerup', (e) => endDrag(e, true));
timeline.addEventListener('pointercancel', (e) => endDrag(e, false));
timeline.addEventListener('keydown', (e) => {
  // The slider's own keys: 5 s back and on.
  if (e.key === 'ArrowLeft' || e.key === 'ArrowDown') action('back');
  else if (e.key === 'ArrowRight' || e.key === 'ArrowUp') action('forward');
  else return;
  e.preventDefault();
  e.stopPropagation();
});

buttons.play.addEventListener('click', () => action('pause'));
buttons.prev.addEventListener('click', () => action('previousPart'));
buttons.next.addEventListener('click', () => action('nextPart'));
buttons.mute.addEventListener('click', () => action('mute'));
buttons.full.addEventListener('click', () => action('fullscreen'));
buttons.about.addEventListener('click', () => action('about'));
buttons.again.addEventListener('click', () => action('start'));
buttons.copy.addEventListener('click', copyLink);
startBox.addEventListener('click', () => {
  gesture();
  noteInput();
});

// The dialog closed by its button, Esc or a click beside it: the player hears of it.
aboutBox.addEventListener('close', () => {
  if (view && view.help) action('help');
  else if (view && view.about) action('about');
});
aboutBox.addEventListener('click', (e) => {
  if (e.target === aboutBox || e.target.closest('[data-close]')) aboutBox.close();
});

function buildAbout() {
  for (const list of [$('partsList'), $('chapters')]) buildPartsList(list);
  const keys = $('keysTable');
  keys.textContent = '';
  for (const k of tables.keys) {
    const tr = keys.insertRow();
    tr.insertCell().textContent = k.keys;
    tr.insertCell().textContent = k.what;
  }
}

// The parts with their times, each a button that goes there.
function buildPartsList(list) {
  list.textContent = '';
  tables.parts.forEach((p, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    const t = document.createElement('span');
    t.className = 't';
    t.textContent = p.time;
    b.dataset.part = p.name;
    b.append(t, document.createTextNode(p.name));
    b.addEventListener('click', () => {
      aboutBox.close();
      if (!run.started) gesture();
      answer(module._plim_player_seek_part(i, performance.now()));
    });
    li.append(b);
    list.append(li);
  });
}

// Where there is a keyboard, each button's tip names its key (from the table of keys).
function buttonTips() {
  if (touchOnly) return;
  for (const [button, name, what] of [[buttons.prev, 'previousPart', 'previous part'],
    [buttons.play, 'pause', 'play / pause'], [buttons.next, 'nextPart', 'next part'],
    [buttons.mute, 'mute', 'sound off / on'], [buttons.about, 'about', 'about plim'],
    [buttons.full, 'fullscreen', 'fullscreen'], [buttons.again, 'start', 'play again']]) {
    const row = tables.keys.find((k) => k.action === name);
    button.title = row ? `${what} (${row.keys.split(', ')[0]})` : what;
  }
}

// The part names under the timeline that do not fit their part are left out.
function fitLabels() {
  for (const l of labels.children) {
    l.style.visibility = '';
    if (l.scrollWidth > l.clientWidth + 1) l.style.visibility = 'hidden';
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  if (!playerBox.requestFullscreen) return;
  playerBox.requestFullscreen({ navigationUI: 'hide' }).then(() => {
    // A phone turns the picture sideways where the browser lets a page lock it.
    if (coarse && screen.orientation && screen.orientation.lock)
      screen.orientation.lock('landscape').catch(() => {});
  }).catch(() => {});
}
document.addEventListener('fullscreenchange', () => {
  const full = !!document.fullscreenElement;
  setIcon(buttons.full, full ? 'i-unfull' : 'i-full');
  buttons.full.setAttribute('aria-label', full ? 'leave fullscreen' : 'fullscreen');
  requestAnimationFrame(fit);
});
canvas.addEventListener('dblclick', () => action('fullscreen'));

// --- the link to the moment shown -------------------------------------------------------------

function linkTo(tick) {
  const q = new URLSearchParams(location.search);
  const start = module.UTF8ToString(module._plim_start_text(tick));
  if (tick > 0) q.set('start', start);
  else q.delete('start');
  const s = q.toString();
  return `${location.origin}${location.pathname}${s ? `?${s}` : ''}${location.hash}`;
}

// The address follows the play point: replaced (not pushed) on a pause, on a seek's first
// frame and every few seconds while playing.
let addressAt = 0;
let addressTick = -1;
function followAddress(now) {
  if (!view || !run.started || testMode || view.runningAhead) return;
  const t = performance.now();
  const at = view.position.tick;
  if (!now && t - addressAt < ADDRESS_MS && !(view.phase === 'paused' && at !== addressTick)) return;
  addressAt = t;
  if (at === addressTick) return;
  addressTick = at;
  try {
    history.replaceState(history.state, '', linkTo(at));
  } catch {
    // a sandboxed frame may refuse it: the link button still works
  }
}

async function copyLink() {
  if (!view) return;
  const link = linkTo(view.position.tick);
  const where = module.UTF8ToString(module._plim_place_of(view.position.seconds));
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    const area = document.createElement('textarea');
    area.value = link;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    try {
      copied = document.execCommand('copy');
    } catch {
      copied = false;
    }
    area.remove();
  }
  run.copiedLink = link;
  pageSays(copied ? `link to ${where} copied` : `the link: ${link}`, copied ? 1800 : 8000);
}

// --- input: keys, pointer, taps -----------------------------------------------------------------

// The controls show on movement, a tap or a key, and fade IDLE_MS after the last one, unless
// one of them has the keyboard's focus or the timeline is being dragged.
let idleTimer = 0;
function noteInput() {
  playerBox.classList.remove('idle');
  clearTimeout(idleTimer);
  idleTimer = setTimeout(goIdle, IDLE_MS);
}
function goIdle() {
  const focused = document.activeElement;
  if (dragging || aboutBox.open ||
    (focused && controls.contains(focused) && focused.matches(':focus-visible'))) {
    idleTimer = setTimeout(goIdle, 500);
    return;
  }
  playerBox.classList.add('idle');
}
document.addEventListener('pointermove', (e) => {
  if (e.pointerType === 'mouse' || e.pointerType === 'pen') noteInput();
});
document.addEventListener('pointerdown', noteInput);
stage.addEventListener('pointerup', (e) => {
  if (e.target !== canvas || !run.started) return;
  // A click on the picture pauses and goes on; a tap shows the controls (noteInput above).
  if (e.pointerType === 'mouse') action('pause');
});

window.addEventListener('keydown', (e) => {
  noteInput();
  if (!module || !tables || aboutBox.open && e.key === 'Escape') return;
  // Space and Enter on a button the keyboard went to are that button's (one the pointer
  // pressed keeps the focus, but the keys stay the player's).
  const t = e.target;
  if ((e.key === ' ' || e.key === 'Enter') && t instanceof Element && t.closest('button') &&
    t.matches(':focus-visible') && t.checkVisibility())
    return;
  if (e.key === 'Tab') return;
  const reply = pageKey(e, 1);
  if (!reply) {
    // Not the player's: the browser keeps it (Enter before the start starts, as a click).
    if (!run.started && e.key === 'Enter') gesture();
    return;
  }
  e.preventDefault();
  answer(reply);
  // Any other key of the player, pressed before the start, is the gesture that starts it
  // (not the panels' keys).
  if (!run.started && !view.help && !view.about) gesture();
});
window.addEventListener('keyup', (e) => {
  if (!module || !tables) return;
  answer(pageKey(e, 0));
});
// The player's answer to a key of the page, or 0 when the key is not one of its keys.
function pageKey(e, down) {
  return cString(e.key, (p) => module._plim_player_key(p, e.altKey ? 1 : 0, e.ctrlKey || e.metaKey ? 1 : 0,
    down, e.repeat ? 1 : 0, performance.now()));
}
window.addEventListener('resize', () => {
  fit();
  if (tables) fitLabels();
});
document.addEventListener('visibilitychange', () => {
  watch.sinceMs = performance.now();
});

// --- errors -------------------------------------------------------------------------------------

// The run-time error in people's words, from the player library's table.
function explainStop(status) {
  const line = run.console.filter((l) => l.startsWith('Runtime error')).pop();
  const known = tables && tables.runtimeErrors.find((e) => e.status === status);
  const what = known ? `: ${known.words}` : '';
  fail(`The demo stopped with run-time error ${status}${what}.${line ? `\n${line}` : ''}`);
}

function stopped(text) {
  fail(text);
  startLabel.textContent = 'cannot start';
  playerBox.classList.remove('loading');
}

// The WebAssembly module, fetched and compiled by the page itself so that what goes wrong is
// told in the page's words: not served over HTTP, missing, damaged.
async function loadWasm(imports) {
  if (location.protocol === 'file:')
    throw new Error('This page must come from a web server: browsers do not run its WebAssembly ' +
      'from a file. Run ./scripts/run-web.sh and open the address it prints.');
  let response;
  try {
    response = await fetch('plim-core.wasm', { cache: 'no-cache' });
  } catch (e) {
    throw new Error(`plim-core.wasm could not be fetched (${e.message || e}): check the connection ` +
      'and reload the page.');
  }
  if (!response.ok)
    throw new Error(`plim-core.wasm is missing on the server (HTTP ${response.status}): copy the ` +
      'whole folder build-web/site to it again.');
  const bytes = await response.arrayBuffer();
  try {
    return await WebAssembly.instantiate(bytes, imports);
  } catch (e) {
    throw new Error(`plim-core.wasm on the server is damaged (${bytes.byteLength} bytes; ` +
      `${e.message || e}): copy it again from build-web/site and reload the page.`);
  }
}

async function loadCore() {
  let createPlim;
  try {
    ({ default: createPlim } = await import('./plim-core.js'));
  } catch (e) {
    let status = '';
    try {
      const r = await fetch('plim-core.js', { method: 'HEAD', cache: 'no-cache' });
      status = r.ok ? '' : ` (HTTP ${r.status})`;
    } catch {
      // told below
    }
    if (location.protocol === 'file:')
      throw new Error('This page must come from a web server: browsers do not load its modules ' +
        'from a file. Run ./scripts/run-web.sh and open the address it prints.');
    throw new Error(status ? `plim-core.js is missing on the server${status}: copy the whole folder ` +
      'build-web/site to it again.' : `plim-core.js could not be loaded (${e.message || e}): ` +
      'reload the page.');
  }
  let wasmError = null;
  const core = await createPlim({
    host,
    print: (t) => host.console(t),
    printErr: (t) => console.warn(t),
    instantiateWasm(imports, done) {
      loadWasm(imports).then(
        (r) => done(r.instance, r.module),
        (e) => {
          wasmError = e;
          failLoad(e);
        },
      );
      return {};
    },
    onAbort: () => {},
  }).catch((e) => {
    throw wasmError || e;
  });
  return core;
}

let loadFailed = false;
function failLoad(e) {
  loadFailed = true;
  stopped(e.message || String(e));
  if (testMode) window.plimTest.error = String(e);
}

// --- start ----------------------------------------------------------------------------------------

async function main() {
  requestAnimationFrame(present);
  window.plimStats = run;
  if (testMode) window.plimTest = { done: false, shots, digests, startedAt: 0 };
  // For checks: the frame shown, its digest and its canvas at its own size.
  window.plimShownDigest = () => (picture ? digest(picture) : '');
  window.plimFrame = frameCanvas;
  // For checks and the README's pictures: a seek as the timeline makes one, and a stuck
  // sound clock (the worklet stops playing) for the watchdog.
  window.plimDebug = {
    seek: (seconds) => seekTo(seconds),
    stall: () => audio && audio.node.port.postMessage({ stall: true }),
  };
  startLabel.textContent = 'loading';
  if (typeof WebAssembly !== 'object') {
    stopped('This browser cannot run WebAssembly, which plim needs. Any current browser can.');
    return;
  }
  // The build uses WebAssembly's vector instructions: a module of one i8x16.splat and
  // i8x16.popcnt tells whether the browser has them.
  const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10,
    10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  if (!WebAssembly.validate(simd)) {
    stopped('This browser runs WebAssembly without its vector instructions (SIMD), which plim ' +
      'needs. Any browser from 2021 on has them.');
    return;
  }
  try {
    module = await loadCore();
  } catch (e) {
    failLoad(e);
    return;
  }
  if (loadFailed) return;
  if (testMode) window.plimModule = module; // for measurements that drive the session itself
  tables = json(module._plim_tables());
  window.plimTables = tables;
  // The address's options, checked by the command line's own code (other names, the test
  // hook's and what a link may carry along, are left alone).
  for (const [name, value] of params) {
    if (!PAGE_OPTIONS.includes(name)) continue;
    const error = cString(name, (n) => cString(value, (v) => module.UTF8ToString(module._plim_option(n, v))));
    if (error) {
      stopped(`${error}. Mend the address and reload the page.`);
      return;
    }
  }
  scalingMode = module._plim_scaling();
  module._plim_player_init(testMode ? 0 : 1, touchOnly ? 0 : 1, performance.now());
  buildTimeline();
  buildAbout();
  buttonTips();
  fitLabels();
  refresh();
  fit();
  watchPixelRatio();
  // Test hook: a data file taken away, to see a fatal stop.
  if (testMode && params.has('remove')) module.FS.unlink(`/plim/${params.get('remove')}`);
  playerBox.classList.remove('loading');
  if (!testMode) {
    startLabel.textContent = coarse ? 'tap to start' : 'click to start';
    goButton.disabled = false;
  }
  if (testMode) window.plimTest.startedAt = performance.now();
  runs = startRun(0);
}

// One run of the show: from the address's start, or (newRun) from where the player goes after
// the end.
async function startRun(newRun) {
  try {
    await module.ccall('plim_run', 'number', ['number'], [newRun], { async: true });
  } catch (e) {
    fail(`The emulated PC stopped unexpectedly (${e.message || e}). Reload the page to start again.`);
    if (testMode) window.plimTest.error = String(e);
  }
}

main();
