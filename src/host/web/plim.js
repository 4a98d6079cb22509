// plim's page: runs the emulated PC and the demo (plim-core.wasm), shows its screen on the
// canvas and plays its sound card through an AudioWorklet, paced by the audio clock.
//
// Address options: ?seed=N fixes the time of day the demo reads (as --seed), ?start=SECONDS
// runs ahead in simulated time and plays from there (as --start). ?test=1 is the test hook:
// the show runs in simulated time as fast as it can, with no sound, and the canvas is read
// back at the clock ticks listed in &shots=T1,T2,... (window.plimTest holds the results).
// ?scaling=sharp|integer|nearest lays the picture on the page as the window's --scaling does.

const RATE = 44100; // the card's output rate with 14 active voices
const LEAD_FRAMES = 768; // sound queued beyond a frame of it: 17 ms, some 30 ms with the frame
const TICKS_PER_SECOND = 18.2;
const SLICE_MS = 30; // longest the emulation keeps the page busy without handing it back
const SCALINGS = { sharp: 0, integer: 1, nearest: 2 }; // the scaler's modes, as plim_fit takes them

const messageBox = document.getElementById('message'); // before the options, which may fail
const params = new URLSearchParams(location.search);
const testMode = params.get('test') === '1';
const seed = wholeParam('seed', -1, 0, 4294967295);
const start = numberParam('start', 0);
const shotTicks = (params.get('shots') || '').split(',').filter((s) => s !== '').map(Number);
const frameDigests = testMode && params.get('digests') === '1'; // a digest of every frame shown
const scaling = params.get('scaling') || 'sharp';
if (!(scaling in SCALINGS))
  fail(`?scaling= wants sharp, integer or nearest, got "${scaling}": the picture is scaled sharp.`);
const scalingMode = SCALINGS[scaling] ?? SCALINGS.sharp;

const canvas = document.getElementById('screen');
const ctx2d = canvas.getContext('2d', { alpha: false });
// The frame at its own size, and for sharp scaling the whole multiple it is enlarged to.
const frameCanvas = document.createElement('canvas');
const frameCtx = frameCanvas.getContext('2d', { alpha: false });
const bigCanvas = document.createElement('canvas');
const bigCtx = bigCanvas.getContext('2d', { alpha: false });
const helpBox = document.getElementById('help');
const startBox = document.getElementById('start');
const positionText = document.getElementById('position');
const playButton = document.getElementById('play');
const fullButton = document.getElementById('full');
const noteText = document.getElementById('note');
const KEYS_NOTE = noteText.textContent;
let noteTimer = 0;

// What the page knows of the run.
const run = {
  firstFrameMs: null, // from the start of the page's navigation to the first frame drawn
  clicked: testMode, // the gesture that lets the page play sound
  paused: false,
  done: false,
  status: null,
  playing: false, // past the run-ahead of ?start (or of a seek)
  seeking: false, // a restart asked for, its play point not reached yet
  seekTo: -3, // where it goes: a part, -1 the start (-3: no restart under way)
  pausedSeek: false, // a restart while paused: its first frame is still to be shown
  aheadTo: `${start} s`, // the play point, in words
  generation: 0, // seeks so far, as the worklet counts them
  discarded: 0, // card frames made before playing began (or all of them in the test hook)
  produced: 0, // card frames handed to the worklet
  consumed: 0, // card frames the worklet has played
  underruns: 0,
  peak: 0,
  playStart: 0, // emulated seconds at which playing began
  framesShown: 0,
  ended: false, // the last frame shown and the last sound played
  leadSum: 0, // sound queued for the worklet, summed over its reports
  leadCount: 0,
  leadMs: 0,
  console: [],
  keys: [],
};

let audio = null; // { context, node, gain, latency } once sound runs; null: wall-clock pacing
let module = null;
let volume = 1;
let muted = false;
let wall = { start: 0, pausedAt: 0 }; // the wall clock's pacing when there is no sound
let pending = null; // { resolve, seconds } while the emulation waits for the page
let batch = []; // card sound not yet posted to the worklet
let batchFrames = 0;
let lastSlice = performance.now();
const frames = []; // finished frames, oldest first: { seconds, width, height, data, palette, ... }
const spare = []; // their buffers, for reuse
let shown = null;

