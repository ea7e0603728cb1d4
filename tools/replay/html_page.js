// The script of dantrel-replay's --html page.
//
// The robot's figure is drawn from the channels by the mapping's own
// conventions, its inverse where no clamp acts, for a person squarely in
// front of a level sensor. Directions are
// measured as the pose angles measure them: from the view's downward
// direction, growing towards the view's right (0 down, 90 right, 180 up),
// x to the right and y down.
//   head (12):            ShoulderCenter to Head at 180 + w12
//   right upper arm (16): R + 30 - w16; right forearm (17): upper arm + w17
//   left upper arm (19):  L - 30 - w19; left forearm (20): upper arm + w20 + 180
// where R and L are the directions from ShoulderCenter to each shoulder.
// The shoulder channels are measured against that line, and the sensor
// puts ShoulderCenter at the neck, well above the shoulders (30 degrees and
// more for real people), so the figure's shoulders slope as the shown
// body's do in the view (level when the body gives no line).
//   thighs (1, 6):        hip to knee at w1 and w6
//   shoulders' turn (11): a view from above
//   side view (15, 18):   upper arm raised towards the sensor (to the right)
//                         by w15 and by -w18 from hanging down
// The values in the table are the frame's words as --csv gives them (after
// the [SERVO] fit); the figure uses the words before the fit when the page
// has them.
(function () {
"use strict";
var JOINTS = ["HipCenter", "Spine", "ShoulderCenter", "Head", "ShoulderLeft", "ElbowLeft", "WristLeft", "HandLeft",
  "ShoulderRight", "ElbowRight", "WristRight", "HandRight", "HipLeft", "KneeLeft", "AnkleLeft", "FootLeft",
  "HipRight", "KneeRight", "AnkleRight", "FootRight"];
var BONES = [[3, 2], [2, 4], [2, 8], [2, 1], [1, 0], [0, 12], [0, 16], [4, 5], [5, 6], [6, 7], [8, 9], [9, 10],
  [10, 11], [12, 13], [13, 14], [14, 15], [16, 17], [17, 18], [18, 19]];
var NS = "http://www.w3.org/2000/svg";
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

var meta = JSON.parse($("page-meta").textContent);
var steps = JSON.parse($("page-steps").textContent);
var counts = bytes("page-counts");
var bodyWords = words16("page-bodies");
var servoWords = words16("page-servos");
var n = meta.frames;
var micros = new Array(n), bodyAt = new Array(n), servoAt = new Array(n);
var sets = 1 + (meta.unfitted ? 1 : 0) + (meta.unstaged ? 1 : 0);
var servoLength = 1 + 20 * sets;
(function index() {
  var t = 0, b = 0, s = 0;
  for (var i = 0; i < n; ++i) {
    t += steps[i];
    micros[i] = t;
    bodyAt[i] = b;
    servoAt[i] = s;
    for (var k = 0; k < (counts[i] & 15); ++k) b += (bodyWords[b] & 8) ? 3 : 44;
    s += (counts[i] >> 4) * servoLength;
  }
})();

function bodiesOf(i) {
  var list = [], at = bodyAt[i];
  for (var k = 0; k < (counts[i] & 15); ++k) {
    var head = bodyWords[at];
    var body = { slot: head & 7, positionOnly: (head & 8) !== 0, operator: (head & 16) !== 0, at: at };
    list.push(body);
    at += body.positionOnly ? 3 : 44;
  }
  return list;
}
function servosOf(i) {
  var list = [];
  for (var k = 0; k < (counts[i] >> 4); ++k) {
    var at = servoAt[i] + k * servoLength, head = servoWords[at];
    var servo = { slot: head & 7, seated: (head & 8) !== 0, rightOpen: (head & 16) !== 0, leftOpen: (head & 32) !== 0,
      words: [], figure: [], unstaged: null };
    for (var w = 1; w <= 20; ++w) servo.words[w] = servoWords[at + w];
    var next = at + 21;
    if (meta.unfitted) {
      for (w = 1; w <= 20; ++w) servo.figure[w] = servoWords[next + w - 1];
      next += 20;
    } else {
      servo.figure = servo.words;
    }
    if (meta.unstaged) {
      servo.unstaged = [];
      for (w = 1; w <= 20; ++w) servo.unstaged[w] = servoWords[next + w - 1];
    }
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
  shape.marker = make("circle", { id: "person-" + slot + "-position", r: 3, fill: "none", stroke: TRACKED_JOINT,
    "stroke-width": 1, display: "none" }, group);
  slots.push(shape);
}
function screen(column, row) {
  return [Math.fround(column * W / 320), Math.fround(row * H / 240)];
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
    if (body.positionOnly) {
      var p = screen(bodyWords[at + 1], bodyWords[at + 2]);
      shape.marker.setAttribute("cx", p[0]);
      shape.marker.setAttribute("cy", p[1]);
      return;
    }
    var states = [], points = [];
    for (var j = 0; j < 20; ++j) {
      states.push((bodyWords[at + 1 + (j >> 3)] >> (2 * (j & 7))) & 3);
      points.push(screen(bodyWords[at + 4 + 2 * j], bodyWords[at + 5 + 2 * j]));
    }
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

// -- the posture the robot is told --------------------------------------------------
var RAD = Math.PI / 180;
function toward(from, degrees, length) {
  return [from[0] + length * Math.sin(degrees * RAD), from[1] + length * Math.cos(degrees * RAD)];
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
var front = $("robot-front"), side = $("robot-side");
make("text", { x: 8, y: 18, "font-size": 13, fill: "#444" }, front).textContent = "front (as the view shows it)";
make("text", { x: 8, y: 18, "font-size": 13, fill: "#444" }, side).textContent = "side, sensor to the right";
var gateLine = make("line", { stroke: "#c0392b", "stroke-dasharray": "3 3", "stroke-width": 1 }, side);
var gateText = make("text", { "font-size": 10, fill: "#c0392b" }, side);
gateText.textContent = "gate 45\u00b0";
var FRONT_BONES = [["Head", "ShoulderCenter"], ["ShoulderCenter", "ShoulderLeft"], ["ShoulderCenter", "ShoulderRight"],
  ["ShoulderCenter", "HipCenter"], ["HipCenter", "HipLeft"], ["HipCenter", "HipRight"], ["ShoulderLeft", "ElbowLeft"],
  ["ElbowLeft", "WristLeft"], ["ShoulderRight", "ElbowRight"], ["ElbowRight", "WristRight"], ["HipLeft", "KneeLeft"],
  ["KneeLeft", "AnkleLeft"], ["HipRight", "KneeRight"], ["KneeRight", "AnkleRight"]];
var FRONT_JOINTS = ["Head", "ShoulderCenter", "HipCenter", "ShoulderLeft", "ShoulderRight", "ElbowLeft", "ElbowRight",
  "WristLeft", "WristRight", "HipLeft", "HipRight", "KneeLeft", "KneeRight", "AnkleLeft", "AnkleRight"];
var SIDE_BONES = [["Head", "ShoulderCenter"], ["ShoulderCenter", "HipCenter"], ["HipCenter", "Knee"], ["Knee", "Ankle"],
  ["ShoulderLeft", "ElbowLeft"], ["ShoulderRight", "ElbowRight"]];
var SIDE_JOINTS = ["Head", "ShoulderCenter", "HipCenter", "Knee", "Ankle", "ShoulderLeft", "ShoulderRight", "ElbowLeft",
  "ElbowRight"];
var frontParts = figure(front, "robot-", FRONT_JOINTS, FRONT_BONES);
var sideParts = figure(side, "robot-side-", SIDE_JOINTS, SIDE_BONES);
var turnGroup = make("g", {}, front);
make("text", { x: 218, y: 300, "font-size": 10, fill: "#444" }, turnGroup).textContent = "from above";
make("circle", { cx: 250, cy: 330, r: 22, fill: "none", stroke: "#ddd" }, turnGroup);
var turnLine = make("line", { id: "robot-turn", stroke: ROBOT, "stroke-width": 3 }, turnGroup);
make("text", { x: 238, y: 358, "font-size": 9, fill: "#888" }, turnGroup).textContent = "sensor";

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
function direction(from, to) {
  if (from[0] === to[0] && from[1] === to[1]) return null;
  return Math.atan2(to[0] - from[0], to[1] - from[1]) / RAD;
}
// The directions of the shown body's shoulder line in the view, from
// ShoulderCenter to each shoulder: the shoulder channels are measured
// against them.
function shoulderLine(servo, bodies) {
  var line = { right: 90, left: -90 };
  bodies.forEach(function (body) {
    if (!servo || body.positionOnly || body.slot !== servo.slot) return;
    var at = body.at + 4;
    var centre = screen(bodyWords[at + 4], bodyWords[at + 5]);
    var right = direction(centre, screen(bodyWords[at + 16], bodyWords[at + 17]));
    var left = direction(centre, screen(bodyWords[at + 8], bodyWords[at + 9]));
    if (right !== null) line.right = right;
    if (left !== null) line.left = left;
  });
  return line;
}
function drawRobot(servo, bodies) {
  var w = servo ? servo.figure : null;
  var d = function (word) { return w ? w[word] / 10 : 0; };
  var seated = servo ? servo.seated : false;
  var rightGated = servo ? !servo.rightOpen : false, leftGated = servo ? !servo.leftOpen : false;
  // Front view: the shoulders slope as the person's do.
  var p = {}, turn = seated ? 0 : d(11), line = shoulderLine(servo, bodies);
  p.ShoulderCenter = [150, 105];
  p.Head = toward(p.ShoulderCenter, 180 + d(12), 46);
  p.ShoulderRight = toward(p.ShoulderCenter, line.right, 46);
  p.ShoulderLeft = toward(p.ShoulderCenter, line.left, 46);
  var right = line.right + 30 - d(16), left = line.left - 30 - d(19);
  p.ElbowRight = toward(p.ShoulderRight, right, 60);
  p.WristRight = toward(p.ElbowRight, right + d(17), 54);
  p.ElbowLeft = toward(p.ShoulderLeft, left, 60);
  p.WristLeft = toward(p.ElbowLeft, left + d(20) + 180, 54);
  p.HipCenter = [150, 210];
  p.HipRight = [176, 210];
  p.HipLeft = [124, 210];
  p.KneeRight = toward(p.HipRight, d(1), 62);
  p.KneeLeft = toward(p.HipLeft, d(6), 62);
  p.AnkleRight = toward(p.KneeRight, 0, 56);
  p.AnkleLeft = toward(p.KneeLeft, 0, 56);
  place(frontParts, p, function (name) {
    var gated = (rightGated && /(Shoulder|Elbow|Wrist)Right/.test(name)) ||
      (leftGated && /(Shoulder|Elbow|Wrist)Left/.test(name));
    if (!servo) return { colour: GATED, cls: "none" };
    if (gated) return { colour: GATED, cls: "gated" };
    if (seated && /Knee|Ankle|Hip(Left|Right)/.test(name)) return { colour: GATED, cls: "seated" };
    return { colour: /Left/.test(name) ? ROBOT_LEFT : ROBOT, cls: "" };
  });
  var toSensor = -Math.sin(turn * RAD) * 20;
  turnLine.setAttribute("x1", round(250 - 20 * Math.cos(turn * RAD)));
  turnLine.setAttribute("y1", round(330 - toSensor));
  turnLine.setAttribute("x2", round(250 + 20 * Math.cos(turn * RAD)));
  turnLine.setAttribute("y2", round(330 + toSensor));
  turnGroup.setAttribute("display", seated ? "none" : "inline");
  // Side view, facing the sensor on the right.
  var q = {};
  q.ShoulderCenter = [80, 105];
  q.Head = [80, 59];
  q.HipCenter = [80, 210];
  q.Knee = seated ? [142, 210] : [80, 272];
  q.Ankle = seated ? [142, 266] : [80, 328];
  q.ShoulderRight = q.ShoulderCenter;
  q.ShoulderLeft = q.ShoulderCenter;
  q.ElbowRight = toward(q.ShoulderCenter, d(15), 60);
  q.ElbowLeft = toward(q.ShoulderCenter, -d(18), 60);
  var gate = toward(q.ShoulderCenter, 45, 78);
  gateLine.setAttribute("x1", 80);
  gateLine.setAttribute("y1", 105);
  gateLine.setAttribute("x2", round(gate[0]));
  gateLine.setAttribute("y2", round(gate[1]));
  gateText.setAttribute("x", round(gate[0] + 2));
  gateText.setAttribute("y", round(gate[1] + 10));
  place(sideParts, q, function (name) {
    if (!servo) return { colour: GATED, cls: "none" };
    if ((rightGated && name === "ElbowRight") || (leftGated && name === "ElbowLeft")) return { colour: GATED, cls: "gated" };
    if (seated && /Knee|Ankle/.test(name)) return { colour: GATED, cls: "seated" };
    return { colour: /Left/.test(name) ? ROBOT_LEFT : ROBOT, cls: "" };
  });
  var notes = [];
  if (!servo) notes.push("Nobody is tracked in this frame: the robot keeps the last frame it got.");
  if (rightGated) notes.push("Right-arm gate closed (upper arm raised 45\u00b0 or more towards the sensor): channels 16 and 17 hold the template's posture, in grey.");
  if (leftGated) notes.push("Left-arm gate closed: channels 19 and 20 hold the template's posture, in grey.");
  if (seated) notes.push("Seated mode: channels 1 to 11 (legs, shoulders' turn) are the seated template's.");
  if (servo && meta.unfitted) notes.push("The figure shows the frame before the [SERVO] fit; the table what the robot gets.");
  $("robot-note").textContent = notes.join(" ");
}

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
    column.head.textContent = "slot " + servo.slot;
    column.cells.forEach(function (cell, c) {
      cell.id = "channel-" + (c + 1) + "-slot-" + servo.slot;
      cell.textContent = tenths(servo.words[c + 1]);
    });
  });
}
function drawValues(list) {
  var shown = list.length ? list[list.length - 1] : null;
  $("shown-body").textContent = shown ? "slot " + shown.slot + (meta.follow ? " (operator)" : "") : "value";
  for (var c = 1; c <= 20; ++c) {
    var row = table.tBodies[0].rows[c - 1];
    $("channel-" + c).textContent = shown ? tenths(shown.words[c]) : "\u2013";
    var held = shown && ((!shown.rightOpen && (c === 16 || c === 17)) || (!shown.leftOpen && (c === 19 || c === 20)));
    row.classList.toggle("held", !!held);
    // An arm, head or turn channel at an end of its range: the clamp acted,
    // and the robot is told the limit, not the person's angle. (A thigh's 0
    // is where it hangs.)
    var low = parseInt(row.getAttribute("data-low"), 10), high = parseInt(row.getAttribute("data-high"), 10);
    var value = shown ? shown.figure[c] : 0;
    row.classList.toggle("at-limit", !!shown && !held && c >= 11 && low !== high && (value === low || value === high));
    if (meta.unstaged) $("unstaged-" + c).textContent = shown ? tenths(shown.unstaged[c]) : "\u2013";
  }
  setColumns(list);
}

// -- the channels over time, with the cursor ----------------------------------------
var lanes = document.querySelector("#lanes svg"), cursor = null, plotLeft = 0, plotWidth = 1, laneSeconds = 1;
if (lanes) {
  var plot = lanes.querySelector("rect.plot");
  var box = lanes.viewBox.baseVal;
  plotLeft = plot ? plot.x.baseVal.value : 0;
  plotWidth = plot ? plot.width.baseVal.value : box.width;
  laneSeconds = parseFloat(lanes.getAttribute("data-seconds")) || 1;
  var firstTop = plot ? plot.y.baseVal.value : 0;
  cursor = make("line", { id: "cursor", y1: firstTop - 4, y2: box.height - 44, stroke: "#d62728",
    "stroke-width": 2, "pointer-events": "none" }, lanes);
  lanes.removeAttribute("width");
  lanes.removeAttribute("height");
  var dragging = false;
  var seek = function (event) {
    var point = lanes.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    var inside = point.matrixTransform(lanes.getScreenCTM().inverse());
    var seconds = (inside.x - plotLeft) / plotWidth * laneSeconds;
    pause();
    show(frameAtTime(Math.max(0, seconds)), true);
  };
  lanes.addEventListener("pointerdown", function (event) {
    dragging = true;
    lanes.setPointerCapture(event.pointerId);
    seek(event);
  });
  lanes.addEventListener("pointermove", function (event) { if (dragging) seek(event); });
  lanes.addEventListener("pointerup", function () { dragging = false; });
  lanes.addEventListener("pointercancel", function () { dragging = false; });
}

// -- moving through the recording ------------------------------------------------------
var current = -1, playing = false, playFrom = 0, playStart = 0, lastAddress = 0;
var slider = $("slider"), speed = $("speed"), play = $("play");
slider.max = Math.max(0, n - 1);
function setAddress(force) {
  var now = Date.now();
  if (!force && now - lastAddress < 500) return;
  lastAddress = now;
  var hash = "#frame=" + (meta.first + current);
  if (location.hash === hash) return;
  try { history.replaceState(null, "", hash); } catch (e) { /* a page from disk may refuse; the view still moves */ }
}
function show(i, address) {
  if (n === 0) {
    $("frame-number").textContent = "\u2013";
    $("frame-time").textContent = "\u2013";
    drawPerson([]);
    drawRobot(null, []);
    drawValues([]);
    return;
  }
  i = Math.max(0, Math.min(n - 1, i));
  current = i;
  var list = servosOf(i), bodies = bodiesOf(i);
  $("frame-number").textContent = String(meta.first + i);
  $("frame-time").textContent = (micros[i] / 1e6).toFixed(3);
  var tracked = bodies.filter(function (body) { return !body.positionOnly; }).length;
  $("frame-bodies").textContent = tracked === 1 ? "(1 tracked body)" : "(" + tracked + " tracked bodies)";
  slider.value = i;
  drawPerson(bodies);
  drawRobot(list.length ? list[list.length - 1] : null, bodies);
  drawValues(list);
  if (cursor) {
    var x = plotLeft + micros[i] / 1e6 / laneSeconds * plotWidth;
    cursor.setAttribute("x1", round(x));
    cursor.setAttribute("x2", round(x));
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
play.addEventListener("click", function () { if (playing) pause(); else start(); });
speed.addEventListener("change", function () {
  if (!playing) return;
  playFrom = micros[current] / 1e6;
  playStart = performance.now();
});
slider.addEventListener("input", function () { pause(); show(parseInt(slider.value, 10), true); });
document.addEventListener("keydown", function (event) {
  var target = event.target;
  if (target === slider || target === speed) return;
  if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
    event.preventDefault();
    pause();
    show(current + (event.key === "ArrowLeft" ? -1 : 1), true);
  } else if (event.key === " " && target !== play) {
    event.preventDefault();
    if (playing) pause(); else start();
  }
});
// #frame=N: frame N counted from 0 in the recording; #t=SECONDS: the last
// frame at or before that time.
function fromAddress() {
  var hash = location.hash, match;
  if ((match = /^#frame=(\d+)$/.exec(hash))) return parseInt(match[1], 10) - meta.first;
  if ((match = /^#t=(\d+(?:\.\d*)?|\.\d+)$/.exec(hash))) return frameAtTime(parseFloat(match[1]));
  return null;
}
window.addEventListener("hashchange", function () {
  var i = fromAddress();
  if (i !== null && i !== current) { pause(); show(i, false); }
});
var opening = fromAddress();
show(opening === null ? 0 : opening, false);
document.body.setAttribute("data-ready", "1");
})();
