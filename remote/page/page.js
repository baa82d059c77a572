// Kyrno's remote page: reads the program's status once a second with the token from the address's
// fragment, which never leaves this page but as the bearer header, and shows it as the front
// panel does. One request at a time; no answer for LOST_AFTER_MS shows the page as lost.
"use strict";

const REFRESH_MS = 1000;
const LOST_AFTER_MS = 3000;
const COLOURS = { trap: "#0b44a8", sp1: "#c0262d", sp2: "#1b8f8c", gap: "#e3e3e3", grid: "#c9d8dc", text: "#10262d" };

const byId = (id) => document.getElementById(id);

function tokenFromFragment() {
  return new URLSearchParams(window.location.hash.slice(1)).get("token") || "";
}

function celsius(value) {
  return typeof value === "number" && Number.isFinite(value) ? value.toFixed(1) : "----";
}

function setLamp(id, lit) {
  byId(id).dataset.lit = lit === true ? "on" : lit === false ? "off" : "unknown";
}

function setState(state, text) {
  document.body.dataset.state = state;
  byId("state").textContent = text;
  if (state !== "live") document.title = state === "lost" ? "Lost · Kyrno" : "Kyrno";
}

function clock(date) {
  return date.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });
}

function healthText(health) {
  if (!health) return "–";
  const rate = typeof health.lastHeatingRate === "number"
    ? ` Last run heated at ${health.lastHeatingRate.toFixed(1)} °C/s.` : "";
  const verdict = {
    slower: "Heating slower than usual: check the heating coil.",
    usual: "Heater: heating as usual.",
    unjudged: "Heater: too few runs yet to judge.",
  }[health.verdict] || "–";
  return verdict + rate;
}

function lineText(line) {
  return { up: "", lost: " (not answering)", closed: " (port closed)" }[line] ?? "";
}

function show(status) {
  const detector = status.detector || {};
  const controller = status.controller || {};
  const run = status.run || {};
  const lamps = run.lamps || {};
  const temperature = celsius(controller.temperature);
  byId("temperature").textContent = temperature !== "----" ? temperature : controller.display || "----";
  byId("set-point-1").textContent = celsius(controller.setPoint1);
  byId("set-point-2").textContent = celsius(controller.setPoint2);
  byId("controller-line").textContent = controller.inUse === false ? " (not in use)" : lineText(controller.line);
  byId("signal").textContent = detector.signalText ?? "–";
  byId("detector-line").textContent = lineText(detector.line);
  document.body.dataset.detector = detector.line || "unknown";
  document.body.dataset.controller = controller.inUse === false ? "unused" : controller.line || "unknown";
  showGas("argon", detector.argon);
  showGas("air", detector.air);
  setLamp("sample-trap", lamps.sampleTrap);
  setLamp("soak", lamps.soak);
  setLamp("hot", lamps.hot);
  byId("step").textContent = run.step || "–";
  // What a phone shows of a tab in the background.
  document.title = `${byId("temperature").textContent} °C · ${run.step || "Kyrno"}`;
  byId("health").textContent = healthText(status.health);
  document.body.dataset.heater = status.health ? status.health.verdict : "unjudged";
  const curve = status.curve || {};
  byId("curve-caption").textContent = typeof curve.run !== "number" ? "No run yet"
    : `Run ${curve.run}${curve.live ? "" : ", ended"}`;
  drawCurve(byId("curve"), curve.seconds || [], curve.degrees || [], controller);
}

function showGas(id, present) {
  setLamp(id, present);
  byId(`${id}-state`).textContent = present === true ? "Present" : present === false ? "Absent" : "–";
}

// The run's temperature against its seconds. Readings come about once a second; where none came
// for longer (the keypad locked for a write, a silent line) the line breaks and the gap is shaded.
const GAP_SECONDS = 3;