function wholeParam(name, fallback, min, max) {
  if (!params.has(name)) return fallback;
  const v = Number(params.get(name));
  if (!Number.isInteger(v) || v < min || v > max) {
    fail(`?${name}= wants a whole number from ${min} to ${max}, got "${params.get(name)}".`);
    return fallback;
  }
  return v;
}

function numberParam(name, fallback) {
  if (!params.has(name)) return fallback;
  const v = Number(params.get(name));
  if (!Number.isFinite(v) || v < 0) {
    fail(`?${name}= wants a number of seconds, 0 or more, got "${params.get(name)}".`);
    return fallback;
  }
  return v;
}

function fail(text) {
  messageBox.textContent = text;
  messageBox.style.display = 'block';
}

// --- picture ------------------------------------------------------------------------------

// The picture laid on the page by the window's scaler (plim_fit), in device pixels: the
// visible canvas's backing store is the picture itself, its CSS size that over the pixel
// ratio, so the browser draws it one to one.
let layout = null; // { w, h, bigW, bigH } for the frame's size
function fit() {
  if (!module) return;
  const dpr = window.devicePixelRatio || 1;
  module._plim_fit(Math.round(window.innerWidth * dpr), Math.round(window.innerHeight * dpr),
    scalingMode, frameCanvas.width, frameCanvas.height);
  const v = [2, 3, 4, 5].map((i) => module._plim_fit_value(i));
  layout = { w: v[0], h: v[1], bigW: v[2], bigH: v[3] };
  canvas.width = layout.w;
  canvas.height = layout.h;
  canvas.style.width = `${layout.w / dpr}px`;
  canvas.style.height = `${layout.h / dpr}px`;
  canvas.style.imageRendering = scalingMode === SCALINGS.sharp ? 'auto' : 'pixelated';
  render();
}

// The frame canvas onto the visible one. Sharp: nearest neighbour up to the whole multiple,
// then a linear filter down to the picture; integer and nearest: nearest neighbour straight.
function render() {
  if (!layout) return;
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

let picture = null; // ImageData of the canvas's size
const lut = new Uint32Array(256);

// Puts a frame on the canvas: each index through the palette (8-bit components) to RGBA.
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
  if (resized || !layout) fit();
  else render();
  if (shown && shown !== f) spare.push(shown.data);
  shown = f;
  run.shownSeconds = f.running ? f.ticks / TICKS_PER_SECOND : 0;
  run.shownStep = f.step;
  run.shownWidth = f.width;
  if (run.firstFrameMs === null) run.firstFrameMs = performance.now();
  ++run.framesShown;
  positionText.textContent = f.running
    ? `${(f.ticks / TICKS_PER_SECOND).toFixed(1)} s  ${f.step}`
    : f.step || 'starting';
  showTitle();
}

// As the window's title: the step shown, and whether it is paused.
function showTitle() {
  const step = shown && shown.step ? `: ${shown.step}` : '';
  document.title = `plim${step}${run.paused ? ', paused' : ''}`;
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
  const now = run.paused ? wall.pausedAt : performance.now();
  return run.playStart + (now - wall.start) / 1000;
}

// Each display frame: the newest finished frame whose time the sound has reached.
function present() {
  if (run.clicked && !testMode) {
    const due = heardSeconds();
    let next = null;
    while (frames.length && (frames[0].seconds <= due || (run.done && !run.soundLeft()))) {
      if (next) spare.push(next.data);
      next = frames.shift();
    }
    if (next) draw(next);
    if (run.done && !frames.length && !run.soundLeft() && !run.ended) {
      run.ended = true;
      positionText.textContent += ' (the end)';
      playButton.disabled = true;
    }
  }
  requestAnimationFrame(present);
}

// --- the emulation's calls ------------------------------------------------------------------

const shots = []; // test hook: { ticks, clock, width, height, rgba (base64) }
const digests = []; // test hook: [digest, clock tick or -1] for each frame shown
let nextShot = 0;

