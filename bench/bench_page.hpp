#pragma once
// The page both start-up benchmarks load: it answers one command as soon as it
// runs, then times sequential round trips and reports them.

namespace kalemo::bench {

inline constexpr const char* bench_html =
    "<!doctype html><html><head><meta charset=utf-8><title>bench</title>"
    "<script src=\"bench.js\"></script></head><body></body></html>";

// `call(name, args)` is the page's way to reach the program; it is defined per host.
inline constexpr const char* bench_js_body = R"JS(
(async () => {
  await call('bench_first', {});
  const n = 3000;
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await call('bench_ping', { i });
  const perCallUs = ((performance.now() - t0) * 1000) / n;
  await call('bench_report', { perCallUs });
})();
)JS";

}  // namespace kalemo::bench
