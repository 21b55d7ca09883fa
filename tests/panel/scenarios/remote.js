// Runs the commands that the test queues on the panel server, one at a time,
// and reports each answer as "action:<command>". An action {listen: name}
// instead starts listening for the event `name`: each one is reported as
// "event:<name>" with its payload, after "listening:<name>" once.
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
panel.serveActions();
