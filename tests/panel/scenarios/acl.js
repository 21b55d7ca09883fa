// Permission checks as pages meet them: the same calls from the panel's origin
// and then from another origin (this server reached as "localhost"), each
// reported under the origin's name.
(async function () {
  var origin = location.hostname === "127.0.0.1" ? "panel" : "other";
  var seen = {href: location.href, bridge: typeof window.zarnu === "object"};
  if (seen.bridge) {
    var names = ["app_info", "get_settings", "window:inner_size", "window:is_visible",
                 "window:set_size", "process:exit", "App_Info", "event:listen", "event:emit_to"];
    for (var i = 0; i < names.length; i++) seen[names[i]] = await panel.call(names[i], {});
    seen.listen = await window.zarnu.listen("acl-probe", function () {}).then(
      function () { return {ok: true}; }, function (error) { return {ok: false, error: error}; });
    seen.emit = await window.zarnu.emit("acl-probe", {n: 1}).then(
      function () { return {ok: true}; }, function (error) { return {ok: false, error: error}; });
  }
  await panel.report(origin, seen);
  if (origin === "panel") location.replace("http://localhost:" + location.port + "/");
})();