function drawCurve(canvas, seconds, degrees, controller) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || canvas.width;
  const height = canvas.clientHeight || canvas.height;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const context = canvas.getContext("2d");
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const count = Math.min(seconds.length, degrees.length);
  const levels = degrees.slice(0, count).concat([controller.setPoint1, controller.setPoint2])
    .filter((level) => typeof level === "number");
  const top = Math.max(50, ...levels) * 1.05;
  const end = Math.max(60, count ? seconds[count - 1] : 0);
  const left = 34, right = width - 14, upper = 8, lower = height - 20;
  const x = (at) => left + (at / end) * (right - left);
  const y = (level) => lower - (Math.max(0, level) / top) * (lower - upper);

  context.font = "11px sans-serif";
  context.fillStyle = COLOURS.text;
  context.strokeStyle = COLOURS.grid;
  context.lineWidth = 1;
  context.textAlign = "right";
  for (const level of roundSteps(top)) {
    context.beginPath();
    context.moveTo(left, y(level));
    context.lineTo(right, y(level));
    context.stroke();
    context.fillText(String(level), left - 4, y(level) + 4);
  }
  context.textAlign = "center";
  for (const at of roundSteps(end)) context.fillText(`${at} s`, x(at), height - 5);

  // The run's start counts as the reading before the first: the write of set point 1 at a run's
  // start leaves seconds without readings too.
  context.fillStyle = COLOURS.gap;
  for (let index = 0; index < count; index += 1) {
    const before = index === 0 ? 0 : seconds[index - 1];
    if (seconds[index] - before > GAP_SECONDS) {
      context.fillRect(x(before), upper, x(seconds[index]) - x(before), lower - upper);
    }
  }

  context.setLineDash([6, 4]);
  for (const [level, colour] of [[controller.setPoint1, COLOURS.sp1], [controller.setPoint2, COLOURS.sp2]]) {
    if (typeof level !== "number") continue;
    context.strokeStyle = colour;
    context.beginPath();
    context.moveTo(left, y(level));
    context.lineTo(right, y(level));
    context.stroke();
  }
  context.setLineDash([]);

  context.strokeStyle = COLOURS.trap;
  context.lineWidth = 2;
  context.beginPath();
  let broken = true;
  for (let index = 0; index < count; index += 1) {
    if (typeof degrees[index] !== "number") {
      broken = true;
      continue;
    }
    if (broken || seconds[index] - seconds[index - 1] > GAP_SECONDS) {
      context.moveTo(x(seconds[index]), y(degrees[index]));
    } else {
      context.lineTo(x(seconds[index]), y(degrees[index]));
    }
    broken = false;
  }
  context.stroke();
}

// Round grid lines: about four of them, at 1, 2 or 5 times a power of ten.
function roundSteps(limit) {
  const rough = limit / 4;
  const power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((factor) => factor * power).find((candidate) => candidate >= rough);
  const steps = [];
  for (let value = 0; value <= limit; value += step) steps.push(value);
  return steps;
}

class Poll {
  constructor() {
    this.token = "";
    this.lastAnswer = 0;
    this.timer = 0;
    this.abort = null;
    this.generation = 0;
  }

  start() {
    clearTimeout(this.timer);
    if (this.abort) this.abort.abort();
    this.generation += 1;
    this.token = tokenFromFragment();
    this.lastAnswer = Date.now();
    if (!this.token) {
      setState("no-token", "No token in the address: open the address Kyrno shows under View > Remote Access...");
      return;
    }
    setState("starting", "Connecting to Kyrno…");
    this.ask(this.generation);
  }

  async ask(generation) {
    const abort = new AbortController();
    this.abort = abort;
    const limit = setTimeout(() => abort.abort(), LOST_AFTER_MS);
    let outcome;
    try {
      const response = await fetch("/api/status", {
        headers: { Authorization: `Bearer ${this.token}` },
        cache: "no-store",
        credentials: "omit",
        referrerPolicy: "no-referrer",
        signal: abort.signal,
      });
      outcome = response.status === 401 ? "refused"
        : response.ok ? await response.json() : `answered ${response.status}`;
    } catch (error) {
      outcome = error.name === "AbortError" ? `no answer within ${LOST_AFTER_MS / 1000} s` : "no connection";
    } finally {
      clearTimeout(limit);
    }
    if (generation !== this.generation) return;
    if (outcome === "refused") {
      setState("refused", "The token is wrong (401): open the address Kyrno shows under View > Remote Access... again.");
      return;
    }
    if (typeof outcome === "object" && outcome !== null) {
      this.lastAnswer = Date.now();
      show(outcome);
      // The program's own time of the reading, as its clock says it.
      const made = typeof outcome.time === "string" ? outcome.time.slice(11, 19) : clock(new Date());
      setState("live", `Live · ${made}`);
    } else if (Date.now() - this.lastAnswer >= LOST_AFTER_MS) {
      setState("lost", `Lost: nothing from Kyrno since ${clock(new Date(this.lastAnswer))} (${outcome})`);
    }
    this.timer = setTimeout(() => this.ask(generation), REFRESH_MS);
  }
}

const poll = new Poll();
window.addEventListener("hashchange", () => poll.start());
poll.start();
