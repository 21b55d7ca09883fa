// What the shell's end-to-end tests look at: the page global, the bridge, and
// a message that does not carry the bridge's key.
(async function () {
  var seen = {
    target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__,
    bridge: typeof window.zarnu === "object" && typeof window.zarnu.invoke === "function",
    location: window.location.href
  };
  panel.report("loaded", seen);
  if (!seen.bridge) return;
  panel.report("app_info", await panel.call("app_info"));
  panel.report("show_main", await panel.call("show_main"));
  panel.report("unknown", await panel.call("no_such_command"));
  var forged = window.webkit.messageHandlers.zarnu.postMessage(
    JSON.stringify({cmd: "app_info", args: {}}));
  panel.report("keyless", await panel.settlesWithin(forged, 1500));
  var heard = new Promise(function (resolve) {
    window.zarnu.listen("panel-echo", function (event) { resolve(event.payload); });
  });
  await new Promise(function (resolve) { setTimeout(resolve, 100); });
  await window.zarnu.emit("panel-echo", {n: 1});
  panel.report("event", await Promise.race([heard,
      new Promise(function (resolve) { setTimeout(function () { resolve("no event"); }, 1500); })]));
  panel.report("done", true);
})();