const host = {
  wantsFrame(running, ticks) {
    if (testMode)
      return frameDigests || (running && nextShot < shotTicks.length && ticks >= shotTicks[nextShot]);
    return !run.seeking;
  },

  // Playing begins at this emulated time (the first frame, or the one ?start runs ahead to);
  // the card made that many frames of sound before it.
  play(seconds, audioFramesBefore) {
    run.playing = true;
    run.seeking = false;
    run.seekTo = -3;
    run.produced = 0;
    run.discarded = audioFramesBefore;
    run.playStart = seconds;
    wall.start = performance.now();
    wall.pausedAt = wall.start; // a seek while paused: the pause counts from here
  },

  frame(pixels, palette, width, height, seconds, running, ticks, step) {
    if (run.seeking && !run.done) return; // the machine before the seek, on its way out
    const f = copyFrame(pixels, palette, width, height, seconds, running, ticks, step);
    if (run.pausedSeek) {
      run.pausedSeek = false; // a seek while paused: its first frame, then the pause again
      draw(f);
      return;
    }
    if (testMode) {
      draw(f);
      if (frameDigests) digests.push([digest(picture), running ? ticks : -1, step]);
      // The canvas itself, read back: what a viewer sees, pixel for pixel.
      while (running && nextShot < shotTicks.length && ticks >= shotTicks[nextShot]) {
        const pixels = frameCtx.getImageData(0, 0, width, height).data;
        shots.push({ ticks: shotTicks[nextShot], clock: ticks, width, height, rgba: base64(pixels) });
        ++nextShot;
      }
      return;
    }
    if (run.firstFrameMs === null) {
      draw(f); // the first frame, behind the "click to start"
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
    if (run.seeking) return;
    run.produced += count;
    if (run.clicked && !audio) return;
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
    batch.push(block);
    batchFrames += count;
    if (batchFrames >= 256 && audio) flushSound();
  },

  console(line) {
    run.console.push(line);
    console.log(line);
  },

  nextKey() {
    return run.keys.length ? run.keys.shift() : -1;
  },

  // Whether the emulation, at a shown frame of that emulated time, should give the page
  // control: to wait for the start click, while paused, when it is far enough ahead of what
  // is heard, or when it has kept the page busy for a slice.
  shouldYield(seconds) {
    if (!run.playing && !testMode) positionText.textContent = `running ahead to ${run.aheadTo}`;
    if ((run.paused && !run.pausedSeek) || waitingForClick()) return true;
    if (performance.now() - lastSlice > SLICE_MS) return true;
    return run.clicked && run.playing && !run.pausedSeek && !testMode && ahead(seconds) > 0;
  },

  yield(seconds) {
    flushSound();
    return new Promise((resolve) => {
      pending = { resolve, seconds };
      soon(wake);
    });
  },

  end(status) {
    run.status = status;
    run.done = true;
    if (audio) audio.node.port.postMessage({ end: true });
    if (testMode) {
      window.plimTest.done = true;
      window.plimTest.status = status;
      window.plimTest.elapsedMs = performance.now() - window.plimTest.startedAt;
      window.plimTest.console = run.console;
    }
    if (status !== 0) explainStop(status);
  },
};

// How far the emulation is ahead of what it should be, in seconds (more than 0: wait).
function ahead(seconds) {
  if (audio) return (run.produced - run.consumed - LEAD_FRAMES) / RATE;
  const now = run.paused ? wall.pausedAt : performance.now();
  return seconds - run.playStart - (now - wall.start) / 1000;
}

run.soundLeft = () => audio && run.produced > run.consumed;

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

// Before the click the emulation runs to the first frame it shows (past the run-ahead of
// ?start), then waits.
function waitingForClick() {
  return !run.clicked && run.firstFrameMs !== null;
}

// Resumes the emulation when it may go on: the worklet's reports call this as the sound
// plays, the wall clock when there is no sound, the click and the play button.
function wake() {
  if (!pending || (run.paused && !run.pausedSeek) || waitingForClick()) return;
  if (run.clicked && run.playing && !run.pausedSeek && !testMode && ahead(pending.seconds) > 0) {
    if (!audio) wakeLater();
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

async function startSound() {
  if (!window.AudioContext || !window.AudioWorkletNode) {
    fail('This browser offers no Web Audio: the show plays without sound.');
    return null;
  }
  let context;
  try {
    context = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
  } catch (e) {
    // The browser refuses the card's rate: play at its own, resampled.
    context = new AudioContext({ latencyHint: 'interactive' });
  }
  try {
    await context.audioWorklet.addModule('audio.js');
    const node = new AudioWorkletNode(context, 'plim-card', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { step: RATE / context.sampleRate, prime: LEAD_FRAMES },
    });
    const gain = new GainNode(context, { gain: volume });
    node.connect(gain).connect(context.destination);
    node.port.onmessage = (e) => {
      if (e.data.generation !== run.generation) return; // from before a seek
      run.consumed = e.data.consumed;
      if (run.playing && !run.paused && !run.done) {
        run.leadSum += run.produced - run.consumed;
        ++run.leadCount;
        run.leadMs = (run.leadSum / run.leadCount / RATE) * 1000; // on average
      }
      run.underruns = e.data.underruns;
      run.firstDry = e.data.firstDry;
      run.peak = e.data.peak;
      wake();
    };
    await context.resume();
    const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
    run.deviceLatencyMs = latency * 1000;
    return { context, node, gain, latency };
  } catch (e) {
    context.close();
    fail(`The sound could not start (${e.message || e}): the show plays without sound.`);
    return null;
  }
}

// --- controls ---------------------------------------------------------------------------------

async function begin() {
  if (run.clicked) return;
  startBox.style.display = 'none';
  audio = await startSound();
  if (!audio) {
    batch = [];
    batchFrames = 0;
  }
  run.clicked = true;
  wall.start = performance.now(); // the wall clock's pacing starts at the click
  wake();
}

function setPaused(p) {
  if (run.done || !run.clicked || p === run.paused) return;
  run.paused = p;
  if (!p) run.pausedSeek = false;
  playButton.textContent = p ? 'play' : 'pause';
  showTitle();
  if (audio) {
    if (p) audio.context.suspend();
    else audio.context.resume();
  } else if (p) {
    wall.pausedAt = performance.now();
  } else {
    wall.start += performance.now() - wall.pausedAt;
  }
  if (!p) wake();
}

// The part keys (1 next, -1 previous, 0 the start), as the window's: the session restarts
// and runs ahead to the part's first frame (as ?start does), and the sound starts again from
// there. While paused the page shows that frame and stays paused.
function seekPart(action) {
  if (!module || !run.clicked || run.done || testMode) return;
  // A direct call: ccall would hand back a promise while the show's own call is suspended.
  const step = shown ? shown.step : '';
  const size = module.lengthBytesUTF8(step) + 1;
  const text = module._malloc(size);
  module.stringToUTF8(step, text, size);
  const ticks = shown && shown.running ? shown.ticks : 0;
  const target = module._plim_seek_part(action, text, ticks, run.seeking ? run.seekTo : -3);
  module._free(text);
  if (target === -2) return; // nowhere to go: Next from the last part
  run.seeking = true;
  run.seekTo = target;
  run.playing = false;
  run.pausedSeek = run.paused;
  for (const f of frames) spare.push(f.data);
  frames.length = 0;
  batch = [];
  batchFrames = 0;
  run.produced = 0;
  run.consumed = 0;
  ++run.generation;
  if (audio) audio.node.port.postMessage({ flush: true, generation: run.generation });
  run.aheadTo = target >= 0 ? `part ${target + 1}` : 'the start';
  positionText.textContent = `running ahead to ${run.aheadTo}`;
  wake();
}

function setVolume(v, mute) {
  volume = Math.min(1, Math.max(0, v));
  muted = mute;
  if (audio) audio.gain.gain.value = muted ? 0 : volume;
  const what = muted ? 'muted' : `volume ${Math.round(volume * 100)} %`;
  noteText.textContent = what;
  clearTimeout(noteTimer);
  noteTimer = setTimeout(() => (noteText.textContent = KEYS_NOTE), 2000);
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

startBox.addEventListener('click', begin);
playButton.addEventListener('click', () => setPaused(!run.paused));
fullButton.addEventListener('click', toggleFullscreen);
canvas.addEventListener('dblclick', toggleFullscreen);
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', () =>
  document.body.classList.toggle('fullscreen', !!document.fullscreenElement));

function toggleHelp() {
  helpBox.hidden = !helpBox.hidden;
}
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') {
    // The PC's Esc key: make code while held, break code on release.
    if (!e.repeat) run.keys.push(0x01);
    e.preventDefault();
  } else if (e.key === 'F1') {
    if (!e.repeat) toggleHelp();
    e.preventDefault(); // the browser's own help
  } else if (e.key === 'Enter' && e.altKey) {
    if (!e.repeat) toggleFullscreen();
    e.preventDefault();
  } else if (e.key === ' ' && !e.repeat) {
    if (!run.clicked) begin();
    else setPaused(!run.paused);
    e.preventDefault();
  } else if ((e.key === 'f' || e.key === 'F') && !e.repeat && !e.ctrlKey && !e.metaKey) {
    toggleFullscreen();
  } else if (e.key === 'ArrowLeft' || e.key === 'PageUp') {
    seekPart(-1);
    e.preventDefault();
  } else if (e.key === 'ArrowRight' || e.key === 'PageDown') {
    seekPart(1);
    e.preventDefault();
  } else if (e.key === 'Home') {
    seekPart(0);
    e.preventDefault();
  } else if (e.key === 'm' || e.key === 'M') {
    setVolume(volume, !muted);
  } else if (e.key === '+' || e.key === '=') {
    setVolume(volume + 0.1, false);
  } else if (e.key === '-') {
    setVolume(volume - 0.1, false);
  } else if (e.key === 'Enter' && !run.clicked) {
    begin();
  }
});
window.addEventListener('keyup', (e) => {
  if (e.key === 'Escape') run.keys.push(0x81);
});
// A moved mouse shows the bar and the pointer; 2 s without movement hides the pointer (and
// soon after the bar). In fullscreen the pointer stays hidden.
let stillTimer = 0;
let barTimer = 0;
function mouseStill() {
  document.body.classList.add('still');
}
document.addEventListener('mousemove', () => {
  document.body.classList.add('moved');
  document.body.classList.remove('still');
  clearTimeout(stillTimer);
  clearTimeout(barTimer);
  stillTimer = setTimeout(mouseStill, 2000);
  barTimer = setTimeout(() => document.body.classList.remove('moved'), 2500);
});
stillTimer = setTimeout(mouseStill, 2000);

