// Reports every "caller-id" and "deep-link" event as "event:<name>" with its
// payload, after reporting "listening" once both listeners are in place.
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
(async function () {
  for (const name of ["caller-id", "deep-link"]) {
    await window.zarnu.listen(name, function (event) { panel.report("event:" + name, event.payload); });
  }
  panel.report("listening", true);
})();
