// Times notify from the page: 200 calls after a warm-up, each with its own
// title and the wall-clock time (ms) at which it was called, so the test can
// match them with the notification service's arrivals; then five chimes,
// 1.5 s apart, with their call times.
(async function () {
  function wallClock() { return performance.timeOrigin + performance.now(); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  for (var w = 0; w < 20; ++w) await panel.call("notify", {input: {title: "warm-up " + w, body: "b"}});
  var calls = {};
  var trips = [];
  for (var i = 0; i < 200; ++i) {
    var title = "bench " + i;
    var at = wallClock();
    await panel.call("notify", {input: {title: title, body: "b"}});
    trips.push(wallClock() - at);
    calls[title] = at;
  }
  var chimes = [];
  for (var c = 0; c < 5; ++c) {
    await pause(1500);
    chimes.push(wallClock());
    await panel.call("notify", {input: {title: "chime " + c, body: "b", chime: true}});
  }
  await pause(1500);
  panel.report("bench", {calls: calls, round_trips_ms: trips, chimes: chimes});
})();