// --- errors -------------------------------------------------------------------------------------

const runtimeErrors = {
  2: 'a data file is missing',
  100: 'a data file is too short',
  101: 'the disk is full',
  106: 'a data file holds data the demo cannot use',
  203: 'the demo ran out of memory',
  204: 'the demo gave back memory it did not have',
};

function explainStop(status) {
  const line = run.console.filter((l) => l.startsWith('Runtime error')).pop();
  const what = runtimeErrors[status] ? `: ${runtimeErrors[status]}` : '';
  fail(`The demo stopped with run-time error ${status}${what}.${line ? `\n${line}` : ''}`);
}

// --- start ----------------------------------------------------------------------------------------

async function main() {
  requestAnimationFrame(present);
  window.plimStats = run;
  if (testMode) window.plimTest = { done: false, shots, digests, startedAt: 0 };
  // For checks: the frame shown, its digest and its canvas at its own size.
  window.plimShownDigest = () => (picture ? digest(picture) : '');
  window.plimFrame = frameCanvas;
  if (typeof WebAssembly !== 'object') {
    fail('This browser cannot run WebAssembly, which plim needs. Any current browser can.');
    positionText.textContent = 'stopped';
    return;
  }
  // The build uses WebAssembly's vector instructions: a module of one i8x16.splat and
  // i8x16.popcnt tells whether the browser has them.
  const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10,
    10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  if (!WebAssembly.validate(simd)) {
    fail('This browser runs WebAssembly without its vector instructions (SIMD), which plim ' +
      'needs. Any browser from 2021 on has them.');
    positionText.textContent = 'stopped';
    return;
  }
  try {
    const { default: createPlim } = await import('./plim-core.js');
    // The demo's console lines come on its standard output.
    module = await createPlim({ host, print: (t) => host.console(t), printErr: (t) => console.warn(t) });
    window.plimModule = module; // for checks: the player's exported functions
    fit();
    watchPixelRatio();
  } catch (e) {
    fail(`The demo could not be loaded (${e.message || e}). Serve this folder over HTTP, for ` +
      'example with ./scripts/run-web.sh, and reload the page.');
    positionText.textContent = 'stopped';
    return;
  }
  // Test hook: a data file taken away, to see a fatal stop.
  if (testMode && params.has('remove')) module.FS.unlink(`/plim/${params.get('remove')}`);
  if (!testMode) startBox.style.display = 'flex';
  if (testMode) window.plimTest.startedAt = performance.now();
  try {
    await module.ccall('plim_run', 'number', ['number', 'number'], [seed, start], { async: true });
  } catch (e) {
    fail(`The emulated PC stopped unexpectedly (${e.message || e}). Reload the page to start again.`);
    if (testMode) window.plimTest.error = String(e);
  }
}

main();
