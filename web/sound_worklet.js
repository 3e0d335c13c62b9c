// SPDX-License-Identifier: MIT
// sound_worklet.js: the CD drive's sound on the browser's audio thread, from what the page queues.
"use strict";

// Messages in: an Int16Array of 44,100 Hz interleaved stereo to play after what is queued, or
// "drop" (what is queued and not yet heard goes). Out, every few blocks and when the queue runs
// dry: the frames played or dropped so far, and with record set the left samples of the first
// and the last frame of each block that sounded.
const kReportEvery = 8;  // blocks of 128 frames: about 23 ms

class FizzSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const given = options.processorOptions || {};
    this.step = given.step || 1;  // 44,100 Hz frames per output frame
    this.record = !!given.record;
    this.chunks = [];
    this.at = 0;  // the frame of chunks[0] heard next
    this.phase = 0;
    this.removed = 0;
    this.blocks = 0;
    this.dry = true;
    this.heard = [];
    this.tails = [];
    this.port.onmessage = (event) => {
      if (event.data === "drop") {
        this.advance(Infinity);
        this.phase = 0;
      } else {
        this.chunks.push(event.data);
      }
    };
  }

  // Takes up to n frames off the queue.
  advance(n) {
    while (n > 0 && this.chunks.length > 0) {
      const left = this.chunks[0].length / 2 - this.at;
      const taken = Math.min(n, left);
      this.at += taken;
      this.removed += taken;
      n -= taken;
      if (taken === left) {
        this.chunks.shift();
        this.at = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const sounding = this.chunks.length > 0;
    if (sounding && this.record) this.heard.push(this.chunks[0][this.at * 2]);
    for (let i = 0; i < left.length; i++) {
      if (this.chunks.length === 0) {
        left[i] = right[i] = 0;
        continue;
      }
      const chunk = this.chunks[0], k = this.at * 2;
      left[i] = chunk[k] / 32768;
      right[i] = chunk[k + 1] / 32768;
      this.phase += this.step;
      const whole = Math.floor(this.phase);
      this.phase -= whole;
      this.advance(whole);
    }
    if (sounding && this.record) this.tails.push(Math.round(left[left.length - 1] * 32768));
    const dry = this.chunks.length === 0;
    if (++this.blocks % kReportEvery === 0 || (dry && !this.dry)) {
      this.port.postMessage({ removed: this.removed, heard: this.heard, tails: this.tails });
      this.heard = [];
      this.tails = [];
    }
    this.dry = dry;
    return true;
  }
}

registerProcessor("fizz-sound", FizzSound);
