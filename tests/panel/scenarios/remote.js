// Runs the commands that the test queues on the panel server, one at a time,
// and reports each answer as "action:<command>". An action {listen: name}
// instead starts listening for the event `name`: each one is reported as
// "event:<name>" with its payload, after "listening:<name>" once.
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
(async function poll() {
  for (;;) {
    var action = null;
    try {
      action = await (await fetch("/action", {cache: "no-store"})).json();
    } catch (error) {
      action = null;
    }
    if (action && action.listen) {
      var name = action.listen;
      await window.zarnu.listen(name, function (event) { panel.report("event:" + name, event.payload); });
      panel.report("listening:" + name, true);
    } else if (action) {
      panel.report("action:" + action.command, await panel.call(action.command, action.args));
    } else {
      await new Promise(function (resolve) { setTimeout(resolve, 100); });
    }
  }
})();
