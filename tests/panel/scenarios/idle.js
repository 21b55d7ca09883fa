// Reports that the panel page was reached, then stays still.
panel.report("loaded", {target: window.__ZARNU_TARGET__ === undefined ? null : window.__ZARNU_TARGET__});
