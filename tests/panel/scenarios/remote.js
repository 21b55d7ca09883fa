// Runs the commands that the test queues on the panel server, one at a time,
// and reports each answer as "action:<command>".
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
(async function poll() {
  for (;;) {
    var action = null;
    try {
      action = await (await fetch("/action", {cache: "no-store"})).json();
    } catch (error) {
      action = null;
    }
    if (action) {
      panel.report("action:" + action.command, await panel.call(action.command, action.args));
    } else {
      await new Promise(function (resolve) { setTimeout(resolve, 100); });
    }
  }
})();
