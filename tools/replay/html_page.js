// The script of dantrel-replay's --html page (embedded by the build; see
// html_page.h for the data it reads).
//
// Directions in the person's figure are the view's: x to the right, y
// down, as the program's view draws the sensor's grid points.
//
// Every figure of the robot (front, side, 3-D) is drawn from one set of
// joints, robotJoints: the words the robot gets (after the [MOTION] stage
// and the [SERVO] fit, its MIN and MAX acting) read back through the fit's
// inversion and trim, and read by the robot model of docs/arms.md, for
// every mapping: words 15 to 20 as pitch p, abduction b and elbow flexion
// f; right p = w15/10, b = 90 - w16/10, f = w17/10; left p = -w18/10,
// b = 90 + w19/10, f = -w20/10. In the arms' body frame (x to the person's
// right, y up, z away from the sensor; forward -z, down -y, outward +x
// right and -x left) the upper arm points along
// cos b (cos p down + sin p forward) + sin b outward and the forearm along
// the same with b + f. The head leans by w12, the thighs swing by w1 and
// w6, the hips turn by w11. A gated arm is drawn at the words it is given
// (the template's abduction and elbow, its live pitch), in grey.
// The front figure is the model seen from before the robot (its right arm
// on the picture's left), the side figure from its right (its front to
// the right), both at one scale that keeps the whole reach in the panel.
//
// The 3-D view is a parallel projection of both bodies turned by yaw (about
// the vertical) then pitch (about the sideways axis):
//   x1 = x cos yaw + z sin yaw, z1 = z cos yaw - x sin yaw,
//   y2 = y cos pitch - z1 sin pitch,
//   drawn at (cx - scale x1, cy - scale y2);
// yaw 0, pitch 0 looks at both from the front (their right on the left).
//
// The values in the table are the frame's words as --csv gives them (after
// the [SERVO] fit).
(function () {
"use strict";
var JOINTS = ["HipCenter", "Spine", "ShoulderCenter", "Head", "ShoulderLeft", "ElbowLeft", "WristLeft", "HandLeft",
  "ShoulderRight", "ElbowRight", "WristRight", "HandRight", "HipLeft", "KneeLeft", "AnkleLeft", "FootLeft",
  "HipRight", "KneeRight", "AnkleRight", "FootRight"];
var BONES = [[3, 2], [2, 4], [2, 8], [2, 1], [1, 0], [0, 12], [0, 16], [4, 5], [5, 6], [6, 7], [8, 9], [9, 10],
  [10, 11], [12, 13], [13, 14], [14, 15], [16, 17], [17, 18], [18, 19]];
var NS = "http://www.w3.org/2000/svg";
// A tracked body's record: head word, 3 words of joint states, then bytes
// two to a word (the first in the low byte): 3 a joint of grid points (the
// column in the low 12 signed bits, the row in the high 12), 3 a joint of
// 3-D joints (JOINTS order, a signed byte of centimetres per coordinate
// from HipCenter), 3 for the sensor (units of 4 cm), and one of padding.
var BODY_WORDS = 66, GRID_BYTES = 0, JOINT_BYTES = 60, SENSOR_BYTES = 120;
// The view's brushes.
var TRACKED_JOINT = "rgb(69,191,69)", INFERRED_JOINT = "rgb(255,255,0)";
var TRACKED_BONE = "rgb(0,128,0)", INFERRED_BONE = "rgb(128,128,128)", OPERATOR = "rgb(0,153,255)";
var ROBOT = "#1f5fbf", ROBOT_LEFT = "#7a3db8", GATED = "#a8a8a8";

function $(id) { return document.getElementById(id); }
function make(name, attrs, parent) {
  var node = document.createElementNS(NS, name);
  for (var key in attrs) node.setAttribute(key, attrs[key]);
  if (parent) parent.appendChild(node);
  return node;
}
function words16(id) {
  var bin = atob($(id).textContent.trim());
  var out = new Int16Array(bin.length >> 1);
  for (var i = 0; i < out.length; ++i) out[i] = ((bin.charCodeAt(2 * i) | (bin.charCodeAt(2 * i + 1) << 8)) << 16) >> 16;
  return out;
}
function bytes(id) {
  var bin = atob($(id).textContent.trim());
  var out = new Uint8Array(bin.length);
  for (var i = 0; i < out.length; ++i) out[i] = bin.charCodeAt(i);
  return out;
}
function tenths(value) {
  var magnitude = Math.abs(value);
  return (value < 0 ? "-" : "") + Math.floor(magnitude / 10) + "." + (magnitude % 10);
}
function round(value) { return String(Math.round(value * 1000) / 1000); }
// A time as people write it: seconds below a minute ("7.367 s"), m:ss.s
// past it ("15:49.9"), h:mm:ss.s past an hour. Cut, not rounded, so that a
// time shown never lies after the frame's own: given to --from, a time in
// milliseconds starts at the frame that shows it.
function clock(micros) {
  var tenthsOf = Math.floor(micros / 1e5);
  if (tenthsOf < 600) return (Math.floor(micros / 1000) / 1000).toFixed(3) + " s";
  var seconds = Math.floor(tenthsOf / 10), tenth = tenthsOf % 10;
  var h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, ss = seconds % 60;
  var tail = (ss < 10 ? "0" : "") + ss + "." + tenth;
  return h > 0 ? h + ":" + (m < 10 ? "0" : "") + m + ":" + tail : m + ":" + tail;
}
// A time as --from takes it: seconds ("90", "90.5", ".5"), m:ss or
// h:mm:ss, the fields after the first of two digits below 60, a fraction on
// the seconds. Seconds as a number, or null.
function parseClock(text) {
  var match = /^(\d+|(?=\.\d))((?::\d\d){0,2})(\.\d*)?$/.exec(text);
  if (!match) return null;
  var seconds = match[1] === "" ? 0 : parseInt(match[1], 10), fields = match[2] ? match[2].slice(1).split(":") : [];
  for (var k = 0; k < fields.length; ++k) {
    var field = parseInt(fields[k], 10);
    if (field >= 60) return null;
    seconds = seconds * 60 + field;
  }
  if (seconds > 1e9) return null;
  return seconds + (match[3] && match[3].length > 1 ? parseFloat("0" + match[3]) : 0);
}
// Microseconds by --from's rule: a fraction finer than a microsecond rounds up.
function clockUs(text) {
  if (parseClock(text) === null) return null;
  var dot = text.indexOf("."), fraction = dot < 0 ? "" : text.slice(dot + 1);
  var whole = dot < 0 ? parseClock(text) : dot === 0 ? 0 : parseClock(text.slice(0, dot));
  var us = fraction ? parseInt((fraction + "000000").slice(0, 6), 10) : 0;
  var finer = /[1-9]/.test(fraction.slice(6));
  return whole * 1e6 + us + (finer ? 1 : 0);
}
// Microseconds as --from and --to take them back: seconds below a minute,
// m:ss.ssssss past it, the fraction without its trailing zeros.
function argClock(us) {
  var seconds = Math.floor(us / 1e6), rest = us % 1e6;
  var fraction = rest ? "." + String(1e6 + rest).slice(1).replace(/0+$/, "") : "";
  if (seconds < 60) return seconds + fraction;
  var h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, ss = seconds % 60;
  var tail = (ss < 10 ? "0" : "") + ss + fraction;
  return h > 0 ? h + ":" + (m < 10 ? "0" : "") + m + ":" + tail : m + ":" + tail;
}

var meta = JSON.parse($("page-meta").textContent);
// A page of a span counts its frames' times from its first frame; what it
// shows and reads (the frame's time, the readout, #t=, #from=, the zoom's
// arguments) are the recording's times, which begin baseMicros earlier.
var baseMicros = meta.firstMicros || 0;
var steps = JSON.parse($("page-steps").textContent);
var counts = bytes("page-counts");
var bodyWords = words16("page-bodies");
var servoWords = words16("page-servos");
var n = meta.frames;
var micros = new Array(n), bodyAt = new Array(n), servoAt = new Array(n);
var sets = 1 + (meta.unfitted ? 1 : 0) + (meta.unstaged ? 1 : 0);
var servoLength = 1 + 20 * sets + (meta.speedLimited ? 2 : 0);
(function index() {
  var t = 0, b = 0, s = 0;
  for (var i = 0; i < n; ++i) {
    t += steps[i];
    micros[i] = t;
    bodyAt[i] = b;
    servoAt[i] = s;
    for (var k = 0; k < (counts[i] & 15); ++k) b += (bodyWords[b] & 8) ? 3 : BODY_WORDS;
    s += (counts[i] >> 4) * servoLength;
  }
})();

function bodiesOf(i) {
  var list = [], at = bodyAt[i];
  for (var k = 0; k < (counts[i] & 15); ++k) {
    var head = bodyWords[at];
    var body = { slot: head & 7, positionOnly: (head & 8) !== 0, operator: (head & 16) !== 0, at: at };
    list.push(body);
    at += body.positionOnly ? 3 : BODY_WORDS;
  }
  return list;
}
function servosOf(i) {
  var list = [];
  for (var k = 0; k < (counts[i] >> 4); ++k) {
    var at = servoAt[i] + k * servoLength, head = servoWords[at];
    var servo = { slot: head & 7, seated: (head & 8) !== 0, rightOpen: (head & 16) !== 0, leftOpen: (head & 32) !== 0,
      words: [], unfitted: [], unstaged: null, speedHeld: 0 };
    for (var w = 1; w <= 20; ++w) servo.words[w] = servoWords[at + w];
    var next = at + 21;
    if (meta.unfitted) {
      for (w = 1; w <= 20; ++w) servo.unfitted[w] = servoWords[next + w - 1];
      next += 20;
    } else {
      servo.unfitted = servo.words;
    }
    if (meta.unstaged) {
      servo.unstaged = [];
      for (w = 1; w <= 20; ++w) servo.unstaged[w] = servoWords[next + w - 1];
      next += 20;
    }
    if (meta.speedLimited) servo.speedHeld = (servoWords[next] & 0xFFFF) | ((servoWords[next + 1] & 0xFFFF) << 16);
    // The figures: what the robot gets, read back through the fit.
    servo.figure = readBack(servo.words);
    list.push(servo);
  }
  return list;
}
// The last frame whose time is at most seconds; the first when none is.
function frameAtTime(seconds) {
  var target = Math.round(seconds * 1e6), low = 0, high = n - 1;
  if (n === 0 || target <= micros[0]) return 0;
  while (low < high) {
    var middle = (low + high + 1) >> 1;
    if (micros[middle] <= target) low = middle; else high = middle - 1;
  }
  return low;
}

// -- the person, as the program's view draws them --------------------------------
var person = $("person"), W = meta.viewWidth, H = meta.viewHeight;
make("rect", { x: 0, y: 0, width: W, height: H, fill: "black" }, person);
// The slot of a rest frame ([MOTION] REST_AFTER), which no body gives.
var REST_SLOT = 6;
var slots = [];
for (var slot = 0; slot < 6; ++slot) {
  var group = make("g", { id: "person-" + slot, "class": "body", display: "none" }, person);
  var shape = { group: group, bones: [], joints: [] };
  shape.ring = make("circle", { id: "person-" + slot + "-operator", r: 14, fill: "none", stroke: OPERATOR,
    "stroke-width": 2, display: "none" }, group);
  for (var b = 0; b < BONES.length; ++b) shape.bones.push(make("line", { "stroke-linecap": "butt" }, group));
  for (var j = 0; j < 20; ++j) {
    shape.joints.push(make("circle", { id: "person-" + slot + "-" + JOINTS[j], r: 3, fill: "none",
      "stroke-width": 1, "class": "joint" }, group));
  }
  shape.labels = [make("text", { "class": "side-label", fill: "white", "font-size": 14 }, group),
    make("text", { "class": "side-label", fill: "white", "font-size": 14 }, group)];
  shape.labels[0].textContent = "R";
  shape.labels[1].textContent = "L";
  shape.marker = make("circle", { id: "person-" + slot + "-position", r: 3, fill: "none", stroke: TRACKED_JOINT,
    "stroke-width": 1, display: "none" }, group);
  slots.push(shape);
}
function screen(column, row) {
  return [Math.fround(column * W / 320), Math.fround(row * H / 240)];
}
// Byte k of a tracked body's bytes (after its head and states words), unsigned.
function bodyByte(body, k) { return (bodyWords[body.at + 4 + (k >> 1)] >> (8 * (k & 1))) & 0xFF; }
function signedByte(body, k) { return (bodyByte(body, k) << 24) >> 24; }
// Joint j's grid point, on the view's screen.
function gridPoint(body, j) {
  var k = GRID_BYTES + 3 * j;
  var packed = bodyByte(body, k) | (bodyByte(body, k + 1) << 8) | (bodyByte(body, k + 2) << 16);
  return screen(((packed & 0xFFF) << 20) >> 20, (((packed >> 12) & 0xFFF) << 20) >> 20);
}
function drawPerson(list) {
  for (var s = 0; s < 6; ++s) slots[s].group.setAttribute("display", "none");
  list.forEach(function (body) {
    var shape = slots[body.slot], at = body.at;
    shape.group.setAttribute("display", "inline");
    var drawn = body.positionOnly ? "none" : "inline";
    shape.bones.forEach(function (line) { line.setAttribute("display", drawn); });
    shape.joints.forEach(function (circle) { circle.setAttribute("display", drawn); });
    shape.ring.setAttribute("display", "none");
    shape.marker.setAttribute("display", body.positionOnly ? "inline" : "none");
    shape.labels.forEach(function (label) { label.setAttribute("display", drawn); });
    if (body.positionOnly) {
      var p = screen(bodyWords[at + 1], bodyWords[at + 2]);
      shape.marker.setAttribute("cx", p[0]);
      shape.marker.setAttribute("cy", p[1]);
      return;
    }
    var states = [], points = [];
    for (var j = 0; j < 20; ++j) {
      states.push((bodyWords[at + 1 + (j >> 3)] >> (2 * (j & 7))) & 3);
      points.push(gridPoint(body, j));
    }
    // R and L beside the person's hands: the view shows the person as a
    // mirror does, their right hand on the right; kept inside the view.
    [10, 6].forEach(function (wrist, k) {
      var away = points[wrist][0] >= points[2][0] ? 8 : -18;
      shape.labels[k].setAttribute("x", round(Math.max(2, Math.min(W - 12, points[wrist][0] + away))));
      shape.labels[k].setAttribute("y", round(Math.max(14, Math.min(H - 3, points[wrist][1] + 5))));
    });
    if (body.operator) {
      shape.ring.setAttribute("display", "inline");
      shape.ring.setAttribute("cx", points[3][0]);
      shape.ring.setAttribute("cy", points[3][1]);
    }
    BONES.forEach(function (bone, k) {
      var line = shape.bones[k], s1 = states[bone[0]], s2 = states[bone[1]], colour = null, width = 1;
      if (s1 === 0 || s2 === 0) colour = null;
      else if (s1 === 1) colour = s2 === 1 ? null : INFERRED_BONE;
      else if (s1 === 2 && s2 === 2) { colour = TRACKED_BONE; width = 6; }
      else colour = INFERRED_BONE;
      if (!colour) { line.setAttribute("display", "none"); return; }
      line.setAttribute("x1", points[bone[0]][0]);
      line.setAttribute("y1", points[bone[0]][1]);
      line.setAttribute("x2", points[bone[1]][0]);
      line.setAttribute("y2", points[bone[1]][1]);
      line.setAttribute("stroke", colour);
      line.setAttribute("stroke-width", width);
    });
    shape.joints.forEach(function (circle, j) {
      circle.setAttribute("cx", points[j][0]);
      circle.setAttribute("cy", points[j][1]);
      var state = states[j];
      if (state !== 1 && state !== 2) { circle.setAttribute("display", "none"); return; }
      circle.setAttribute("stroke", state === 2 ? TRACKED_JOINT : INFERRED_JOINT);
      circle.setAttribute("data-state", state === 2 ? "tracked" : "inferred");
    });
  });
}

// -- the robot, facing the viewer --------------------------------------------------
var RAD = Math.PI / 180;
// The fit read back: the words the robot gets, through the [SERVO] fit's
// inversion and trim undone, are what its servos turn to in the mapping's
// sense (a MIN or MAX that holds a word stays in it).
var fitBack = [], fitted = false;
(function () {
  var rows = $("channels").tBodies[0].rows;
  for (var c = 1; c <= 20; ++c) {
    var row = rows[c - 1];
    fitBack[c] = { invert: row.getAttribute("data-fit-invert") === "1",
      trim: parseInt(row.getAttribute("data-fit-trim") || "0", 10) };
    fitted = fitted || /data-fit-/.test(Array.prototype.map.call(row.attributes, function (a) { return a.name; }).join(" "));
  }
})();
function readBack(words) {
  var out = [];
  for (var c = 1; c <= 20; ++c) out[c] = (words[c] - fitBack[c].trim) * (fitBack[c].invert ? -1 : 1);
  return out;
}
function figure(svg, prefix, names, bones) {
  var parts = { bones: {}, joints: {} };
  bones.forEach(function (bone) {
    parts.bones[bone.join("-")] = make("line", { "stroke-width": 7, "stroke-linecap": "round", "class": "bone" }, svg);
  });
  names.forEach(function (name) {
    parts.joints[name] = make("circle", { id: prefix + name, r: 5, fill: "white", "stroke-width": 2 }, svg);
  });
  return parts;
}
// The robot model: where an arm's upper arm and forearm point, as unit
// vectors in the arms' body frame, from the words w; side +1 right, -1 left.
function armModel(w, side) {
  var p = side > 0 ? w[15] / 10 : -w[18] / 10;
  var b = side > 0 ? 90 - w[16] / 10 : 90 + w[19] / 10;
  var f = side > 0 ? w[17] / 10 : -w[20] / 10;
  var along = function (abduction) {
    var a = abduction * RAD, q = p * RAD;
    // cos a (cos p down + sin p forward) + sin a outward
    return [side * Math.sin(a), -Math.cos(a) * Math.cos(q), -Math.cos(a) * Math.sin(q)];
  };
  return { upper: along(b), fore: along(b + f) };
}
// The tests hold this one model against the cases of tests/e2e/arm_model.py.
window.robotArmModel = armModel;
function plus(a, b, scale) { return [a[0] + scale * b[0], a[1] + scale * b[1], a[2] + scale * b[2]]; }
// The robot's joints from the words by the robot model, in metres from
// its HipCenter in the arms' body frame; the hips turn by -w11 against the
// shoulders, the head leans by w12, the thighs swing sideways by w1 and w6
// (forward in seated mode), the shins hang. Every figure of the robot is
// drawn from these.
function robotJoints(servo) {
  if (!servo) return null;
  var w = servo.figure, j = { HipCenter: [0, 0, 0] };
  var turn = (servo.seated ? 0 : w[11] / 10) * RAD, lean = w[12] / 10 * RAD;
  j.ShoulderCenter = [0, 0.5, 0];
  j.Head = plus(j.ShoulderCenter, [-Math.sin(lean), Math.cos(lean), 0], 0.22);
  j.ShoulderRight = [0.18, 0.47, 0];
  j.ShoulderLeft = [-0.18, 0.47, 0];
  [["Right", 1], ["Left", -1]].forEach(function (arm) {
    var m = armModel(w, arm[1]);
    j["Elbow" + arm[0]] = plus(j["Shoulder" + arm[0]], m.upper, 0.28);
    j["Wrist" + arm[0]] = plus(j["Elbow" + arm[0]], m.fore, 0.26);
  });
  var across = [Math.cos(turn), 0, -Math.sin(turn)];
  [["Right", 1, 1], ["Left", -1, 6]].forEach(function (leg) {
    var hip = plus([0, 0, 0], across, 0.1 * leg[1]), swing = w[leg[2]] / 10 * RAD;
    j["Hip" + leg[0]] = hip;
    j["Knee" + leg[0]] = servo.seated ? plus(hip, [0, 0, -1], 0.42)
      : plus(hip, [Math.sin(swing) * across[0], -Math.cos(swing), Math.sin(swing) * across[2]], 0.42);
    j["Ankle" + leg[0]] = plus(j["Knee" + leg[0]], [0, -1, 0], 0.38);
  });
  return j;
}
// The 2-D figures are the model's front and side views at one scale: the
// front seen from before the robot (its right on the picture's left), the
// side from its right (its front to the right). ROBOT_SCALE pixels a metre
// keep every pose of the reach inside both panels: the joints span 1.01 m
// above the hips to 0.8 m below and 0.72 m to either side.
var ROBOT_SCALE = 168, FRONT_CX = 150, SIDE_CX = 110, ROBOT_HIPS_Y = 200;
function frontView(xyz) { return [FRONT_CX - ROBOT_SCALE * xyz[0], ROBOT_HIPS_Y - ROBOT_SCALE * xyz[1]]; }
// The side view draws the two shoulders apart, so that neither arm hides the other.
function sideView(xyz, shift) { return [SIDE_CX + shift - ROBOT_SCALE * xyz[2], ROBOT_HIPS_Y - ROBOT_SCALE * xyz[1]]; }
// A label's baseline kept inside a panel of width by height (text about
// 12 wide and 12 high).
function keepLabel(label, x, y, width, height) {
  label.setAttribute("x", round(Math.max(2, Math.min(width - 12, x))));
  label.setAttribute("y", round(Math.max(14, Math.min(height - 3, y))));
}
var front = $("robot-front"), side = $("robot-side");
var FRONT_W = 300, SIDE_W = 220, PANEL_H = 360;
make("text", { x: 8, y: 18, "font-size": 13, fill: "#444" }, front).textContent = "front, facing you";
make("text", { x: 8, y: 18, "font-size": 13, fill: "#444" }, side).textContent = "right side, front \u2192";
// The mapping's arm gates close at a pitch of 45 degrees; solved arms have none.
var gateLine = null, gateText = null;
if (!meta.armsByModel) {
  gateLine = make("line", { stroke: "#c0392b", "stroke-dasharray": "3 3", "stroke-width": 1, "class": "gate" }, side);
  gateText = make("text", { "font-size": 10, fill: "#c0392b", "class": "gate" }, side);
  gateText.textContent = "gate 45\u00b0";
}
var FRONT_BONES = [["Head", "ShoulderCenter"], ["ShoulderCenter", "ShoulderLeft"], ["ShoulderCenter", "ShoulderRight"],
  ["ShoulderCenter", "HipCenter"], ["HipCenter", "HipLeft"], ["HipCenter", "HipRight"], ["ShoulderLeft", "ElbowLeft"],
  ["ElbowLeft", "WristLeft"], ["ShoulderRight", "ElbowRight"], ["ElbowRight", "WristRight"], ["HipLeft", "KneeLeft"],
  ["KneeLeft", "AnkleLeft"], ["HipRight", "KneeRight"], ["KneeRight", "AnkleRight"]];
var FRONT_JOINTS = ["Head", "ShoulderCenter", "HipCenter", "ShoulderLeft", "ShoulderRight", "ElbowLeft", "ElbowRight",
  "WristLeft", "WristRight", "HipLeft", "HipRight", "KneeLeft", "KneeRight", "AnkleLeft", "AnkleRight"];
var SIDE_BONES = [["Head", "ShoulderCenter"], ["ShoulderCenter", "HipCenter"], ["HipCenter", "Knee"], ["Knee", "Ankle"],
  ["ShoulderLeft", "ElbowLeft"], ["ElbowLeft", "WristLeft"], ["ShoulderRight", "ElbowRight"],
  ["ElbowRight", "WristRight"]];
var SIDE_JOINTS = ["Head", "ShoulderCenter", "HipCenter", "Knee", "Ankle", "ShoulderLeft", "ShoulderRight", "ElbowLeft",
  "ElbowRight", "WristLeft", "WristRight"];
var frontParts = figure(front, "robot-", FRONT_JOINTS, FRONT_BONES);
var sideParts = figure(side, "robot-side-", SIDE_JOINTS, SIDE_BONES);
var frontLabels = [make("text", { id: "robot-label-R", "font-size": 14, "font-weight": "bold", fill: ROBOT }, front),
  make("text", { id: "robot-label-L", "font-size": 14, "font-weight": "bold", fill: ROBOT_LEFT }, front)];
frontLabels[0].textContent = "R";
frontLabels[1].textContent = "L";
var sideLabels = [make("text", { "font-size": 11, fill: ROBOT }, side), make("text", { "font-size": 11, fill: ROBOT_LEFT }, side)];
sideLabels[0].textContent = "R";
sideLabels[1].textContent = "L";
var turnGroup = make("g", {}, front);
make("text", { x: 218, y: 300, "font-size": 10, fill: "#444" }, turnGroup).textContent = "from above";
make("circle", { cx: 250, cy: 330, r: 22, fill: "none", stroke: "#ddd" }, turnGroup);
var turnLine = make("line", { id: "robot-turn", stroke: ROBOT, "stroke-width": 3 }, turnGroup);
make("text", { x: 238, y: 358, "font-size": 9, fill: "#888" }, turnGroup).textContent = "you";

function place(parts, points, style) {
  for (var name in parts.joints) {
    var circle = parts.joints[name], p = points[name];
    circle.setAttribute("cx", round(p[0]));
    circle.setAttribute("cy", round(p[1]));
    var look = style(name);
    circle.setAttribute("stroke", look.colour);
    circle.setAttribute("class", look.cls);
  }
  for (var key in parts.bones) {
    var ends = key.split("-"), line = parts.bones[key], a = points[ends[0]], b = points[ends[1]];
    line.setAttribute("x1", round(a[0]));
    line.setAttribute("y1", round(a[1]));
    line.setAttribute("x2", round(b[0]));
    line.setAttribute("y2", round(b[1]));
    var end = ends[1] === "ShoulderCenter" || ends[1] === "HipCenter" ? ends[0] : ends[1];
    line.setAttribute("stroke", style(end).colour);
  }
}
function armLook(servo, rightGated, leftGated, seated) {
  return function (name) {
    var gated = (rightGated && /(Shoulder|Elbow|Wrist)Right/.test(name)) ||
      (leftGated && /(Shoulder|Elbow|Wrist)Left/.test(name));
    if (!servo) return { colour: GATED, cls: "none" };
    if (gated) return { colour: GATED, cls: "gated" };
    if (seated && /Knee|Ankle|Hip(Left|Right)/.test(name)) return { colour: GATED, cls: "seated" };
    return { colour: /Left/.test(name) ? ROBOT_LEFT : ROBOT, cls: "" };
  };
}
// Nobody yet: the robot at the standing template's rest, in grey.
var REST = { seated: false, figure: [0].concat(meta.rest || []) };
function drawRobot(servo) {
  var seated = servo ? servo.seated : false;
  var rightGated = servo ? !servo.rightOpen : false, leftGated = servo ? !servo.leftOpen : false;
  var joints = robotJoints(servo || REST), turn = servo && !seated ? servo.figure[11] / 10 : 0;
  var p = {}, q = {};
  for (var name in joints) p[name] = frontView(joints[name]);
  var look = armLook(servo, rightGated, leftGated, seated);
  place(frontParts, p, look);
  [["Right", 0], ["Left", 1]].forEach(function (arm) {
    var at = p["Wrist" + arm[0]], away = at[0] < FRONT_CX ? -16 : 8;
    keepLabel(frontLabels[arm[1]], at[0] + away, at[1] + 5, FRONT_W, PANEL_H);
  });
  var toSensor = -Math.sin(turn * RAD) * 20;
  turnLine.setAttribute("x1", round(250 + 20 * Math.cos(turn * RAD)));
  turnLine.setAttribute("y1", round(330 - toSensor));
  turnLine.setAttribute("x2", round(250 - 20 * Math.cos(turn * RAD)));
  turnLine.setAttribute("y2", round(330 + toSensor));
  turnGroup.setAttribute("display", seated ? "none" : "inline");
  // Side view: the body's middle line, the right arm drawn 9 px nearer the
  // viewer's right than the left one.
  ["Head", "ShoulderCenter", "HipCenter"].forEach(function (name) { q[name] = sideView(joints[name], 0); });
  q.Knee = sideView(joints.KneeRight, 0);
  q.Ankle = sideView(joints.AnkleRight, 0);
  [["Right", 9], ["Left", -9]].forEach(function (arm) {
    ["Shoulder", "Elbow", "Wrist"].forEach(function (joint) {
      q[joint + arm[0]] = sideView(joints[joint + arm[0]], arm[1]);
    });
  });
  keepLabel(sideLabels[0], q.WristRight[0] + 6, q.WristRight[1] + 12, SIDE_W, PANEL_H);
  keepLabel(sideLabels[1], q.WristLeft[0] - 14, q.WristLeft[1] + 12, SIDE_W, PANEL_H);
  if (gateLine) {
    // The upper arm at a pitch of 45 degrees, hanging otherwise.
    var gate = sideView(plus(joints.ShoulderRight, [0, -Math.SQRT1_2, -Math.SQRT1_2], 0.46), 0);
    gateLine.setAttribute("x1", round(q.ShoulderCenter[0]));
    gateLine.setAttribute("y1", round(q.ShoulderCenter[1]));
    gateLine.setAttribute("x2", round(gate[0]));
    gateLine.setAttribute("y2", round(gate[1]));
    gateText.setAttribute("x", round(Math.min(SIDE_W - 44, gate[0] + 2)));
    gateText.setAttribute("y", round(gate[1] + 10));
  }
  place(sideParts, q, function (name) {
    if (!servo) return { colour: GATED, cls: "none" };
    if ((rightGated && /(Elbow|Wrist)Right/.test(name)) || (leftGated && /(Elbow|Wrist)Left/.test(name)))
      return { colour: GATED, cls: "gated" };
    if (seated && /Knee|Ankle/.test(name)) return { colour: GATED, cls: "seated" };
    return { colour: /Left/.test(name) ? ROBOT_LEFT : ROBOT, cls: "" };
  });
  var notes = [];
  if (!servo) notes.push("Nobody is tracked in this frame: the robot keeps the last frame it got.");
  if (rightGated) notes.push("Right arm gated: its pitch word 15 is at 45\u00b0 or more (" + tenths(servo.unfitted[15]) +
    "), so the mapping keeps the arm in its rest posture: channels 16 and 17 hold the template's values, in grey.");
  if (leftGated) notes.push("Left arm gated: its pitch word 18 is at -45\u00b0 or less (" + tenths(servo.unfitted[18]) +
    "), so the mapping keeps the arm in its rest posture: channels 19 and 20 hold the template's values, in grey.");
  if (seated) notes.push("Seated mode: channels 1 to 11 (legs, shoulders' turn) are the seated template's.");
  if (servo && fitted) notes.push("The figures show what the robot gets, read back through the [SERVO] fit's " +
    "inversions and trims, its limits acting.");
  $("robot-note").textContent = notes.join(" ");
}
$("robot-faces").textContent = "The robot faces you, as it faces its operator: its right arm (R) is on the left. " +
  (meta.mirror
    ? "MIRROR is on: the robot copies the person's mirror image (its left arm follows their right), so its copying " +
      "arm is on the same side of the picture as the person's."
    : "MIRROR is off: its right arm follows the person's right, on the other side of the picture; [POSE] MIRROR=1 " +
      "makes it copy the mirror image.") +
  " Every figure of the robot reads the arm words by the robot model (pitch, abduction, elbow).";

// -- the 3-D view -------------------------------------------------------------
var view3d = $("view3d"), turn3d = { yaw: 0, pitch: 0 };
var ROBOT_BONES3D = [["Head", "ShoulderCenter"], ["ShoulderCenter", "ShoulderRight"], ["ShoulderCenter", "ShoulderLeft"],
  ["ShoulderRight", "ElbowRight"], ["ElbowRight", "WristRight"], ["ShoulderLeft", "ElbowLeft"], ["ElbowLeft", "WristLeft"],
  ["ShoulderCenter", "HipCenter"], ["HipCenter", "HipRight"], ["HipCenter", "HipLeft"], ["HipRight", "KneeRight"],
  ["HipLeft", "KneeLeft"], ["KneeRight", "AnkleRight"], ["KneeLeft", "AnkleLeft"]];
var ROBOT_NAMES3D = ["HipCenter", "ShoulderCenter", "Head", "ShoulderRight", "ElbowRight", "WristRight", "ShoulderLeft",
  "ElbowLeft", "WristLeft", "HipRight", "KneeRight", "AnkleRight", "HipLeft", "KneeLeft", "AnkleLeft"];
var PERSON_BONES3D = BONES.map(function (bone) { return [JOINTS[bone[0]], JOINTS[bone[1]]]; });
// 110 pixels a metre: a joint within 1.27 m of HipCenter (all the page
// holds) stays inside the view's 300 pixels of height.
var SCALE3D = 110, CY3D = 150, HALF3D = 120;
function body3d(prefix, cx, title, names, bones) {
  var group = make("g", { id: prefix + "figure", "data-cx": cx, "data-cy": CY3D, "data-scale": SCALE3D }, view3d);
  make("text", { x: cx, y: 16, "text-anchor": "middle", "font-size": 12, fill: "#444" }, group).textContent = title;
  var shape = { group: group, cx: cx, bones: [], joints: {}, labels: {}, names: names, boneNames: bones };
  if (prefix === "p3d-") {
    shape.floor = make("path", { id: "floor3d", fill: "none", stroke: "#c8c8c8", "stroke-width": 1 }, group);
    shape.sensor = make("g", { id: "sensor3d" }, group);
    make("rect", { x: -9, y: -4, width: 18, height: 8, rx: 2, fill: "#333" }, shape.sensor);
    shape.sensorText = make("text", { x: 0, y: 16, "text-anchor": "middle", "font-size": 10, fill: "#333" },
      shape.sensor);
  }
  bones.forEach(function () {
    shape.bones.push(make("line", { "stroke-width": prefix === "r3d-" ? 6 : 3, "stroke-linecap": "round" }, group));
  });
  names.forEach(function (name) {
    shape.joints[name] = make("circle", { id: prefix + name, r: prefix === "r3d-" ? 4 : 3, fill: "white",
      "stroke-width": 2 }, group);
  });
  ["R", "L"].forEach(function (letter) {
    shape.labels[letter] = make("text", { "font-size": 12, "font-weight": "bold",
      fill: letter === "R" ? ROBOT : ROBOT_LEFT }, group);
    shape.labels[letter].textContent = letter;
  });
  return shape;
}
var person3d = body3d("p3d-", 120, "the person", JOINTS, PERSON_BONES3D);
var robot3d = body3d("r3d-", 360, "the robot", ROBOT_NAMES3D, ROBOT_BONES3D);
var axes3d = make("text", { x: 8, y: 292, "font-size": 10, fill: "#888", id: "view3d-axes" }, view3d);
function project(shape, xyz) {
  var yaw = turn3d.yaw * RAD, pitch = turn3d.pitch * RAD;
  var x1 = xyz[0] * Math.cos(yaw) + xyz[2] * Math.sin(yaw), z1 = xyz[2] * Math.cos(yaw) - xyz[0] * Math.sin(yaw);
  var y2 = xyz[1] * Math.cos(pitch) - z1 * Math.sin(pitch);
  return [shape.cx - SCALE3D * x1, CY3D - SCALE3D * y2];
}
function xyzText(xyz) { return xyz.map(function (v) { return String(Math.round(v * 10000) / 10000); }).join(" "); }
// The floor under the person: a grid of 20 cm squares, 1.2 m a side, at
// the height of their lowest foot or ankle.
function drawFloor(shape, joints) {
  var floor = Math.min(joints.FootLeft[1], joints.FootRight[1], joints.AnkleLeft[1], joints.AnkleRight[1]), d = "";
  for (var k = -3; k <= 3; ++k) {
    [[[0.2 * k, -0.6], [0.2 * k, 0.6]], [[-0.6, 0.2 * k], [0.6, 0.2 * k]]].forEach(function (ends) {
      var a = project(shape, [ends[0][0], floor, ends[0][1]]), b = project(shape, [ends[1][0], floor, ends[1][1]]);
      d += "M" + round(a[0]) + "," + round(a[1]) + "L" + round(b[0]) + "," + round(b[1]);
    });
  }
  shape.floor.setAttribute("d", d);
  shape.floor.setAttribute("data-y", round(floor));
}
// The sensor where it stands; when that lies beyond the person's half of
// the view, at its edge in the sensor's direction, its distance said.
function drawSensor(shape, sensor) {
  var at = project(shape, sensor), dx = at[0] - shape.cx, dy = at[1] - CY3D;
  var reach = Math.max(Math.abs(dx) / (HALF3D - 12), Math.abs(dy) / (CY3D - 24), 1);
  var x = shape.cx + dx / reach, y = CY3D + dy / reach;
  shape.sensor.setAttribute("transform", "translate(" + round(x) + "," + round(y) + ")");
  // The label reads towards the middle of the person's half.
  shape.sensorText.setAttribute("x", x < shape.cx ? -9 : 9);
  shape.sensorText.setAttribute("text-anchor", x < shape.cx ? "start" : "end");
  shape.sensor.setAttribute("data-xyz", xyzText(sensor));
  shape.sensor.setAttribute("data-beyond", reach > 1 ? "1" : "0");
  var metres = Math.sqrt(sensor[0] * sensor[0] + sensor[1] * sensor[1] + sensor[2] * sensor[2]);
  shape.sensorText.textContent = "sensor" + (reach > 1 ? ", " + metres.toFixed(1) + " m" : "");
  shape.sensorText.setAttribute("y", y > CY3D ? -8 : 16);
}
function draw3d(shape, joints, look) {
  shape.group.setAttribute("display", joints ? "inline" : "none");
  if (!joints) return;
  if (shape.floor) {
    drawFloor(shape, joints);
    drawSensor(shape, joints.sensor);
  }
  var drawn = {};
  shape.names.forEach(function (name) {
    var circle = shape.joints[name], at = project(shape, joints[name]);
    drawn[name] = at;
    circle.setAttribute("cx", round(at[0]));
    circle.setAttribute("cy", round(at[1]));
    circle.setAttribute("data-x", round(at[0]));
    circle.setAttribute("data-y", round(at[1]));
    circle.setAttribute("data-xyz", xyzText(joints[name]));
    var style = look(name);
    circle.setAttribute("stroke", style.colour);
    circle.setAttribute("class", style.cls);
  });
  shape.boneNames.forEach(function (bone, k) {
    var line = shape.bones[k], a = drawn[bone[0]], b = drawn[bone[1]];
    line.setAttribute("x1", round(a[0]));
    line.setAttribute("y1", round(a[1]));
    line.setAttribute("x2", round(b[0]));
    line.setAttribute("y2", round(b[1]));
    line.setAttribute("stroke", look(bone[1] === "ShoulderCenter" || bone[1] === "HipCenter" ? bone[0] : bone[1]).colour);
  });
  ["R", "L"].forEach(function (letter) {
    var at = drawn[letter === "R" ? "WristRight" : "WristLeft"], left = shape.cx - HALF3D;
    shape.labels[letter].setAttribute("x", round(Math.max(left + 2, Math.min(left + 2 * HALF3D - 12, at[0] + 6))));
    shape.labels[letter].setAttribute("y", round(Math.max(14, Math.min(2 * CY3D - 3, at[1] + 4))));
  });
}
// The person's joints from their record, in metres from HipCenter, and
// where the sensor stands.
function personJoints(body) {
  if (!body || body.positionOnly) return null;
  var joints = {};
  JOINTS.forEach(function (name, j) {
    var k = JOINT_BYTES + 3 * j;
    joints[name] = [signedByte(body, k) / 100, signedByte(body, k + 1) / 100, signedByte(body, k + 2) / 100];
  });
  joints.sensor = [signedByte(body, SENSOR_BYTES) / 25, signedByte(body, SENSOR_BYTES + 1) / 25,
    signedByte(body, SENSOR_BYTES + 2) / 25];
  return joints;
}
var shown3d = { person: null, robot: null, servo: null };
function redraw3d() {
  var servo = shown3d.servo;
  view3d.setAttribute("data-yaw", round(turn3d.yaw));
  view3d.setAttribute("data-pitch", round(turn3d.pitch));
  draw3d(person3d, shown3d.person, function (name) {
    return { colour: /Left/.test(name) ? "#2f9e8f" : TRACKED_BONE, cls: "" };
  });
  draw3d(robot3d, shown3d.robot, armLook(servo, servo && !servo.rightOpen, servo && !servo.leftOpen,
    servo && servo.seated));
  axes3d.textContent = (meta.bodyFrame ? "in the body frame" : "as the sensor gives them") + "; yaw " +
    Math.round(turn3d.yaw) + "\u00b0, pitch " + Math.round(turn3d.pitch) + "\u00b0";
}
function draw3dFrame(servo, bodies) {
  var body = null;
  bodies.forEach(function (one) {
    if (!one.positionOnly && (!body || (servo && one.slot === servo.slot))) body = one;
  });
  shown3d = { person: personJoints(body), robot: robotJoints(servo), servo: servo };
  redraw3d();
}
function setView(yaw, pitch) {
  turn3d.yaw = ((yaw + 540) % 360) - 180;
  turn3d.pitch = Math.max(-90, Math.min(90, pitch));
  redraw3d();
}
[["view-front", 0, 0], ["view-side", 90, 0], ["view-top", 0, -90]].forEach(function (button) {
  $(button[0]).addEventListener("click", function () { setView(button[1], button[2]); });
});
(function turning() {
  var last = null;
  view3d.addEventListener("pointerdown", function (event) {
    last = [event.clientX, event.clientY];
    view3d.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  view3d.addEventListener("pointermove", function (event) {
    if (!last) return;
    // Half a degree a pixel: across turns about the vertical, up and down tips.
    var dx = event.clientX - last[0], dy = event.clientY - last[1];
    last = [event.clientX, event.clientY];
    setView(turn3d.yaw + dx * 0.5, turn3d.pitch - dy * 0.5);
  });
  var end = function () { last = null; };
  view3d.addEventListener("pointerup", end);
  view3d.addEventListener("pointercancel", end);
})();

// -- the values of the frame ------------------------------------------------------
var table = $("channels"), headRow = table.tHead.rows[0], extraColumns = [];
if (meta.unstaged) {
  var th = document.createElement("th");
  th.textContent = "without the stage";
  headRow.appendChild(th);
  for (var c = 1; c <= 20; ++c) {
    var cell = table.tBodies[0].rows[c - 1].insertCell(-1);
    cell.id = "unstaged-" + c;
    cell.className = "value unstaged";
  }
}
var limitCells = [];
for (var row = 0; row < 20; ++row) {
  var limitCell = table.tBodies[0].rows[row].insertCell(2);
  limitCell.className = "limit";
  limitCells.push(limitCell);
}
(function () {
  var head = document.createElement("th");
  head.textContent = "held by";
  headRow.insertBefore(head, headRow.cells[2]);
})();
function setColumns(list) {
  var wanted = list.length > 1 ? list.length : 0;
  while (extraColumns.length > wanted) {
    var column = extraColumns.pop();
    column.head.remove();
    column.cells.forEach(function (cell) { cell.remove(); });
  }
  while (extraColumns.length < wanted) {
    var head = document.createElement("th"), cells = [];
    headRow.appendChild(head);
    for (var c = 1; c <= 20; ++c) {
      var cell = table.tBodies[0].rows[c - 1].insertCell(-1);
      cell.className = "value other";
      cells.push(cell);
    }
    extraColumns.push({ head: head, cells: cells });
  }
  extraColumns.forEach(function (column, k) {
    var servo = list[k];
    column.head.textContent = servo.slot === REST_SLOT ? "rest" : "slot " + servo.slot;
    column.cells.forEach(function (cell, c) {
      cell.id = "channel-" + (c + 1) + "-slot-" + servo.slot;
      cell.textContent = tenths(servo.words[c + 1]);
    });
  });
}
// Which limit holds channel c of the shown body: the mapping's range (the
// word before the fit at an end of the channel's range; a thigh's 0 is
// where it hangs, not a limit), for solved arms the robot's reach (the
// same ranges), the [SERVO] MIN or MAX (the word the robot gets at it, the
// fit's limit acting) or the [MOTION] speed limit (the word differs from the
// one without the limit).
function limitOf(shown, c, row) {
  var low = parseInt(row.getAttribute("data-low"), 10), high = parseInt(row.getAttribute("data-high"), 10);
  var value = shown.unfitted[c];
  if (c >= 11 && low !== high && (value === low || value === high)) {
    if (meta.armsByModel && c >= 15) return { cls: "reach", text: "the robot's reach" };
    return { cls: "range", text: "the mapping's range, " + (value === low ? "lowest " : "highest ") + tenths(value) };
  }
  var fitMin = row.getAttribute("data-fit-min"), fitMax = row.getAttribute("data-fit-max");
  if (fitMin !== null && shown.words[c] === parseInt(fitMin, 10)) return { cls: "servo", text: "[SERVO] MIN_" + c };
  if (fitMax !== null && shown.words[c] === parseInt(fitMax, 10)) return { cls: "servo", text: "[SERVO] MAX_" + c };
  if (shown.speedHeld & (1 << (c - 1))) return { cls: "speed", text: "speed limit" };
  return null;
}
function drawValues(list) {
  var shown = list.length ? list[list.length - 1] : null;
  $("shown-body").textContent = !shown ? "value" : shown.slot === REST_SLOT ? "rest" :
    "slot " + shown.slot + (meta.follow ? " (operator)" : "");
  for (var c = 1; c <= 20; ++c) {
    var row = table.tBodies[0].rows[c - 1];
    $("channel-" + c).textContent = shown ? tenths(shown.words[c]) : "\u2013";
    var held = shown && ((!shown.rightOpen && (c === 16 || c === 17)) || (!shown.leftOpen && (c === 19 || c === 20)));
    row.classList.toggle("held", !!held);
    var limit = shown && !held ? limitOf(shown, c, row) : null;
    row.classList.toggle("at-limit", !!limit);
    limitCells[c - 1].textContent = held ? "closed gate" : limit ? limit.text : "";
    limitCells[c - 1].setAttribute("data-limit", held ? "gate" : limit ? limit.cls : "");
    if (meta.unstaged) $("unstaged-" + c).textContent = shown ? tenths(shown.unstaged[c]) : "\u2013";
  }
  setColumns(list);
}

// -- the channels over time: cursor, readout, zoom -----------------------------------
// Frame i's time in the recording as --from takes it, whole microseconds: a
// page of a span starts at firstMicros of the recording.
function frameUs(i) { return baseMicros + micros[i]; }
// The frames whose time(i) lies in from <= t < to (to below 0: to the
// end), as [first, last], or null when none.
function framesWithin(time, from, to) {
  var first = -1, last = -1;
  for (var i = 0; i < n; ++i) {
    var t = time(i);
    if (t >= from && (to < 0 || t < to)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? null : [first, last];
}
// The same by --from's rule, in microseconds of the recording.
function framesOfSpan(fromUs, toUs) { return framesWithin(frameUs, fromUs, toUs); }
var lanes = document.querySelector("#lanes svg"), cursor = null, plotLeft = 0, plotWidth = 1, laneSeconds = 1;
var zoom = null;  // { first, last, from, to (seconds of the axis) } while zoomed
var laneList = [], zoomLayer = null, spanMark = null, speedLayer = null;
function laneX(seconds) {
  if (zoom) return plotLeft + (seconds - zoom.from) / (zoom.to - zoom.from) * plotWidth;
  return plotLeft + seconds / laneSeconds * plotWidth;
}
// The pointer's position in the lanes' own units.
function inside(event) {
  var point = lanes.createSVGPoint();
  point.x = event.clientX;
  point.y = event.clientY;
  return point.matrixTransform(lanes.getScreenCTM().inverse());
}
function laneSecondsAt(x) {
  var share = (x - plotLeft) / plotWidth;
  return zoom ? zoom.from + share * (zoom.to - zoom.from) : share * laneSeconds;
}
var armChannels = {};
for (var r = 0; r < 20; ++r) {
  var use = table.tBodies[0].rows[r].className;
  if (/right-arm/.test(use)) armChannels[r + 1] = "right";
  if (/left-arm/.test(use)) armChannels[r + 1] = "left";
}
if (lanes) {
  var plot = lanes.querySelector("rect.plot");
  var box = lanes.viewBox.baseVal;
  plotLeft = plot ? plot.x.baseVal.value : 0;
  plotWidth = plot ? plot.width.baseVal.value : box.width;
  laneSeconds = parseFloat(lanes.getAttribute("data-seconds")) || 1;
  Array.prototype.forEach.call(lanes.querySelectorAll("g.lane"), function (group) {
    var rect = group.querySelector("rect.plot");
    laneList.push({ group: group, channel: parseInt(group.getAttribute("data-channel"), 10),
      low: parseFloat(group.getAttribute("data-low")), high: parseFloat(group.getAttribute("data-high")),
      top: rect.y.baseVal.value, height: rect.height.baseVal.value });
  });
  zoomLayer = make("g", { id: "zoom-layer", display: "none" }, lanes);
  speedLayer = make("g", { id: "speed-layer", "pointer-events": "none" }, lanes);
  spanMark = make("rect", { id: "span-mark", fill: "rgba(31,95,191,0.15)", stroke: "#1f5fbf", display: "none",
    "pointer-events": "none" }, lanes);
  var firstTop = plot ? plot.y.baseVal.value : 0;
  cursor = make("line", { id: "cursor", y1: firstTop - 4, y2: box.height - 44, stroke: "#d62728",
    "stroke-width": 2, "pointer-events": "none" }, lanes);
  lanes.removeAttribute("width");
  lanes.removeAttribute("height");
  var seek = function (event) {
    pause();
    show(frameAtTime(Math.max(0, laneSecondsAt(inside(event).x))), true);
  };
  var dragging = null;  // "seek" or { from: seconds } for a span being chosen
  lanes.addEventListener("pointerdown", function (event) {
    event.preventDefault();  // a drag selects no text
    lanes.setPointerCapture(event.pointerId);
    if (event.shiftKey) {
      var x = inside(event).x;
      dragging = { from: laneSecondsAt(x), x: x };
      spanMark.setAttribute("display", "inline");
      spanMark.setAttribute("x", round(x));
      spanMark.setAttribute("width", 0);
      spanMark.setAttribute("y", firstTop);
      spanMark.setAttribute("height", box.height - 44 - firstTop);
      return;
    }
    dragging = "seek";
    seek(event);
  });
  lanes.addEventListener("pointermove", function (event) {
    readout(event);
    if (dragging === "seek") seek(event);
    else if (dragging) {
      var x = inside(event).x;
      spanMark.setAttribute("x", round(Math.min(x, dragging.x)));
      spanMark.setAttribute("width", round(Math.abs(x - dragging.x)));
    }
  });
  var release = function (event, cancelled) {
    if (dragging && dragging !== "seek") {
      spanMark.setAttribute("display", "none");
      var to = laneSecondsAt(inside(event).x), from = dragging.from;
      if (!cancelled) zoomToSeconds(Math.min(from, to), Math.max(from, to));
    }
    dragging = null;
  };
  lanes.addEventListener("pointerup", function (event) { release(event, false); });
  lanes.addEventListener("pointercancel", function (event) { release(event, true); });
  lanes.addEventListener("pointerleave", function () { if (!dragging) $("lane-readout").textContent = ""; });
}
if (lanes) drawSpeedHeld();
// The channel, time and value under the pointer: the value --csv gives for
// that frame's last body.
function readout(event) {
  var out = $("lane-readout"), at = inside(event), lane = null;
  laneList.forEach(function (one) { if (at.y >= one.top && at.y <= one.top + one.height) lane = one; });
  if (!lane || at.x < plotLeft || at.x > plotLeft + plotWidth || n === 0) { out.textContent = ""; return; }
  var i = frameAtTime(Math.max(0, laneSecondsAt(at.x))), list = servosOf(i);
  var value = list.length ? list[list.length - 1].words[lane.channel] : null;
  out.setAttribute("data-channel", lane.channel);
  out.setAttribute("data-frame", meta.first + i);
  out.setAttribute("data-value", value === null ? "" : tenths(value));
  out.textContent = "channel " + lane.channel + ", frame " + (meta.first + i) + " at " + clock(baseMicros + micros[i]) + ": " +
    (value === null ? "nobody tracked" : tenths(value) + "\u00b0");
}
// The lanes drawn again for frames first..last, one point a frame, from the
// page's own values (the last body of each frame, as the lines).
function drawZoom() {
  var hidden = lanes.querySelectorAll("g.lane > polyline, g.lane > path, g.lane > circle, g.lane > rect.gate-closed, " +
    "g.lane > line, g.bodies > rect:not(.plot), g.bodies > path, g.time-axis");
  Array.prototype.forEach.call(hidden, function (node) {
    if (node.getAttribute("stroke-dasharray") && node.tagName === "line") return;  // the zero and the gate lines stay
    if (zoom) node.setAttribute("data-zoom-hidden", "1"); else node.removeAttribute("data-zoom-hidden");
    node.style.display = zoom ? "none" : "";
  });
  while (zoomLayer.firstChild) zoomLayer.removeChild(zoomLayer.firstChild);
  zoomLayer.setAttribute("display", zoom ? "inline" : "none");
  drawSpeedHeld();
  if (!zoom) return;
  var frames = [];
  for (var i = zoom.first; i <= zoom.last; ++i) frames.push({ i: i, servos: servosOf(i) });
  var endOf = function (k) { return k + 1 < frames.length ? micros[frames[k + 1].i] / 1e6 : zoom.to; };
  laneList.forEach(function (lane) {
    var group = make("g", { "class": "zoom-lane", "data-channel": lane.channel }, zoomLayer);
    var Y = function (tenthsValue) {
      return lane.top + 3 + (lane.high - tenthsValue / 10) / (lane.high - lane.low) * (lane.height - 6);
    };
    var side = armChannels[lane.channel];
    frames.forEach(function (frame, k) {
      var last = frame.servos[frame.servos.length - 1];
      if (side && last && (side === "right" ? !last.rightOpen : !last.leftOpen)) {
        var x = laneX(micros[frame.i] / 1e6);
        make("rect", { "class": "gate-closed", x: round(x), y: lane.top, width: round(Math.max(0.5, laneX(endOf(k)) - x)),
          height: lane.height, fill: "#cfcfcf" }, group);
      }
    });
    var lines = [["words", "servo zoom", "#1f5fbf"]];
    if (meta.unstaged) lines.unshift(["unstaged", "servo-unstaged zoom", "#b8cbe8"]);
    lines.forEach(function (kind) {
      var points = [];
      var flush = function () {
        if (points.length === 1) points.push(points[0].replace(/^[^,]*/, round(laneX(points.end))));
        if (points.length) make("polyline", { "class": kind[1], fill: "none", stroke: kind[2], "stroke-width": 1.6,
          points: points.join(" "), "data-frames": points.frames }, group);
        points = [];
      };
      frames.forEach(function (frame, k) {
        var last = frame.servos[frame.servos.length - 1];
        if (!last) { flush(); return; }
        var value = kind[0] === "words" ? last.words[lane.channel] : last.unstaged[lane.channel];
        points.push(round(laneX(micros[frame.i] / 1e6)) + "," + round(Y(value)));
        points.end = endOf(k);
        points.frames = (points.frames ? points.frames + " " : "") + (meta.first + frame.i);
      });
      flush();
    });
  });
  var axisTop = laneList.length ? laneList[laneList.length - 1].top + laneList[laneList.length - 1].height + 32 : 100;
  var axis = make("g", { "class": "zoom-axis" }, zoomLayer);
  make("line", { x1: plotLeft, y1: axisTop, x2: plotLeft + plotWidth, y2: axisTop, stroke: "#606060" }, axis);
  var span = zoom.to - zoom.from, step = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600]
    .filter(function (s) { return span / s <= 10; })[0] || 1200;
  var base = baseMicros / 1e6;
  for (var at = Math.ceil((zoom.from + base) / step - 1e-9) * step; at <= zoom.to + base + 1e-9; at += step) {
    var t = at - base, x = laneX(t);
    make("line", { x1: round(x), y1: axisTop, x2: round(x), y2: axisTop + 5, stroke: "#606060" }, axis);
    make("text", { x: round(x), y: axisTop + 18, "text-anchor": "middle", "font-size": 11 }, axis).textContent =
      clock(Math.round(at * 1e6)).replace(/ s$/, "").replace(/(\.\d*?)0+$/, "$1").replace(/\.$/, "");
  }
  make("text", { x: plotLeft + plotWidth / 2, y: axisTop + 36, "text-anchor": "middle", "font-size": 12 }, axis)
    .textContent = "time, zoomed: frames " + (meta.first + zoom.first) + " to " + (meta.first + zoom.last);
}
// Where the [MOTION] speed limit holds a channel of the line's body: a
// mark along the bottom of its lane for each run of such frames, over the
// whole recording or the zoomed span.
function drawSpeedHeld() {
  while (speedLayer.firstChild) speedLayer.removeChild(speedLayer.firstChild);
  if (!meta.speedLimited || n === 0) return;
  var first = zoom ? zoom.first : 0, last = zoom ? zoom.last : n - 1, held = [];
  for (var i = first; i <= last; ++i) {
    var list = servosOf(i);
    held.push(list.length ? list[list.length - 1].speedHeld : 0);
  }
  var endOf = function (k) {
    return first + k + 1 <= last ? micros[first + k + 1] / 1e6 : zoom ? zoom.to : laneSeconds;
  };
  laneList.forEach(function (lane) {
    var bit = 1 << (lane.channel - 1), k = 0;
    while (k < held.length) {
      if (!(held[k] & bit)) { ++k; continue; }
      var from = k;
      while (k < held.length && (held[k] & bit)) ++k;
      var x = laneX(micros[first + from] / 1e6);
      make("rect", { "class": "speed-held", "data-channel": lane.channel, "data-first": meta.first + first + from,
        "data-last": meta.first + first + k - 1, x: round(x), y: round(lane.top + lane.height - 5),
        width: round(Math.max(1, laneX(endOf(k - 1)) - x)), height: 5, fill: "#e74c3c" }, speedLayer);
    }
  });
}
// The zoom's buttons: half or twice the span shown, around the frame shown.
function zoomBy(factor) {
  if (!lanes || n === 0) return;
  var from = zoom ? zoom.from : 0, to = zoom ? zoom.to : laneSeconds, width = (to - from) * factor;
  var whole = micros[n - 1] / 1e6 + (n > 1 ? (micros[n - 1] - micros[n - 2]) / 1e6 : 1 / 30);
  if (width >= whole) { zoomWhole(); return; }
  var middle = micros[Math.max(0, current)] / 1e6, start = Math.max(0, Math.min(whole - width, middle - width / 2));
  var span = framesWithin(function (i) { return micros[i] / 1e6; }, start, start + width);
  if (!span) span = [current, current];
  if (factor < 1 && zoom && span[0] === zoom.first && span[1] === zoom.last) return;
  zoomTo(span[0], span[1]);
}
$("zoom-in").addEventListener("click", function () { zoomBy(0.5); });
$("zoom-out").addEventListener("click", function () { zoomBy(2); });
// The span's --from and --to, which cut exactly the frames shown: from the
// first one's time, to the time of the one after the last (none for the
// recording's end).
function zoomTo(first, last) {
  if (first === 0 && last === n - 1) { zoomWhole(); return; }
  var fromUs = frameUs(first), toUs = last + 1 < n ? frameUs(last + 1) : -1;
  zoom = { first: first, last: last, from: micros[first] / 1e6,
    to: last + 1 < n ? micros[last + 1] / 1e6 : micros[last] / 1e6 + (n > 1 ? (micros[n - 1] - micros[n - 2]) / 1e6 : 1 / 30),
    fromUs: fromUs, toUs: toUs };
  if (zoom.to <= zoom.from) zoom.to = zoom.from + 1 / 30;
  var args = "--from " + argClock(fromUs) + (toUs >= 0 ? " --to " + argClock(toUs) : "");
  var spanArgs = $("span-args");
  spanArgs.textContent = args;
  spanArgs.setAttribute("data-first", meta.first + first);
  spanArgs.setAttribute("data-last", meta.first + last);
  // A page of a span shows times from its own first frame; the arguments
  // are the recording's times, so that they cut the recording the page was
  // made from.
  spanArgs.title = meta.first > 0 ? "times of the recording, in which this page begins at frame " + meta.first : "";
  $("zoom-whole").disabled = false;
  slider.min = first;
  slider.max = last;
  drawZoom();
  show(Math.max(first, Math.min(last, current)), false);
  setAddress(true);
}
function zoomToSeconds(from, to) {
  if (!lanes || n === 0) return;
  // No frame lies before 0: a span ending there holds none.
  var span = framesWithin(function (i) { return micros[i] / 1e6; }, from, Math.max(0, to));
  if (!span) span = [frameAtTime(from), frameAtTime(from)];
  zoomTo(span[0], span[1]);
}
function zoomWhole() {
  zoom = null;
  $("span-args").textContent = "";
  $("span-args").removeAttribute("data-first");
  $("span-args").removeAttribute("data-last");
  $("zoom-whole").disabled = true;
  slider.min = 0;
  slider.max = Math.max(0, n - 1);
  if (lanes) drawZoom();
  show(current, false);
  setAddress(true);
}
$("zoom-whole").addEventListener("click", zoomWhole);

// -- moving through the recording ------------------------------------------------------
var current = -1, playing = false, playFrom = 0, playStart = 0, lastAddress = 0;
var slider = $("slider"), speed = $("speed"), play = $("play");
slider.max = Math.max(0, n - 1);
function setAddress(force) {
  var now = Date.now();
  if (!force && now - lastAddress < 500) return;
  lastAddress = now;
  var hash = zoom ? "#from=" + argClock(zoom.fromUs) + (zoom.toUs >= 0 ? "&to=" + argClock(zoom.toUs) : "") +
    "&frame=" + (meta.first + current) : "#frame=" + (meta.first + current);
  if (location.hash === hash) return;
  try { history.replaceState(null, "", hash); } catch (e) { /* a page from disk may refuse; the view still moves */ }
}
function show(i, address) {
  if (n === 0) {
    $("frame-number").textContent = "\u2013";
    $("frame-time").textContent = "\u2013";
    drawPerson([]);
    drawRobot(null);
    draw3dFrame(null, []);
    drawValues([]);
    return;
  }
  i = Math.max(0, Math.min(n - 1, i));
  current = i;
  var list = servosOf(i), bodies = bodiesOf(i);
  $("frame-number").textContent = String(meta.first + i);
  $("frame-time").textContent = clock(baseMicros + micros[i]);
  var tracked = bodies.filter(function (body) { return !body.positionOnly; }).length;
  $("frame-bodies").textContent = tracked === 1 ? "(1 tracked body)" : "(" + tracked + " tracked bodies)";
  slider.value = i;
  var servo = list.length ? list[list.length - 1] : null;
  drawPerson(bodies);
  drawRobot(servo);
  draw3dFrame(servo, bodies);
  drawValues(list);
  if (cursor) {
    var x = laneX(micros[i] / 1e6), outside = zoom && (i < zoom.first || i > zoom.last);
    cursor.setAttribute("x1", round(x));
    cursor.setAttribute("x2", round(x));
    cursor.setAttribute("display", outside ? "none" : "inline");
  }
  if (address) setAddress(!playing);
}
function tick(now) {
  if (!playing) return;
  var seconds = playFrom + (now - playStart) / 1000 * parseFloat(speed.value);
  var i = frameAtTime(seconds);
  if (i !== current) show(i, true);
  if (i >= n - 1) { pause(); return; }
  requestAnimationFrame(tick);
}
function start() {
  if (n < 2) return;
  if (current >= n - 1) show(0, false);
  playing = true;
  playFrom = micros[current] / 1e6;
  playStart = performance.now();
  play.textContent = "Pause";
  requestAnimationFrame(tick);
}
function pause() {
  if (!playing) return;
  playing = false;
  play.textContent = "Play";
  setAddress(true);
}
function step(by) {
  if (n === 0) return;
  pause();
  show(current + by, true);
}
play.addEventListener("click", function () { if (playing) pause(); else start(); });
$("frame-prev").addEventListener("click", function () { step(-1); });
$("frame-next").addEventListener("click", function () { step(1); });
speed.addEventListener("change", function () {
  if (!playing) return;
  playFrom = micros[current] / 1e6;
  playStart = performance.now();
});
slider.addEventListener("input", function () { pause(); show(parseInt(slider.value, 10), true); });
// The frame a moving key goes to, or null: Home and End the slider's ends,
// PageUp and PageDown 10 s back and on, an arrow a frame, with Shift 10
// frames. Every key stays within the slider's ends, the zoomed span's while
// zoomed, so that the frame shown stays in the span the address names.
function keyFrame(event) {
  var key = event.key, at = micros[current] / 1e6, to = null;
  var first = parseInt(slider.min, 10), last = parseInt(slider.max, 10);
  if (key === "Home") to = first;
  else if (key === "End") to = last;
  else if (key === "PageUp") to = frameAtTime(at - 10);
  else if (key === "PageDown") to = frameAtTime(at + 10);
  else if (key === "ArrowLeft" || key === "ArrowRight") to = current + (key === "ArrowLeft" ? -1 : 1) * (event.shiftKey ? 10 : 1);
  return to === null ? null : Math.max(first, Math.min(last, to));
}
document.addEventListener("keydown", function (event) {
  var target = event.target;
  if (target === speed || event.altKey || event.ctrlKey || event.metaKey) return;
  var to = n > 0 ? keyFrame(event) : null;
  // The slider's own keys would move it by its own steps: the page's keys
  // hold there too.
  if (to !== null) {
    event.preventDefault();
    step(to - current);
  } else if (target === slider) {
    return;
  } else if (event.key === " " && target !== play) {
    event.preventDefault();
    if (playing) pause(); else start();
  }
});
// The address: #frame=N (frame N counted from 0 in the recording), #t=TIME
// (the last frame at or before that time: seconds, m:ss or h:mm:ss), and
// #from=TIME&to=TIME (a span zoomed, as --from and --to take it; frame= or
// t= may follow). What the page cannot read is said, and the page stays
// where it is.
function fromAddress() {
  var hash = location.hash.replace(/^#/, ""), out = { frame: null, span: null, error: null };
  if (hash === "") return out;
  var parts = hash.split("&"), fields = {};
  parts.forEach(function (part) {
    var eq = part.indexOf("=");
    var key = eq < 0 ? part : part.slice(0, eq), value = null;
    // A lone or malformed % ("50%") is not read, as any other text.
    try { value = eq < 0 ? null : decodeURIComponent(part.slice(eq + 1)); } catch (e) { value = null; }
    if (!/^(frame|t|from|to)$/.test(key) || value === null || key in fields) out.error = out.error || part;
    else fields[key] = value;
  });
  if (!out.error && "frame" in fields) {
    var wanted = /^\d+$/.test(fields.frame) ? parseInt(fields.frame, 10) - meta.first : -1;
    if (wanted >= 0 && wanted < n) out.frame = wanted;
    else out.error = "frame=" + fields.frame + (/^\d+$/.test(fields.frame) ? " (this page holds frames " +
      meta.first + " to " + (meta.first + n - 1) + ")" : "");
  }
  if (!out.error && "t" in fields) {
    var us = clockUs(fields.t);
    if (us === null) out.error = "t=" + fields.t;
    // A page of a span holds the recording's times from its first frame to
    // before the frame after it.
    else if (n > 0 && (us < frameUs(0) || (meta.nextMicros >= 0 && us >= meta.nextMicros)))
      out.error = "t=" + fields.t + " (this page holds the recording's times from " + clock(frameUs(0)) + " to " +
        (meta.nextMicros >= 0 ? "before " + clock(meta.nextMicros) : "its end") + ")";
    else if (out.frame === null) out.frame = frameAtTime((us - baseMicros) / 1e6);
  }
  if (!out.error && ("from" in fields || "to" in fields)) {
    var fromUs = "from" in fields ? clockUs(fields.from) : 0, toUs = "to" in fields ? clockUs(fields.to) : -1;
    if (fromUs === null) out.error = "from=" + fields.from;
    else if (toUs === null) out.error = "to=" + fields.to;
    else if (toUs >= 0 && toUs <= fromUs) out.error = "to=" + fields.to + " (it must lie after from)";
    else out.span = framesOfSpan(fromUs, toUs) || "none";
  }
  if (out.span === "none") { out.error = hash + " (no frame of this page lies in that span)"; out.span = null; }
  if (out.error) out.frame = null;
  return out;
}
function followAddress(opening) {
  var wanted = fromAddress(), box = $("address-error");
  box.hidden = !wanted.error;
  box.textContent = wanted.error ? "The address names no frame this page can show: \u201c#" +
    location.hash.replace(/^#/, "") + "\u201d (" + wanted.error + " is not read; #frame=N, #t= seconds, m:ss or " +
    "h:mm:ss, #from=TIME&to=TIME are). The page stays at frame " + (current < 0 ? meta.first : meta.first + current) +
    "." : "";
  if (wanted.error) { if (opening) show(0, false); return; }
  if (wanted.span) {
    if (!zoom || zoom.first !== wanted.span[0] || zoom.last !== wanted.span[1]) {
      current = wanted.frame !== null ? wanted.frame : wanted.span[0];
      zoomTo(wanted.span[0], wanted.span[1]);
      return;
    }
  }
  // A plain frame address leaves the zoom alone.
  var i = wanted.frame !== null ? wanted.frame : opening ? 0 : null;
  if (i !== null && i !== current) { pause(); show(i, false); }
}
window.addEventListener("hashchange", function () { followAddress(false); });
followAddress(true);
if (current < 0) show(0, false);
document.body.setAttribute("data-ready", "1");
})();
