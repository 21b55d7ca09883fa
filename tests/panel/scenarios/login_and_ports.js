// Launch at login and the serial listing as the panel calls them: the first
// answers are reported together as "answers"; afterwards the page runs the
// commands that the test queues, so that the test can look at the system in
// between.
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
(async function () {
  var answers = {};
  answers.initial = await panel.call("get_autostart");
  answers.enable = await panel.call("set_autostart", {enabled: true});
  answers.afterEnable = await panel.call("get_autostart");
  answers.notBool = await panel.call("set_autostart", {enabled: "yes"});
  answers.ports = await panel.call("list_serial_ports");
  panel.report("answers", answers);
  await panel.serveActions();
})();
