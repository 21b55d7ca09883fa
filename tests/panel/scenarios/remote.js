// Runs the commands that the test queues on the panel server, one at a time,
// and reports each answer as "action:<command>".
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
panel.serveActions();
