// plim's sound card output in the page: an AudioWorklet that plays the stereo blocks the
// emulation hands it, in order, and reports how much it has played (the page paces the
// emulation by that count, as the window front end paces by its audio device).

class PlimCard extends AudioWorkletProcessor {
  constructor(options) {
    super();
    // Card frames per output frame: 1 when the context runs at the card's rate, else the
    // exact ratio, and the card's sound is interpolated linearly between its frames.
    this.step = options.processorOptions.step;
    // Sound starts (and starts again after a seek) once this much is queued, so that the
    // first blocks do not run dry while the emulation gets going.
    this.prime = options.processorOptions.prime;
    this.primed = false;
    this.firstDry = -1; // card frames played when it first ran dry
    this.chunks = []; // Float32Array, interleaved left/right
    this.chunk = null;
    this.at = 0; // frame index in this.chunk
    this.buffered = 0; // card frames queued
    this.phase = 0; // fraction of a card frame (resampling only)
    this.prev = [0, 0];
    this.cur = [0, 0];
    this.consumed = 0; // card frames played
    this.underruns = 0;
    this.peak = 0;
    this.ended = false;
    this.stalled = false;
    this.quanta = 0;
    this.generation = 0; // counts the page's seeks; each starts the count of played sound anew
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) {
        this.chunks.push(m.samples);
        this.buffered += m.samples.length / 2;
      } else if (m.end) {
        this.ended = true;
      } else if (m.stall !== undefined) {
        // Test hook: the card stops being played, as a stuck audio clock would.
        this.stalled = m.stall;
      } else if (m.flush) {
        // A seek: what is queued belongs to the show before it.
        this.ended = false;
        this.chunks = [];
        this.chunk = null;
        this.buffered = 0;
        this.consumed = 0;
        this.primed = false;
        this.generation = m.generation;
      }
    };
  }

  // The next card frame into out[0..1]; false when none is queued.
  take(out) {
    while (!this.chunk || this.at * 2 >= this.chunk.length) {
      if (!this.chunks.length) return false;
      this.chunk = this.chunks.shift();
      this.at = 0;
    }
    out[0] = this.chunk[this.at * 2];
    out[1] = this.chunk[this.at * 2 + 1];
    ++this.at;
    --this.buffered;
    ++this.consumed;
    const a = Math.max(Math.abs(out[0]), Math.abs(out[1]));
    if (a > this.peak) this.peak = a;
    return true;
  }

  process(inputs, outputs) {
    if (this.stalled) return true;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    if (!this.primed && (this.buffered >= this.prime || this.ended)) this.primed = true;
    const frame = [0, 0];
    let dry = false;
    for (let i = 0; i < left.length && this.primed; ++i) {
      if (this.step === 1) {
        if (!this.take(frame)) {
          dry = true;
          frame[0] = frame[1] = 0;
        }
        left[i] = frame[0];
        right[i] = frame[1];
        continue;
      }
      const cur = this.cur;
      this.phase += this.step;
      while (this.phase >= 1) {
        this.prev[0] = cur[0];
        this.prev[1] = cur[1];
        if (!this.take(cur)) {
          dry = true;
          cur[0] = cur[1] = 0;
        }
        this.phase -= 1;
      }
      left[i] = this.prev[0] + (cur[0] - this.prev[0]) * this.phase;
      right[i] = this.prev[1] + (cur[1] - this.prev[1]) * this.phase;
    }
    // Running dry counts once the sound has begun and until the program has ended.
    if (dry && this.consumed > 0 && !this.ended) {
      if (this.underruns++ === 0) this.firstDry = this.consumed;
    }
    if (++this.quanta % 2 === 0 || dry) {
      this.port.postMessage({
        consumed: this.consumed,
        buffered: this.buffered,
        underruns: this.underruns,
        peak: this.peak,
        generation: this.generation,
        firstDry: this.firstDry,
      });
    }
    return true;
  }
}

registerProcessor('plim-card', PlimCard);
