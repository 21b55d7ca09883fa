// Round trips of app_info from invoke to the settled promise. The page's clock
// may be coarse (1 ms), so calls are also timed in batches of ten.
(async function () {
  for (var i = 0; i < 50; ++i) await panel.call("app_info");  // warm-up
  var single = [];
  var batches = [];
  var started = performance.now();
  for (var b = 0; b < 100; ++b) {
    var batchStart = performance.now();
    for (var c = 0; c < 10; ++c) {
      var start = performance.now();
      await panel.call("app_info");
      single.push(performance.now() - start);
    }
    batches.push((performance.now() - batchStart) / 10);
  }
  var total = performance.now() - started;
  function order(list) { return list.slice().sort(function (x, y) { return x - y; }); }
  single = order(single);
  batches = order(batches);
  panel.report("bench", {
    calls: single.length,
    mean_ms: total / single.length,
    median_ms: single[Math.floor(single.length / 2)],
    p99_ms: single[Math.floor(single.length * 0.99)],
    batch_median_ms: batches[Math.floor(batches.length / 2)],
    batch_p99_ms: batches[Math.floor(batches.length * 0.99)]
  });
})();
